#include "flow/intro.h"

#include <algorithm>
#include <stdexcept>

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
  const auto shown = std::ranges::find(OPENING_FRAME_TEXTS, line, &WindowText::line);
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

void runIntro(console::Dialogue& dialogue) {
  std::string frameText;
  for (int frame = 1; frame <= INTRO_FRAME_COUNT; ++frame) {
    composeIntroFrame(frame, frameText);
    // Clear and picture inside one bracketed update: the hold's flush then sends the whole frame
    // at once, and the screen never shows it half drawn.
    dialogue.console.beginFrame();
    dialogue.console.clearScreen();
    dialogue.output << frameText;
    dialogue.console.endFrame();
    dialogue.console.waitMs(frame == OPENING_FRAME ? OPENING_FRAME_HOLD_MS : SCROLL_FRAME_HOLD_MS);
  }
}

}  // namespace flow
