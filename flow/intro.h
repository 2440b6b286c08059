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

// Cuts a frame down to what a window of this size shows without wrapping or scrolling: its first
// rows-1 lines (the last row holds the cursor), each cut to the window's width, all drawn from the
// top-left. A frame that fits, and any frame for a window of unknown size, stay as they are.
// Returns whether anything was cut.
bool fitFrameToWindow(std::string& frame, console::WindowSize window);

// The intro film: the music player's menu scrolling to its calculator entry, frame by frame. Each
// frame is cleared, drawn and held; it returns after the last hold with the last frame on screen.
// Each frame is fitted to the window's size as it is when the frame is drawn, so a window enlarged
// during the film shows whole frames from the next one on.
void runIntro(console::Dialogue& dialogue);

}  // namespace flow
