// The terminal's line editor as a pure model: keys in, what the program reads and the line with its
// cursor out. The table of cases is shared with the page's editor (tests/cases/line_editing.txt).

#include "console/line_edit.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/line_screen.h"
#include "console/user_text.h"
#include "support/case_file.h"

namespace {

using console::EditKeys;
using console::LineEdit;
using test_support::CaseFile;

// What a sequence of keys gives: the reads in the case file's notation, the line, the cursor's byte.
struct Edited {
  std::string reads;
  std::string line;
  std::size_t cursor = 0;
  std::string searchPrompt;
};

// Types the keys in one piece, as a paste comes, or a key at a time, as typing comes. A terminal
// sends a bracketed paste whole, however the keys around it are typed: key by key, the bytes from
// its start marker to its end marker are one piece, so that no ESC in it is cut off from the marker
// after it and taken for the key it would be outside a paste.
Edited typeAll(LineEdit& edit, std::string_view keys, bool keyAtATime = false) {
  constexpr std::string_view pasteStart = "\x1b[200~";
  constexpr std::string_view pasteEnd = "\x1b[201~";
  Edited edited;
  std::size_t pasteLeft = 0;
  while (!keys.empty()) {
    if (keyAtATime && pasteLeft == 0 && keys.starts_with(pasteStart)) {
      const std::size_t end = keys.find(pasteEnd, pasteStart.size());
      pasteLeft = end == std::string_view::npos ? keys.size() : end + pasteEnd.size();
    }
    const std::size_t piece = pasteLeft > 0 ? pasteLeft : console::keyLength(keys).bytes;
    const console::Typed typed = edit.type(keyAtATime ? keys.substr(0, piece) : keys);
    keys.remove_prefix(typed.end);
    pasteLeft -= std::min(pasteLeft, typed.end);
    if (typed.handedOver) {
      const console::HandedOver& line = *typed.handedOver;
      edited.reads += line.endsInput ? std::string(1, CaseFile::END_OF_INPUT) : line.text + (line.lineEnd ? "\n" : "");
    }
  }
  edited.line = edit.text();
  edited.cursor = edit.clusterStart(edit.cursor());
  edited.searchPrompt = edit.searchPrompt();
  return edited;
}

// The keys a `keys` line sets; a name that is no setting, or a key that is not one byte, fails the
// test, as it makes the page's reader throw.
EditKeys keysOf(const CaseFile& cases, std::string_view settings, int number) {
  EditKeys keys;
  const std::pair<std::string_view, unsigned char EditKeys::*> names[] = {
      {"erase", &EditKeys::erase}, {"kill", &EditKeys::kill},   {"werase", &EditKeys::werase},
      {"eof", &EditKeys::eof},     {"lnext", &EditKeys::lnext},
  };
  std::istringstream words{std::string(settings)};
  std::string word;
  while (words >> word) {
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const std::string bytes = equals == std::string::npos ? "" : cases.decode(word.substr(equals + 1));
    const auto* const setting =
        std::find_if(std::begin(names), std::end(names), [&](const auto& entry) { return entry.first == name; });
    if (setting == std::end(names) || bytes.size() != 1) {
      ADD_FAILURE() << "line " << number << ": a bad setting " << word;
      continue;
    }
    keys.*(setting->second) = static_cast<unsigned char>(bytes.front());
  }
  return keys;
}

TEST(LineEdit, EveryRowOfTheSharedTableReadsAndLeavesTheLineAsItSays) {
  const CaseFile cases("line_editing.txt");
  ASSERT_FALSE(cases.lines().empty());
  EditKeys keys;
  for (const auto& row : cases.lines()) {
    const std::string_view first = row.fields.front();
    if (row.fields.size() == 1 && (first == "keys" || first.starts_with("keys "))) {
      keys = keysOf(cases, std::string_view(row.fields.front()).substr(4), row.number);
      continue;
    }
    ASSERT_TRUE(row.fields.size() == 3 || row.fields.size() == 4) << "line " << row.number;
    std::size_t cursor = std::string::npos;
    const std::string line = cases.decode(row.fields[2], '#', &cursor);
    ASSERT_NE(cursor, std::string::npos) << "line " << row.number << ": the line needs a #";
    for (const bool keyAtATime : {false, true}) {
      LineEdit edit(keys);
      const Edited edited = typeAll(edit, cases.decode(row.fields[0]), keyAtATime);
      const std::string where =
          "line " + std::to_string(row.number) + (keyAtATime ? ", a key at a time: " : ": ") + row.fields[0];
      EXPECT_EQ(edited.reads, cases.decodeRead(row.fields[1])) << where;
      EXPECT_EQ(edited.line, line) << where;
      EXPECT_EQ(edited.cursor, cursor) << where;
      EXPECT_EQ(edited.searchPrompt, row.fields.size() == 4 ? cases.decode(row.fields[3]) : "") << where;
    }
  }
}

}  // namespace

