#pragma once
// The keys both line editors know (tests/cases/editing_keys.txt, whose header says the format), read
// when the program is compiled: console/console.cmake puts the file's text in editing_keys.inc, and
// these functions read its rows as constant expressions, so that a row that is not of the file's
// language stops the build. The page's editor is held to the same file by its tests.

#include <array>
#include <cstddef>
#include <string_view>

#include "console/user_text.h"

namespace console::editing_keys {

inline constexpr std::string_view TABLE =
#include "console/editing_keys.inc"
    ;

// One row's fields, as the file writes them.
struct Row {
  std::string_view kind;
  std::string_view key;
  std::string_view value;
};

// Calls `each` with every row of the table, lines of comments and empty lines left out.
template <typename Each>
constexpr void forEachRow(Each each) {
  for (std::size_t start = 0; start < TABLE.size();) {
    std::size_t end = TABLE.find('\n', start);
    if (end == std::string_view::npos) end = TABLE.size();
    const std::string_view line = TABLE.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    const std::size_t first = line.find('\t');
    const std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    if (second == std::string_view::npos || line.find('\t', second + 1) != std::string_view::npos) {
      throw "a row of the table of editing keys is not three fields";
    }
    const Row row{line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)};
    if (row.kind != "control" && row.kind != "sequence" && row.kind != "default") {
      throw "a row of the table of editing keys of no kind it has";
    }
    each(row);
  }
}

constexpr std::size_t rowsOf(std::string_view kind) {
  std::size_t rows = 0;
  forEachRow([&](const Row& row) { rows += row.kind == kind ? 1 : 0; });
  return rows;
}

// A key's bytes, decoded from a field.
struct KeyBytes {
  std::array<char, LONGEST_KEY> bytes{};
  std::size_t length = 0;

  [[nodiscard]] constexpr std::string_view view() const { return {bytes.data(), length}; }
};

constexpr unsigned hexDigit(char digit) {
  if (digit >= '0' && digit <= '9') return static_cast<unsigned>(digit - '0');
  if (digit >= 'a' && digit <= 'f') return static_cast<unsigned>(digit - 'a' + 10);
  if (digit >= 'A' && digit <= 'F') return static_cast<unsigned>(digit - 'A' + 10);
  throw "a bad \\x escape in the table of editing keys";
}

// The field's bytes: \xHH, \t, \n, \r, \\, \# and \<, and any other character but < as itself. The
// file names no keys, so a < unescaped is refused, as the case files' readers refuse an unknown name.
constexpr KeyBytes decode(std::string_view field) {
  KeyBytes key;
  const auto put = [&](char byte) {
    if (key.length == key.bytes.size()) throw "a key of the table of editing keys is too long";
    key.bytes[key.length++] = byte;
  };
  for (std::size_t next = 0; next < field.size(); ++next) {
    const char c = field[next];
    if (c == '<') throw "a key name in the table of editing keys, which names none";
    if (c != '\\') {
      put(c);
      continue;
    }
    if (++next == field.size()) throw "a \\ at the end of a field of the table of editing keys";
    switch (field[next]) {
      case 'x':
        if (next + 2 >= field.size()) throw "a bad \\x escape in the table of editing keys";
        put(static_cast<char>(hexDigit(field[next + 1]) * 16 + hexDigit(field[next + 2])));
        next += 2;
        break;
      case 't':
        put('\t');
        break;
      case 'n':
        put('\n');
        break;
      case 'r':
        put('\r');
        break;
      case '\\':
      case '#':
      case '<':
        put(field[next]);
        break;
      default:
        throw "an unknown escape in the table of editing keys";
    }
  }
  if (key.length == 0) throw "an empty key in the table of editing keys";
  return key;
}

// The byte the user's key `setting` (erase, kill, werase, eof or lnext) is by default.
consteval unsigned char defaultKey(std::string_view setting) {
  unsigned char byte = 0;
  bool found = false;
  forEachRow([&](const Row& row) {
    if (row.kind != "default" || row.key != setting) return;
    const KeyBytes key = decode(row.value);
    if (found || key.length != 1) throw "a default key of the table of editing keys twice, or not one byte";
    byte = static_cast<unsigned char>(key.bytes[0]);
    found = true;
  });
  if (!found) throw "a default key missing from the table of editing keys";
  return byte;
}

}  // namespace console::editing_keys
