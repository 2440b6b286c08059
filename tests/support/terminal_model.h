#pragma once
// A small terminal screen for the line editor's tests: it takes what the editor writes (text, CR, LF
// and the CSI sequences of console/ansi.h) and keeps the cells, as xterm does: a character that would
// overflow its row goes whole to the next, a row filled to its last column leaves the cursor there
// until the next character wraps it, a character of no width joins the cell before, and a line feed
// on the bottom row scrolls. Anything else fails the test, so a new sequence gets a rule here first.

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The columns a code point takes, as xterm counts them: utf8proc's width, but a spacing mark (Mc: the
// vowel sign of का) takes one.
inline unsigned columnsOf(utf8proc_int32_t codePoint) {
  if (utf8proc_category(codePoint) == UTF8PROC_CATEGORY_MC) return 1;
  return static_cast<unsigned>(std::max(utf8proc_charwidth(codePoint), 0));
}

class TerminalModel {
 public:
  // As tmux, a terminal may also join a character that follows a zero-width joiner to the cell before
  // (a family of emoji in two columns, not six), yet not say so when asked (mode 2027).
  enum class Joiner : std::uint8_t { ownWidth, joinsBefore };

  TerminalModel(unsigned rows, unsigned columns, Joiner joiner = Joiner::ownWidth)
      : rows_(rows), columns_(columns), joiner_(joiner), cells_(rows, Row(columns, " ")), wrapped_(rows, false) {}

