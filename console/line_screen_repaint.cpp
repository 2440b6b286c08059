// The screen drawn again after a resize, whole, and the question and the line after a resume.

#include <algorithm>

#include "console/ansi.h"
#include "console/line_screen.h"
#include "console/question_row.h"

namespace console {

namespace {

// The last SGR sequence in the text, or none.
std::string_view lastColourIn(std::string_view text) {
  for (std::size_t end = text.rfind('m'); end != std::string_view::npos && end > 0; end = text.rfind('m', end - 1)) {
    const std::size_t start = text.rfind('\x1b', end);
    if (start == std::string_view::npos) return {};
    if (start + 1 < text.size() && text[start + 1] == '[' &&
        escapeSequenceLength(text.substr(start)) == end + 1 - start) {
      return text.substr(start, end + 1 - start);
    }
  }
  return {};
}

}  // namespace

void LineScreen::repaint(ScreenSize size, std::string_view written, std::string_view colour, const LineView& line,
                         std::string& out) {
  size_ = size;
  layOutPrompt();
  startLineAfterPrompt();
  layOut(line, 0, before_, shownText_, shownEnds_);
  const int lineRows = before_.back().row + 1;
  // Every row erased on its own: an erase of the whole screen, or from its top-left corner, is taken
  // by some terminals (tmux, VTE) for a clear whose rows they keep in their scrollback, a copy of
  // the screen at each resize.
  out += colour;
  for (unsigned row = 0; row < size_.rows; ++row) {
    ansi::cursorTo(out, row, 0);
    out += ansi::ERASE_TO_ROW_END;
  }
  ansi::cursorTo(out, 0, 0);

  // The rows of what was written before the question, from the last one up, as many as fit.
  const int needed = static_cast<int>(promptRows_) - 1 + lineRows;
  const int free = std::max(static_cast<int>(size_.rows) - needed, 0);
  int shownRows = 0;
  std::size_t from = written.size();
  unsigned firstRow = 0;
  while (from > 0 && shownRows < free) {
    const std::size_t end = from - 1;  // the line end of the row above
    const std::size_t previous = end == 0 ? std::string_view::npos : written.rfind('\n', end - 1);
    const std::size_t lineStart = previous == std::string_view::npos ? 0 : previous + 1;
    const std::string_view text = written.substr(lineStart, end - lineStart);
    const auto rows = static_cast<int>(layOutQuestionRow(text, size_.columns, width_).rows);
    const int taken = std::min(rows, free - shownRows);
    firstRow = static_cast<unsigned>(rows - taken);
    shownRows += taken;
    from = lineStart;
  }
  if (shownRows > 0) {
    out += lastColourIn(written.substr(0, from));
    const std::size_t end = std::min(written.find('\n', from), written.size());
    out += questionFromRow(written.substr(from, end - from), firstRow, size_.columns, width_);
    // A line end as the terminal's own output processing makes it (ONLCR), whatever its mode.
    for (std::size_t next = end; next < written.size();) {
      const std::size_t lineEnd = std::min(written.find('\n', next), written.size());
      out.append(written, next, lineEnd - next);
      if (lineEnd < written.size()) out += "\r\n";
      next = lineEnd + 1;
    }
  }
  out += lastColourIn(written);

  // The question's last row and the line below them, scrolled as the terminal would a long line.
  const int questionTop = std::min(shownRows, static_cast<int>(size_.rows) - needed);
  top_ = questionTop + static_cast<int>(promptRows_) - 1;
  const int hiddenRows = std::max(-questionTop, 0);
  if (hiddenRows < static_cast<int>(promptRows_)) {
    out += questionFromRow(prompt_, static_cast<unsigned>(hiddenRows), size_.columns, width_);
    cursor_ = {0, startX_};
  } else {
    cursor_ = {hiddenRows - static_cast<int>(promptRows_) + 1, 0};
    ansi::cursorTo(out, 0, 0);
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
