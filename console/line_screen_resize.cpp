// What a resize or a resume left of the question and the line on the terminal's screen, and how
// they are drawn again there.

#include <algorithm>

#include "console/ansi.h"
#include "console/line_screen.h"
#include "console/question_row.h"

namespace console {

void LineScreen::resize(ScreenSize size, unsigned narrowest, std::optional<ScreenCell> cursorNow, const LineView& line,
                        std::string& out) {
  const unsigned oldColumns = size_.columns;
  // Where the cursor stands now in the question's rows if the terminal kept its rows as they were
  // (cut at the narrowest width, or the cursor left where it was), and if it reflowed them at the new
  // width, as it does a line that runs on over several rows.
  const int keptRow = static_cast<int>(promptRows_) - 1 + cursor_.row;
  const unsigned keptX = std::min(cursor_.x, oldColumns - 1);
  const unsigned keptColumn = std::min(keptX, std::max(narrowest, 1U) - 1);
  size_ = size;
  layOutPrompt();
  startLineAfterPrompt();
  layOut(line, 0, before_, shownText_, shownEnds_);
  drawnText_.assign(line.text);
  drawnEnds_.assign(line.ends.begin(), line.ends.end());
  const Place reflowed =
      line.cursor == count() && before_.back().x == size_.columns ? before_.back() : cellOf(line.cursor);
  const int reflowedRow = static_cast<int>(promptRows_) - 1 + reflowed.row;
  const unsigned reflowedColumn = std::min(reflowed.x, size_.columns - 1);

  bool reflows = reflow_ == Reflow::reflows;
  if (cursorNow) {
    const bool kept = cursorNow->column == keptColumn || cursorNow->column == keptX;
    const bool rewrapped = cursorNow->column == reflowedColumn;
    if (kept != rewrapped) {
      reflows = rewrapped;
      if (keptRow != reflowedRow) reflow_ = reflows ? Reflow::reflows : Reflow::keepsRows;
    }
  }

  if (reflows && cursorNow) {
    // The terminal has laid the question and the line out anew itself, as they would be drawn now:
    // drawing them again would only leave copies in its scrollback. The cursor is where it says.
    top_ = static_cast<int>(cursorNow->row) - reflowed.row;
    cursor_ = {reflowed.row, cursorNow->column};
    drawnEnd_ = before_.back();
    placeCursor(line.cursor, out);
    return;
  }

  // The rows were kept, cut at the new width: the question's last row and the line drawn anew from
  // the first of its rows, erased row by row (a terminal such as tmux or VTE takes an erase from the
  // top-left corner for a clear, and keeps what it erases in its scrollback).
  int questionTop = 0;
  if (cursorNow) {
    questionTop = static_cast<int>(cursorNow->row) - keptRow;
    const auto first = static_cast<unsigned>(std::max(questionTop, 0));
    ansi::cursorTo(out, first, 0);
    out += ansi::ERASE_TO_ROW_END;
    if (first + 1 < size_.rows) {
      ansi::cursorTo(out, first + 1, 0);
      out += ansi::ERASE_TO_SCREEN_END;
      ansi::cursorTo(out, first, 0);
    }
  } else {
    out += '\r';
    if (keptRow > 0) ansi::cursorUp(out, static_cast<unsigned>(keptRow));
    out += ansi::ERASE_TO_SCREEN_END;
  }
  top_ = questionTop + static_cast<int>(promptRows_) - 1;
  const int hiddenRows = std::max(-questionTop, 0);
  if (hiddenRows < static_cast<int>(promptRows_)) {
    // The question from the first of its rows on the screen, in the colour it has there.
    out += questionFromRow(prompt_, static_cast<unsigned>(hiddenRows), size_.columns, width_);
    cursor_ = {0, startX_};
  } else {
    cursor_ = {hiddenRows - static_cast<int>(promptRows_) + 1, 0};
  }
  drawAnew(line, out);
}

void LineScreen::resume(ScreenSize size, const LineView& line, std::string& out) {
  size_ = size;
  layOutPrompt();
  // Below what the shell wrote: its rows stay as they are.
  out += '\r';
  out += ansi::ERASE_TO_ROW_END;
  out += prompt_;
  top_ = 0;
  cursor_ = {0, startX_};
  drawAnew(line, out);
}

}  // namespace console