  void feed(std::string_view bytes) {
    for (std::size_t next = 0; next < bytes.size();) {
      const auto byte = static_cast<unsigned char>(bytes[next]);
      const bool joined = joiner_ == Joiner::joinsBefore && afterJoiner_;
      afterJoiner_ = false;
      if (byte == 0x1b) {
        next += escape(bytes.substr(next));
      } else if (byte == '\r') {
        column_ = 0;
        pendingWrap_ = false;
        ++next;
      } else if (byte == '\n') {
        lineFeed();
        ++next;
      } else if (byte < 0x20 || byte == 0x7f) {
        ADD_FAILURE() << "a control byte the editor never writes: " << static_cast<int>(byte);
        ++next;
      } else {
        utf8proc_int32_t codePoint = 0;
        const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(bytes.data() + next),
                                             static_cast<utf8proc_ssize_t>(bytes.size() - next), &codePoint);
        if (length <= 0) {
          ADD_FAILURE() << "not UTF-8";
          return;
        }
        put(bytes.substr(next, static_cast<std::size_t>(length)), joined ? 0 : columnsOf(codePoint));
        afterJoiner_ = codePoint == 0x200d;
        next += static_cast<std::size_t>(length);
      }
    }
  }

  // The rows as text, without the spaces at their ends.
  [[nodiscard]] std::vector<std::string> rows() const {
    std::vector<std::string> shown;
    for (const Row& row : cells_) {
      std::string text;
      for (const std::string& cell : row) text += cell;
      text.erase(text.find_last_not_of(' ') + 1);
      shown.push_back(text);
    }
    return shown;
  }
  // The cursor's cell; a cursor past a full row's end stands on its last column.
  [[nodiscard]] std::pair<unsigned, unsigned> cursor() const { return {row_, column_}; }
  [[nodiscard]] bool pendingWrap() const { return pendingWrap_; }
  // Rows that left the screen at the top.
  [[nodiscard]] unsigned scrolled() const { return scrolled_; }

  // As xterm: rows are kept, cut or padded at the right; the cursor stays on its row.
  void resize(unsigned rows, unsigned columns) {
    for (Row& row : cells_) row.resize(columns, " ");
    while (cells_.size() > rows) {
      cells_.erase(cells_.begin());
      row_ = row_ > 0 ? row_ - 1 : 0;
    }
    cells_.resize(rows, Row(columns, " "));
    wrapped_.assign(rows, false);
    rows_ = rows;
    columns_ = columns;
    column_ = std::min(column_, columns - 1);
    pendingWrap_ = false;
  }

  // As tmux and VTE: the rows that the terminal's own wrap joined are one line again, wrapped anew at
  // the new width, and the cursor stays on its character; the rows that no longer fit leave at the
  // top. Characters are taken as one cell each: the tests that reflow type no wide ones.
  void reflow(unsigned rows, unsigned columns) {
    std::vector<Row> lines;
    std::size_t cursorLine = 0;
    std::size_t cursorOffset = 0;
    for (unsigned row = 0; row < rows_; ++row) {
      if (row == 0 || !wrapped_[row - 1]) lines.emplace_back();
      if (row == row_) {
        cursorLine = lines.size() - 1;
        cursorOffset = lines.back().size() + column_ + (pendingWrap_ ? 1 : 0);
      }
      lines.back().insert(lines.back().end(), cells_[row].begin(), cells_[row].end());
    }
    std::vector<Row> laid;
    std::vector<bool> wrapped;
    unsigned cursorRow = 0;
    unsigned cursorColumn = 0;
    for (std::size_t line = 0; line < lines.size(); ++line) {
      Row& cells = lines[line];
      std::size_t used = cells.size();
      while (used > 0 && cells[used - 1] == " ") --used;
      if (line == cursorLine) used = std::max(used, cursorOffset);
      const std::size_t rowCount = std::max<std::size_t>((used + columns - 1) / columns, 1);
      cells.resize(rowCount * columns, " ");
      for (std::size_t row = 0; row < rowCount; ++row) {
        laid.emplace_back(cells.begin() + static_cast<std::ptrdiff_t>(row * columns),
                          cells.begin() + static_cast<std::ptrdiff_t>((row + 1) * columns));
        wrapped.push_back(row + 1 < rowCount);
      }
      if (line == cursorLine) {
        const std::size_t before = laid.size() - rowCount;
        cursorRow = static_cast<unsigned>(before + std::min(cursorOffset / columns, rowCount - 1));
        cursorColumn = static_cast<unsigned>(cursorOffset - (cursorRow - before) * columns);
      }
    }
    while (laid.size() > rows && laid.size() > cursorRow + 1 && laid.back() == Row(columns, " ")) {
      laid.pop_back();
      wrapped.pop_back();
    }
    const std::size_t gone = laid.size() > rows ? laid.size() - rows : 0;
    laid.erase(laid.begin(), laid.begin() + static_cast<std::ptrdiff_t>(gone));
    wrapped.erase(wrapped.begin(), wrapped.begin() + static_cast<std::ptrdiff_t>(gone));
    laid.resize(rows, Row(columns, " "));
    wrapped.resize(rows, false);
    cells_ = std::move(laid);
    wrapped_ = std::move(wrapped);
    rows_ = rows;
    columns_ = columns;
    row_ = cursorRow - static_cast<unsigned>(gone);
    pendingWrap_ = cursorColumn == columns;
    column_ = std::min(cursorColumn, columns - 1);
  }

 private:
  using Row = std::vector<std::string>;

  void put(std::string_view character, unsigned width) {
    if (width == 0) {
      // Joins the cell before (the one under a pending wrap, or left of the cursor).
      const unsigned before = pendingWrap_ ? column_ : (column_ > 0 ? column_ - 1 : 0);
      std::string* cell = &cells_[row_][before];
      if (cell->empty() && before > 0) cell = &cells_[row_][before - 1];  // the right half of a wide one
      cell->append(character);
      return;
    }
    if (pendingWrap_ || column_ + width > columns_) {
      column_ = 0;
      pendingWrap_ = false;
      wrapped_[row_] = true;
      lineFeed();
    }
    cells_[row_][column_] = std::string(character);
    if (width == 2) cells_[row_][column_ + 1] = "";
    column_ += width;
    if (column_ >= columns_) {
      column_ = columns_ - 1;
      pendingWrap_ = true;
    }
  }

  void lineFeed() {
    pendingWrap_ = false;
    if (row_ + 1 < rows_) {
      ++row_;
      return;
    }
    cells_.erase(cells_.begin());
    cells_.emplace_back(columns_, " ");
    wrapped_.erase(wrapped_.begin());
    wrapped_.push_back(false);
    ++scrolled_;
  }

  std::size_t escape(std::string_view bytes) {
    if (bytes.size() < 3 || bytes[1] != '[') {
      ADD_FAILURE() << "an escape sequence the editor never writes";
      return bytes.size();
    }
    std::size_t end = 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
    const std::string parameters(bytes.substr(2, end - 2));
    const char final = bytes[end];
    std::vector<unsigned> numbers;
    if (!parameters.empty() && parameters.front() != '?') {
      std::size_t start = 0;
      for (;;) {
        const std::size_t semicolon = parameters.find(';', start);
        const std::string number = parameters.substr(start, semicolon - start);
        numbers.push_back(number.empty() ? 0 : static_cast<unsigned>(std::stoul(number)));
        if (semicolon == std::string::npos) break;
        start = semicolon + 1;
      }
    }
    const auto count = [&](std::size_t index) {
      return index < numbers.size() && numbers[index] > 0 ? numbers[index] : 1U;
    };
    const auto erase = [&](unsigned row, unsigned from, unsigned to) {
      for (unsigned column = from; column < to && column < columns_; ++column) cells_[row][column] = " ";
      if (to >= columns_) wrapped_[row] = false;
    };
    switch (final) {
      case 'A':
        row_ -= std::min(row_, count(0));
        break;
      case 'B':
        row_ = std::min(row_ + count(0), rows_ - 1);
        break;
      case 'C':
        column_ = std::min(column_ + count(0), columns_ - 1);
        break;
      case 'D':
        column_ -= std::min(column_, count(0));
        break;
      case 'H':
        row_ = std::min(count(0), rows_) - 1;
        column_ = std::min(count(1), columns_) - 1;
        break;
      case 'X':
        erase(row_, column_, column_ + count(0));
        break;
      case 'K':
        erase(row_, column_, columns_);
        break;
      case 'J':
        erase(row_, column_, columns_);
        for (unsigned row = row_ + 1; row < rows_; ++row) erase(row, 0, columns_);
        break;
      case 'm':
      case 'h':
      case 'l':
        return end + 1;  // colours and modes leave the cells and the cursor as they are
      default:
        ADD_FAILURE() << "an escape sequence the editor never writes: " << bytes.substr(0, end + 1);
    }
    pendingWrap_ = false;
    return end + 1;
  }

  unsigned rows_;
  unsigned columns_;
  Joiner joiner_;
  bool afterJoiner_ = false;
  std::vector<Row> cells_;
  // Whether each row runs on into the next by the terminal's own wrap.
  std::vector<bool> wrapped_;
  unsigned row_ = 0;
  unsigned column_ = 0;
  bool pendingWrap_ = false;
  unsigned scrolled_ = 0;
};

}  // namespace test_support
