#pragma once
// The typed line as the terminal draws it: its grapheme clusters (utf8proc), what the screen shows
// for each, and the cells each takes, counted as terminals count them. The page's editor keeps the
// same knowledge for xterm.js in web/page/line_text.js.
//
// A character is shown as the terminal's own echo shows it: a control character in caret notation
// (^C, ^[, ^? for DEL, M-^[ for U+009B), a tab as spaces up to the next tab stop, and a character
// with no width of its own (a combining mark alone, a zero-width space) on a space. Its columns are
// the terminal's count: each code point's East Asian width (utf8proc), so that wide CJK and emoji
// take two and combining marks, ZWJ and variation selectors none, but a spacing mark (the vowel sign
// of का) one, as terminals count it; or, where the terminal keeps grapheme clusters together (mode
// 2027), the width of the cluster's first character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/unicode_text.h"

namespace console {

// A tab moves the cursor to the next multiple of this column, as terminals set their tab stops.
inline constexpr unsigned TAB_STOP = 8;

enum class ClusterWidth : bool { perCodePoint, firstCodePoint };

// The width a terminal keeps by what it answers of mode 2027 (DECRPM's state: 1 set, 2 reset,
// 3 set for good, 4 reset for good, 0 unknown).
[[nodiscard]] constexpr ClusterWidth clusterWidthOf(unsigned modeState) {
  return modeState == 1 || modeState == 3 ? ClusterWidth::firstCodePoint : ClusterWidth::perCodePoint;
}

// The columns a code point takes on a terminal.
[[nodiscard]] unsigned widthOf(std::int32_t codePoint);

// The columns a cluster's first cell takes: at least one, for a cluster is never drawn in none.
[[nodiscard]] inline unsigned firstCellWidth(std::string_view shown) {
  const unsigned width = widthOf(codePointOrNot(shown).value);
  return width > 0 ? width : 1;
}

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
[[nodiscard]] bool countedOtherwise(std::string_view cluster);

// Moves `place` (its `row` and its column `x`) past `shown` printed from there, as the terminal
// places it: a character that would overflow the row goes whole to the next, and a row filled to its
// last column leaves the cursor waiting past it (x equal to the width) until the next character wraps
// it. `skipped` hears of each character that went to the next row before the row was full: the
// offset in `shown` where it starts, and the place it left.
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

// What the screen shows for a cluster whose first cell starts at column `x` of a row `columns` wide
// (x equal to `columns`: the row is full and the cluster starts the next one).
[[nodiscard]] std::string shownAs(std::string_view cluster, unsigned x, unsigned columns);

}  // namespace console
