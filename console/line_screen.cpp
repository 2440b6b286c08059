#include "console/line_screen.h"

#include <algorithm>

#include "console/ansi.h"
#include "console/line_edit.h"
#include "console/question_row.h"
#include "console/unicode_text.h"
#include "console/user_text.h"

namespace console {

bool LineScreen::isBefore(Place a, Place b) { return a.row < b.row || (a.row == b.row && a.x < b.x); }

void LineScreen::start(std::string_view prompt, ScreenSize size, ClusterWidth width) {
  size_ = size;
  width_ = width;
  // The question is written again after a resize or a resume.
  prompt_ = questionColoursAndText(prompt);
  layOutPrompt();
  top_ = 0;
  startLineAfterPrompt();
  cursor_ = {0, startX_};
}

void LineScreen::layOutPrompt() {
  QuestionRowLayout layout = layOutQuestionRow(prompt_, size_.columns, width_);
  promptRows_ = layout.rows;
  startX_ = layout.startX;
  promptLastShown_ = std::move(layout.lastShown);
  promptLastX_ = layout.lastX;
  promptRowCountedOtherwise_ = layout.lastRowCountedOtherwise;
}

void LineScreen::startAt(unsigned column) {
  if (count() > 0 || cursor_ != before_.front() || column > size_.columns) return;
  startX_ = column;
  startLineAfterPrompt();
  cursor_ = before_.front();
}

void LineScreen::startLineAfterPrompt() {
  before_.assign(1, Place{0, startX_});
  drawnText_.clear();
  drawnEnds_.clear();
  shownText_.clear();
  shownEnds_.clear();
  drawnEnd_ = before_.front();
  cursorIndex_ = 0;
}

std::string_view LineScreen::shown(std::size_t index) const {
  const std::uint32_t start = index == 0 ? 0 : shownEnds_[index - 1];
  return std::string_view(shownText_).substr(start, shownEnds_[index] - start);
}

// Lays out the line's clusters from `from` on, starting at before[from].
void LineScreen::layOut(const LineView& line, std::size_t from, std::vector<Place>& before, std::string& shown,
                        std::vector<std::uint32_t>& shownEnds) const {
  Place place = before[from];
  before.resize(from + 1);
  shownEnds.resize(from);
  shown.resize(from == 0 ? 0 : shownEnds.back());
  for (std::size_t index = from; index < line.ends.size(); ++index) {
    const std::uint32_t start = index == 0 ? 0 : line.ends[index - 1];
    const std::string_view cluster = line.text.substr(start, line.ends[index] - start);
    if (cluster.size() == 1 && cluster.front() >= ' ' && cluster.front() <= '~') {
      // Printable ASCII, most of what is typed: itself, in one cell.
      shown += cluster;
      if (place.x == size_.columns) {
        ++place.row;
        place.x = 0;
      }
      ++place.x;
    } else {
      const std::string printed = shownAs(cluster, place.x, size_.columns);
      advance(place, printed, size_.columns, width_);
      shown += printed;
    }
    shownEnds.push_back(static_cast<std::uint32_t>(shown.size()));
    before.push_back(place);
  }
}

void LineScreen::show(const LineView& line, std::size_t changedFrom, std::string& out) {
  const std::size_t lineCount = line.ends.size();
  if (changedFrom <= lineCount) {
    // The clusters from the first that changed on, laid out anew; those that come out as they were
    // drawn, in the same place, are not drawn again: typing at the end of the line prints just what
    // was typed.
    std::vector<Place> before(before_.begin(),
                              before_.begin() + static_cast<std::ptrdiff_t>(std::min(changedFrom, count()) + 1));
    std::string shownText = shownText_;
    std::vector<std::uint32_t> shownEnds = shownEnds_;
    std::size_t first = before.size() - 1;
    layOut(line, first, before, shownText, shownEnds);
    const auto sameAsDrawn = [&](std::size_t index) {
      if (index >= count() || index >= lineCount || before[index] != before_[index]) return false;
      const std::uint32_t start = index == 0 ? 0 : line.ends[index - 1];
      const std::uint32_t drawnStart = index == 0 ? 0 : drawnEnds_[index - 1];
      const std::uint32_t shownStart = index == 0 ? 0 : shownEnds[index - 1];
      return line.text.substr(start, line.ends[index] - start) ==
                 std::string_view(drawnText_).substr(drawnStart, drawnEnds_[index] - drawnStart) &&
             std::string_view(shownText).substr(shownStart, shownEnds[index] - shownStart) == shown(index);
    };
    while (sameAsDrawn(first)) ++first;
    before_ = std::move(before);
    shownText_ = std::move(shownText);
    shownEnds_ = std::move(shownEnds);
    drawnText_.assign(line.text);
    drawnEnds_.assign(line.ends.begin(), line.ends.end());
    print(first, lineCount, out);
    const Place end = before_[lineCount];
    if (isBefore(end, drawnEnd_)) eraseBetween(end, drawnEnd_, out);
    drawnEnd_ = end;
  }
  placeCursor(line.cursor, out);
}

void LineScreen::finish(const LineView& line, std::string& out) {
  // The keys before the one that handed the line over may have changed it: show(from the start)
  // draws only what differs from the screen.
  show({line.text, line.ends, line.ends.size()}, 0, out);
}

std::string LineScreen::shownLine() const { return shownText_; }

// Where cluster i's first cell is drawn: where the one before it ends, or at the next row's start when
// it does not fit there.
LineScreen::Place LineScreen::cellOf(std::size_t index) const {
  const Place place = before_[index];
  const unsigned width = index < count() ? firstCellWidth(shown(index)) : 1;
  return place.x + width <= size_.columns ? place : Place{place.row + 1, 0};
}

// Prints clusters [from, to) from where the first of them goes, or, when that is above the screen's
// top, from the first that is on the screen.
void LineScreen::print(std::size_t from, std::size_t to, std::string& out) {
  const unsigned columns = size_.columns;
  const auto inPlace = [&](std::size_t index) { return cursor_ == before_[index]; };
  std::size_t start = from;
  // A cluster that starts a row is printed from the end of the row before, so that the terminal wraps
  // it there itself and marks the row as the line's continuation, which a reflowing terminal rejoins.
  while (start > 0 && !inPlace(start) && before_[start].x == columns) --start;
  while (start < to && top_ + cellOf(start).row < 0) ++start;
  if (start >= to) return;
  if (!inPlace(start)) moveTo(before_[start].x < columns ? before_[start] : cellOf(start), out);
  std::uint32_t printed = start == 0 ? 0 : shownEnds_[start - 1];
  for (std::size_t index = start; index < to; ++index) {
    // A wide character that does not fit at a row's end goes whole to the next row, and the terminal
    // leaves the cells it skips as they were: what a longer line drew there goes first.
    if (before_[index].row == before_[index + 1].row) continue;
    Place place = before_[index];
    const std::uint32_t first = index == 0 ? 0 : shownEnds_[index - 1];
    advance(place, shown(index), columns, width_, [&](std::size_t offset, const Place& gap) {
      if (!isBefore(gap, drawnEnd_)) return;
      const auto at = static_cast<std::uint32_t>(first + offset);
      out.append(shownText_, printed, at - printed);
      out += ansi::ERASE_TO_ROW_END;
      printed = at;
    });
  }
  out.append(shownText_, printed, shownEnds_[to - 1] - printed);
  cursor_ = before_[to];
  // Rows past the screen's bottom scroll it.
  top_ = std::min(top_, static_cast<int>(size_.rows) - 1 - cursor_.row);
}

// Erases the cells from `from` to `to` (the end of what a longer line drew).
void LineScreen::eraseBetween(Place from, Place to, std::string& out) {
  if (from.x < size_.columns) {
    moveTo(from, out);
    if (to.row > from.row) {
      out += ansi::ERASE_TO_ROW_END;
    } else {
      ansi::eraseCells(out, to.x - from.x);
    }
  }
  for (int row = from.row + 1; row <= to.row; ++row) {
    if (top_ + row < 0) continue;
    moveTo({row, 0}, out);
    out += ansi::ERASE_TO_ROW_END;
  }
}

void LineScreen::placeCursor(std::size_t index, std::string& out) {
  cursorIndex_ = index;
  const std::size_t lineCount = count();
  if (index == lineCount && before_[lineCount].x == size_.columns) {
    // The line fills its last row: the cursor waits at its end, as after typing the last character.
    if (cursor_ == before_[lineCount]) return;
    if (lineCount > 0) {
      print(lineCount - 1, lineCount, out);
    } else if (top_ >= 0) {
      // An empty line after a question that fills its row: the cursor waits past the question's end,
      // where the first character typed wraps to the next row as the line's continuation.
      returnToPendingWrap(out);
    }
    return;
  }
  Place place = cellOf(index);
  // A place above the screen's top cannot be reached: the nearest on the screen stands for it.
  if (top_ + place.row < 0) place = {-top_, 0};
  moveTo(place, out);
}

// The terminal's cursor to a cell of the line (x within the row) that is on the screen.
void LineScreen::moveTo(Place place, std::string& out) {
  appendMoves(cursor_, place, out);
  cursor_ = place;
}

// Whether a character between the two columns of a row of the line, the question's last row being
// its first, may be counted otherwise by the terminal (see countedOtherwise).
bool LineScreen::mayBeCountedOtherwise(int row, unsigned fromX, unsigned toX) const {
  if (row == 0 && fromX < startX_ && promptRowCountedOtherwise_) return true;
  if (width_ != ClusterWidth::perCodePoint) return false;
  const auto first = std::lower_bound(before_.begin(), before_.end() - 1, Place{row, fromX}, isBefore);
  for (auto place = first; place != before_.end() - 1 && place->row == row && place->x < toX; ++place) {
    if (countedOtherwise(shown(static_cast<std::size_t>(place - before_.begin())))) return true;
  }
  return false;
}

void LineScreen::appendMoves(Place from, Place to, std::string& out) const {
  if (from == to) return;
  // From the row's start, as a rule; along the row, by the columns between, where only that passes
  // no character the terminal may count otherwise: a number typed after a name with a family of
  // emoji in it, which tmux draws in two columns where the editor counts six.
  if (from.row == to.row && from.x < size_.columns && mayBeCountedOtherwise(to.row, 0, to.x) &&
      !mayBeCountedOtherwise(to.row, std::min(from.x, to.x), std::max(from.x, to.x))) {
    if (to.x < from.x) {
      ansi::cursorBackward(out, from.x - to.x);
    } else {
      ansi::cursorForward(out, to.x - from.x);
    }
    return;
  }
  out += '\r';
  if (to.row > from.row) ansi::cursorDown(out, static_cast<unsigned>(to.row - from.row));
  if (to.row < from.row) ansi::cursorUp(out, static_cast<unsigned>(from.row - to.row));
  if (to.x > 0) ansi::cursorForward(out, to.x);
}

// Nothing brings the cursor back past a full row's end but printing that row's last character again,
// which the terminal then shows as it was.
void LineScreen::returnToPendingWrap(std::string& out) {
  moveTo({0, promptLastX_}, out);
  out += promptLastShown_;
  cursor_ = {0, size_.columns};
}

std::string LineScreen::toLineEnd() const {
  std::string out;
  const std::size_t lineCount = count();
  const Place end = before_[lineCount];
  if (end.x < size_.columns) {
    appendMoves(cursor_, cellOf(lineCount), out);
  } else if (cursor_ != end && lineCount > 0) {
    // Past a full row's end: its last character printed again.
    appendMoves(cursor_, before_[lineCount - 1].x < size_.columns ? before_[lineCount - 1] : cellOf(lineCount - 1),
                out);
    out += shown(lineCount - 1);
  }
  return out;
}

void LineScreen::changeClusterWidth(ClusterWidth width, const LineView& line, std::string& out) {
  if (width == width_) return;
  if (count() == 0 && cursor_ == before_.front() && drawnEnd_ == before_.front()) {
    // Nothing of the line drawn yet: the terminal put the cursor after the question by its own count.
    width_ = width;
    layOutPrompt();
    startLineAfterPrompt();
    cursor_ = before_.front();
    show(line, 0, out);
    return;
  }
  // What was drawn was placed by the other count: back to where the line starts by that count (right
  // unless a character the two counts differ on stands before the cursor), then all of it anew.
  moveTo(before_.front(), out);
  out += ansi::ERASE_TO_SCREEN_END;
  width_ = width;
  layOutPrompt();
  cursor_ = {0, startX_};
  drawAnew(line, out);
}

// Draws the line from nothing, the cursor standing where its first row starts.
void LineScreen::drawAnew(const LineView& line, std::string& out) {
  startLineAfterPrompt();
  show(line, 0, out);
}

LineView SearchPromptedLine::view(std::string_view prompt, const LineView& line) {
  if (prompt.empty()) return line;
  text_.assign(prompt).append(line.text);
  // Split apart: the line's first character does not join the prompt's last.
  ends_ = clusterEnds(prompt);
  const std::size_t before = ends_.size();
  for (const std::uint32_t end : line.ends) ends_.push_back(end + static_cast<std::uint32_t>(prompt.size()));
  return {text_, ends_, before + line.cursor};
}

}  // namespace console
