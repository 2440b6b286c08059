#pragma once

#include <string>

#include "console/dialogue.h"

namespace flow {

inline constexpr int INTRO_FRAME_COUNT = 15;
// Frames 1 to 14 scroll the menu; the last one opens the calculator and stands longer.
inline constexpr unsigned SCROLL_FRAME_HOLD_MS = 200;
inline constexpr unsigned OPENING_FRAME_HOLD_MS = 2000;

// Frame `frame` of the film, counted from 1: the picture's 33 lines, each followed by a line end.
// Throws std::out_of_range for a frame outside 1 to INTRO_FRAME_COUNT.
[[nodiscard]] std::string introFrame(int frame);
// The same frame written into `text` in place of what it held, reusing its storage.
void composeIntroFrame(int frame, std::string& text);

// The intro film: the music player's menu scrolling to its calculator entry, frame by frame. Each
// frame is cleared, drawn and held; it returns after the last hold with the last frame on screen.
void runIntro(console::Dialogue& dialogue);

}  // namespace flow
