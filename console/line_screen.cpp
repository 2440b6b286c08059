#include "console/line_screen.h"

#include <utf8proc.h>

#include <algorithm>

#include "console/ansi.h"
#include "console/line_edit.h"
#include "console/unicode_text.h"
#include "console/user_text.h"

namespace console {

namespace {

// utf8proc's width, but a spacing mark (Mc: the vowel signs of का and की) takes a column, as every
// terminal counts it (glibc's wcwidth, xterm, VTE, tmux); utf8proc gives it none.
unsigned widthOf(utf8proc_int32_t codePoint) {
  const int width = utf8proc_charwidth(codePoint);
  if (width == 0 && utf8proc_category(codePoint) == UTF8PROC_CATEGORY_MC) return 1;
  return static_cast<unsigned>(std::max(width, 0));
}

// The columns a cluster's first cell takes: at least one, for a cluster is never drawn in none.
unsigned firstCellWidth(std::string_view shown) { return std::max(widthOf(codePointOrNot(shown).value), 1U); }

// Calls `each` with every grapheme cluster of the text.
template <typename Each>
void forEachCluster(std::string_view text, Each each) {
  std::size_t start = 0;
  ClusterWalk walk(text);
  while (const auto end = walk.next()) {
    each(text.substr(start, *end - start));
    start = *end;
  }
}

// A character of several code points that terminals count in columns of their own: one of emoji
// joined by ZWJ, with a skin tone or VS16, which tmux and others draw in two columns where each code
// point's width adds up to more (or, for VS16, less), without saying so when asked (mode 2027). A
// letter with its accents is counted alike everywhere.
bool countedOtherwise(std::string_view cluster) {
  if (cluster.size() < 4) return false;
  bool first = true;
  for (std::size_t next = 0; next < cluster.size();) {
    const CodePoint codePoint = codePointOrNot(cluster.substr(next));
    if (!first && (codePoint.value == 0x200d || codePoint.value == 0xfe0f || widthOf(codePoint.value) > 0)) return true;
    first = false;
    next += codePoint.length;
  }
  return false;
}

// Moves `place` past `shown` printed from there, as the terminal places it: a character that would
// overflow the row goes whole to the next, and a row filled to its last column leaves the cursor
// waiting past it (x equal to the width) until the next character wraps it. `skipped` hears of each
// character that went to the next row before the row was full: the offset in `shown` where it starts,
// and the place it left.
template <typename Place, typename Skipped>
void advance(Place& place, std::string_view shown, unsigned columns, ClusterWidth width, Skipped skipped) {
  const auto put = [&](std::size_t offset, unsigned cells) {
    if (place.x + cells > columns) {
      if (place.x < columns) skipped(offset, place);
      ++place.row;
      place.x = 0;
    }
    place.x += cells;
  };
  if (width == ClusterWidth::firstCodePoint) {
    std::size_t offset = 0;
    forEachCluster(shown, [&](std::string_view cluster) {
      put(offset, firstCellWidth(cluster));
      offset += cluster.size();
    });
    return;
  }
  for (std::size_t next = 0; next < shown.size();) {
    const CodePoint codePoint = codePointOrNot(shown.substr(next));
    // A character of no width joins the cell before it.
    if (const unsigned cells = widthOf(codePoint.value); cells > 0) put(next, cells);
    next += codePoint.length;
  }
}

template <typename Place>
void advance(Place& place, std::string_view shown, unsigned columns, ClusterWidth width) {
  advance(place, shown, columns, width, [](std::size_t, const Place&) {});
}

// What the screen shows for a cluster whose first cell starts at column `x` (see the top of the
// header).
std::string shownAs(std::string_view cluster, unsigned x, unsigned columns) {
  if (cluster == "\t") {
    const unsigned column = x >= columns ? 0 : x;
    return std::string(std::min(TAB_STOP - column % TAB_STOP, columns - column), ' ');
  }
  const CodePoint first = codePointOrNot(cluster);
  if (first.value < 0x20 || (first.value >= 0x7f && first.value < 0xa0)) return caretNotation(cluster);
  if (widthOf(first.value) == 0) return std::string(" ").append(cluster);
  return std::string(cluster);
}

// The length of the escape sequence at the head of the text (ESC [ ... final, or ESC and one byte).
std::size_t escapeSequenceLength(std::string_view text) {
  if (text.size() < 2) return text.size();
  if (text[1] != '[') return 2;
  std::size_t next = 2;
  while (next < text.size() && (static_cast<unsigned char>(text[next]) < 0x40 || text[next] > 0x7e)) ++next;
  return std::min(next + 1, text.size());
}

}  // namespace

bool LineScreen::isBefore(Place a, Place b) { return a.row < b.row || (a.row == b.row && a.x < b.x); }

void LineScreen::start(std::string_view prompt, ScreenSize size, ClusterWidth width) {
  size_ = size;
  width_ = width;
  // The question is written again after a resize or a resume: its text and its colours, but no
  // other sequence that came with it (the clear before it, a frame's bracket).
  prompt_.clear();
  for (std::size_t next = 0; next < prompt.size();) {
    if (static_cast<unsigned char>(prompt[next]) != ESCAPE_BYTE) {
      const std::size_t escape = std::min(prompt.find('\x1b', next), prompt.size());
      prompt_.append(prompt, next, escape - next);
      next = escape;
      continue;
    }
    const std::size_t length = escapeSequenceLength(prompt.substr(next));
    if (prompt[next + length - 1] == 'm') prompt_.append(prompt, next, length);
    next += length;
  }
  layOutPrompt();
  top_ = 0;
  startLineAfterPrompt();
  cursor_ = {0, startX_};
}

// The prompt's rows at the current width: the program wrote it from the start of a row, colours and
// all; escape sequences take no cells.
void LineScreen::layOutPrompt() {
  const unsigned columns = size_.columns;
  Place place;
  int countedOtherwiseRow = -1;
  promptLastShown_.clear();
  promptLastX_ = 0;
  std::size_t next = 0;
  while (next < prompt_.size()) {
    const auto byte = static_cast<unsigned char>(prompt_[next]);
    if (byte == ESCAPE_BYTE) {
      next += escapeSequenceLength(std::string_view(prompt_).substr(next));
      continue;
    }
    if (byte == '\t') {
      if (place.x < columns) place.x = std::min(place.x + TAB_STOP - place.x % TAB_STOP, columns - 1);
      ++next;
      continue;
    }
    if (byte < 0x20) {
      if (byte == '\r') place.x = 0;
      ++next;
      continue;
    }
    if (byte < 0x7f && (next + 1 == prompt_.size() || static_cast<unsigned char>(prompt_[next + 1]) < 0x80)) {
      // Printable ASCII that nothing after it joins (what could is never ASCII): one cell, as in
      // nearly every question.
      if (place.x == columns) {
        ++place.row;
        place.x = 0;
      }
      promptLastShown_.assign(1, static_cast<char>(byte));
      promptLastX_ = place.x++;
      ++next;
      continue;
    }
    std::size_t textEnd = next;
    while (textEnd < prompt_.size() && static_cast<unsigned char>(prompt_[textEnd]) >= 0x20) ++textEnd;
    forEachCluster(std::string_view(prompt_).substr(next, textEnd - next), [&](std::string_view cluster) {
      advance(place, cluster, columns, width_);
      promptLastShown_ = cluster;
      promptLastX_ = place.x - std::min(place.x, firstCellWidth(cluster));
      if (width_ == ClusterWidth::perCodePoint && countedOtherwise(cluster)) countedOtherwiseRow = place.row;
    });
    next = textEnd;
  }
  promptRows_ = static_cast<unsigned>(place.row) + 1;
  startX_ = place.x;
  promptRowCountedOtherwise_ = countedOtherwiseRow == place.row;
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
    std::string colour;
    std::size_t rowStart = 0;
    if (hiddenRows > 0) {
      Place place;
      for (std::size_t next = 0; next < prompt_.size() && place.row < hiddenRows;) {
        if (static_cast<unsigned char>(prompt_[next]) == ESCAPE_BYTE) {
          const std::size_t length = escapeSequenceLength(std::string_view(prompt_).substr(next));
          if (prompt_[next + length - 1] == 'm') colour.assign(prompt_, next, length);
          next += length;
          rowStart = next;
          continue;
        }
        const std::size_t length = codePointOrNot(std::string_view(prompt_).substr(next)).length;
        advance(place, std::string_view(prompt_).substr(next, length), size_.columns, width_);
        next += length;
        if (place.row < hiddenRows) rowStart = next;
      }
    }
    out += colour;
    out.append(prompt_, rowStart);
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
