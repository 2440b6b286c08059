#include "flow/intro.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "flow/intro_picture.h"

namespace flow {

namespace {

constexpr int OPENING_FRAME = INTRO_FRAME_COUNT;

// Frame 3 draws Music, about to leave the top of the screen, without its arrow: the film was drawn
// that way, and only there.
constexpr int ARROWLESS_ENTRY_FRAME = 3;
constexpr std::size_t ARROWLESS_ENTRY_LINE = 4;

// The strip row shown on the window's top line. The first two frames are the same picture, so the
// opening view stands twice as long before the list starts to move.
std::size_t firstStripRow(int scrollFrame) { return static_cast<std::size_t>(std::max(scrollFrame - 2, 0)); }

void padCellTo(std::string& text, std::size_t cellStart, std::size_t width) {
  text.append(cellStart + width - text.size(), ' ');
}

void appendScrollCell(std::string& text, int frame, std::size_t line) {
  const auto label = menuStripEntryAt(firstStripRow(frame) + (line - WINDOW_FIRST_LINE));
  if (!label) {
    text.append(CELL_WIDTH, ' ');
    return;
  }
  const std::size_t cellStart = text.size();
  text += "  ";
  text += *label;
  if (frame == ARROWLESS_ENTRY_FRAME && line == ARROWLESS_ENTRY_LINE) {
    padCellTo(text, cellStart, CELL_WIDTH);
    return;
  }
  padCellTo(text, cellStart, 2 + ENTRY_LABEL_WIDTH);
  text += ">  ";
}

void appendOpeningCell(std::string& text, std::size_t line) {
  const auto shown = std::find_if(OPENING_FRAME_TEXTS.begin(), OPENING_FRAME_TEXTS.end(),
                                  [line](const WindowText& opening) { return opening.line == line; });
  if (shown == OPENING_FRAME_TEXTS.end()) {
    text.append(CELL_WIDTH, ' ');
  } else {
    text += shown->cell;
  }
}

}  // namespace

void composeIntroFrame(int frame, std::string& text) {
  if (frame < 1 || frame > INTRO_FRAME_COUNT) throw std::out_of_range("intro frame out of range");
  text.clear();
  for (std::size_t line = 1; line <= PICTURE_LINE_COUNT; ++line) {
    const std::string_view pictureLine = DEVICE_PICTURE[line - 1];
    if (line < WINDOW_FIRST_LINE || line > WINDOW_LAST_LINE) {
      text += pictureLine;
    } else {
      text += pictureLine.substr(0, LEFT_EDGE_WIDTH);
      if (frame == OPENING_FRAME) {
        appendOpeningCell(text, line);
      } else {
        appendScrollCell(text, frame, line);
      }
      text += pictureLine.substr(pictureLine.size() - RIGHT_EDGE_WIDTH);
    }
    text += '\n';
  }
}

std::string introFrame(int frame) {
  std::string text;
  composeIntroFrame(frame, text);
  return text;
}

bool fitFrameToWindow(std::string& frame, console::WindowSize window) {
  if (!window.known()) return false;
  // Kept lines move to the front in place: what is kept of a line never lies after the line itself.
  std::size_t kept = 0;
  std::size_t lineStart = 0;
  for (unsigned row = 1; row < window.rows && lineStart < frame.size(); ++row) {
    std::size_t lineEnd = frame.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = frame.size();
    const std::size_t length = std::min<std::size_t>(lineEnd - lineStart, window.columns);
    std::char_traits<char>::move(frame.data() + kept, frame.data() + lineStart, length);
    kept += length;
    // A line cut to the full width leaves the cursor in the last column; the line end then moves
    // it to the next row, as after any other line, without a blank line between.
    if (kept < frame.size()) {
      frame[kept] = '\n';
    } else {
      frame += '\n';
    }
    ++kept;
    lineStart = lineEnd + 1;
  }
  const bool cut = kept < frame.size();
  frame.resize(kept);
  return cut;
}

void runIntro(console::Dialogue& dialogue) {
  std::string frameText;
  for (int frame = 1; frame <= INTRO_FRAME_COUNT; ++frame) {
    composeIntroFrame(frame, frameText);
    const bool cut = fitFrameToWindow(frameText, dialogue.console.windowSize());
    // Clear and picture inside one bracketed update: the hold's flush then sends the whole frame
    // at once, and the screen never shows it half drawn.
    dialogue.console.beginFrame();
    if (cut) {
      // Drawn over the last one rather than after a clear: many terminals keep a cleared screen in
      // their scrollback, and a film in a small window would fill it.
      dialogue.console.redrawScreen(frameText);
    } else {
      dialogue.console.clearScreen();
      dialogue.output << frameText;
    }
    dialogue.console.endFrame();
    dialogue.console.waitMs(frame == OPENING_FRAME ? OPENING_FRAME_HOLD_MS : SCROLL_FRAME_HOLD_MS);
  }
}

}  // namespace flow