// Past the cap, each character that still fits goes in, as each key alone would; a line keeps at
// most LONGEST_LINE bytes, and the history the last REMEMBERED_LINES lines.
TEST(LineEdit, ALineAndTheHistoryKeepWithinTheirBounds) {
  const std::string room3(console::LONGEST_LINE - 3, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {"\xf0\x9f\x98\x80xyz", "xyz"},  // 😀 does not fit, the three letters after it do
      {"\xc3\xa9\xf0\x9f\x98\x80\xc3\xa9x", "\xc3\xa9x"},
      {std::string(10, 'y'), "yyy"},
  };
  for (const auto& [typed, kept] : cases) {
    for (const bool keyAtATime : {false, true}) {
      LineEdit edit;
      typeAll(edit, room3 + "\x01", keyAtATime);
      typeAll(edit, typed, keyAtATime);
      EXPECT_EQ(edit.text(), kept + room3) << typed;
      EXPECT_EQ(edit.text().size(), kept.size() + room3.size());
    }
  }
  // Past the history's bound, and round it again: the newest line sent twice is kept once, and Up
  // walks every line kept, newest first, to the oldest, beyond which nothing is kept.
  LineEdit edit;
  const std::size_t sent = 2 * console::REMEMBERED_LINES + 7;
  for (std::size_t line = 0; line < sent; ++line) typeAll(edit, std::to_string(line) + "\r");
  typeAll(edit, std::to_string(sent - 1) + "\r");
  for (std::size_t up = 1; up <= console::REMEMBERED_LINES; ++up) {
    edit.type("\x1b[A");
    ASSERT_EQ(edit.text(), std::to_string(sent - up)) << up << " lines back";
  }
  edit.type("\x1b[A");
  EXPECT_EQ(edit.text(), std::to_string(sent - console::REMEMBERED_LINES)) << "the oldest line kept";
}

// The limits the page keeps too (tests/cases/limits.txt): those of the line editor here, the others
// in tests/user_text_test.cpp; a row that neither holds fails.
// A terminal's reads may cut a paste anywhere: inside its markers, inside a character, between the
// ESC it ends with and its end marker. Wherever they do, the paste is the same text.
TEST(LineEdit, APasteCutAnywhereBetweenReadsIsTheSameText) {
  const std::string paste = "\x1b[200~a\xc3\xa9\x1b\x1b[201~b";
  for (std::size_t cut = 0; cut <= paste.size(); ++cut) {
    LineEdit edit;
    const std::size_t taken = edit.type(std::string_view(paste).substr(0, cut), false).end;
    edit.type(std::string_view(paste).substr(taken), true);
    EXPECT_EQ(edit.text(),
              "a\xc3\xa9\x1b"
              "b")
        << "cut after " << cut << " bytes";
  }
}

// What reads after the line (a key wait) must not take the end marker of the paste that ended with
// the line for a key press, nor the next line be read as pasted.
TEST(LineEdit, APastesLastLineEndTakesItsEndMarkerAlong) {
  LineEdit edit;
  const std::string_view paste = "\x1b[200~ab\r\x1b[201~\x1b[D";
  const console::Typed typed = edit.type(paste);
  ASSERT_TRUE(typed.handedOver);
  EXPECT_EQ(typed.handedOver->text, "ab");
  EXPECT_EQ(paste.substr(typed.end), "\x1b[D");
  edit.type("x\x1b[Dy");
  EXPECT_EQ(edit.text(), "yx");
}

TEST(Limits, TheHistorysLengthAndTheTabStopAreTheSharedTablesNumbers) {
  const test_support::CaseFile cases("limits.txt");
  std::map<std::string, unsigned long> values;
  for (const auto& row : cases.lines()) values[row.fields.at(0)] = std::stoul(row.fields.at(1));
  EXPECT_EQ(values.at("remembered lines"), console::REMEMBERED_LINES);
  EXPECT_EQ(values.at("tab stop"), console::TAB_STOP);
  std::vector<std::string> names;
  for (const auto& [name, value] : values) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"key tail", "longest line", "remembered lines", "tab stop"}));
}

// Unicode's own test of grapheme clusters (Debian: unicode-data): each row is a text with its
// boundaries. Typed whole, the text is split as the row says, and Backspace from the end takes
// exactly the last cluster each time.
TEST(LineEdit, BackspaceTakesExactlyTheLastClusterOfEveryRowOfUnicodesBreakTest) {
  std::ifstream file(CALCULATOR_GRAPHEME_BREAK_TEST);
  ASSERT_TRUE(file) << "cannot read " << CALCULATOR_GRAPHEME_BREAK_TEST << " (Debian: unicode-data)";
  std::string row;
  int rows = 0;
  while (std::getline(file, row)) {
    row = row.substr(0, row.find('#'));
    if (row.find_first_not_of(" \t") == std::string::npos) continue;
    // "÷ 0020 × 0308 ÷ 000D ÷": code points, and between them a boundary (÷) or none (×).
    std::vector<std::string> clusters;
    std::istringstream words(row);
    std::string word;
    while (words >> word) {
      if (word == "\xc3\xb7") {  // ÷
        clusters.emplace_back();
      } else if (word != "\xc3\x97") {  // ×
        std::array<utf8proc_uint8_t, 4> bytes{};
        const auto length =
            utf8proc_encode_char(static_cast<utf8proc_int32_t>(std::stoul(word, nullptr, 16)), bytes.data());
        clusters.back().append(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(length));
      }
    }
    clusters.pop_back();  // after the last boundary
    std::string text;
    for (const auto& cluster : clusters) text += cluster;
    // Typed with Ctrl-V before each key, so that control characters (CR, LF, ESC) enter the line too.
    LineEdit edit;
    for (std::size_t next = 0; next < text.size();) {
      const std::size_t length = console::keyLength(std::string_view(text).substr(next)).bytes;
      edit.type("\x16");
      edit.type(std::string_view(text).substr(next, length));
      next += length;
    }
    ASSERT_EQ(edit.text(), text) << row;
    for (std::size_t left = clusters.size(); left > 0; --left) {
      ASSERT_EQ(edit.clusterCount(), left) << row;
      EXPECT_EQ(edit.cluster(left - 1), clusters[left - 1]) << row;
      edit.type("\x7f");
    }
    EXPECT_EQ(edit.text(), "") << row;
    ++rows;
  }
  EXPECT_GT(rows, 0);
}
