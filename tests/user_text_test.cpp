// The bytes the user types: one key's length, for every kind of key and every cut; where a name is
// cut; how its control characters are shown.

#include <map>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "console/user_text.h"
#include "support/case_file.h"

namespace {

using console::caretNotation;
using console::characterBoundaryCut;
using console::keyLength;
using console::KeyLength;
using console::LONGEST_KEY;

// Printable, for the failure messages.
std::string escaped(std::string_view bytes) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      shown += c;
    } else {
      shown += "\\x";
      shown += HEX[byte >> 4];
      shown += HEX[byte & 0xf];
    }
  }
  return shown;
}

// The shared table of keys (tests/cases/key_lengths.txt), which the page's table of keys is held to
// as well.
TEST(KeyLength, EveryRowOfTheSharedTableOfKeysEndsWhereItSays) {
  const test_support::CaseFile cases("key_lengths.txt");
  int rows = 0;
  for (const auto& row : cases.lines()) {
    const std::string& kind = row.fields.front();
    const std::string input = cases.decode(row.fields.at(1));
    SCOPED_TRACE("line " + std::to_string(row.number) + ": " + escaped(input));
    if (kind == "whole") {
      ASSERT_LE(input.size(), LONGEST_KEY);
      // Alone, and before each kind of following key: the key ends where it ends.
      EXPECT_EQ(keyLength(input), (KeyLength{input.size(), true}));
      for (const char* next : {"a", "[", "\x1b[B", "\xc3\xa9", "\x1b", "\x80", "\xa9"}) {
        EXPECT_EQ(keyLength(input + next), (KeyLength{input.size(), true})) << "before " << escaped(next);
      }
      // Cut anywhere, the key has all the bytes there are and may go on.
      for (std::size_t cut = 0; cut < input.size(); ++cut) {
        EXPECT_EQ(keyLength(input.substr(0, cut)), (KeyLength{cut, false})) << "cut after " << cut;
      }
    } else {
      ASSERT_TRUE(kind == "ends" || kind == "cut") << kind;
      EXPECT_EQ(keyLength(input), (KeyLength{std::stoul(row.fields.at(2)), kind == "ends"}));
    }
    ++rows;
  }
  EXPECT_GT(rows, 0);
}

TEST(CharacterBoundaryCut, ACharacterThatTheCutWouldSplitIsLeftOutWhole) {
  const std::string a9(9, 'a');
  struct Case {
    std::string text;
    std::size_t longest;
    std::size_t cut;
  };
  const Case cases[] = {
      {"", 10, 0},
      {"abc", 10, 3},
      {a9 + "\xc3\xa9", 10, 9},          // é split after its lead byte
      {a9 + "\xc3\xa9", 11, 11},         // é kept whole: nothing to cut
      {a9 + "\xc3\xa9z", 11, 11},        // é ends at the cut
      {a9 + "\xe6\x97\xa5z", 10, 9},     // 日 split after its first byte
      {a9 + "\xe6\x97\xa5z", 11, 9},     // after its second
      {a9 + "\xe6\x97\xa5z", 12, 12},    // 日 ends at the cut
      {a9 + "\xf0\x9f\x98\x80", 10, 9},  // 😀 split after one, two and three bytes
      {a9 + "\xf0\x9f\x98\x80", 11, 9},
      {a9 + "\xf0\x9f\x98\x80", 12, 9},
      {a9 + "\xf0\x9f\x98\x80", 13, 13},
      {a9 + "\xc3(", 10, 10},  // a lead byte that nothing continues is not split
      {a9 + "\xe6\x97(", 11, 11},
      {a9 + "\xe6\x97", 10, 9},       // the text ends inside the character: split all the same
      {a9 + "\x80\x80\x80", 10, 10},  // continuation bytes without a lead: bytes of their own
      {a9 + "\x1b[2J", 10, 10},       // an escape sequence is no character: cut anywhere
      {"\xe6\x97\xa5", 2, 0},         // a limit shorter than one character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(characterBoundaryCut(c.text, c.longest), c.cut) << escaped(c.text) << " at " << c.longest;
  }
}

TEST(CaretNotation, ControlCharactersShowAsTheTerminalsEchoShowsThemAndNothingElseChanges) {
  // The shared rows (tests/cases/caret_notation.txt), which the page's line editor is held to too.
  const test_support::CaseFile cases("caret_notation.txt");
  for (const auto& row : cases.lines()) {
    const std::string text = cases.decode(row.fields.at(0));
    EXPECT_EQ(caretNotation(text), cases.decode(row.fields.at(1))) << "line " << row.number << ": " << escaped(text);
  }
  // Bytes a page's text cannot hold, and a tab, which the page's line shows as spaces.
  const std::pair<std::string, std::string> bytes[] = {
      {"a\tb", "a\tb"},          // tab stays: it moves, it commands nothing
      {"\xc2\x7f", "\xc2^?"},    // C2 before DEL is no character
      {"\x9b\x80", "\x9b\x80"},  // lone bytes 80-9F: not characters, passed on
      {"\xc2", "\xc2"},
  };
  for (const auto& [text, shown] : bytes) EXPECT_EQ(caretNotation(text), shown) << escaped(text);
}

// The limits the page keeps too (tests/cases/limits.txt).
TEST(Limits, TheLongestLineAndTheKeyTailAreTheSharedTablesNumbers) {
  const test_support::CaseFile cases("limits.txt");
  std::map<std::string, unsigned long> values;
  for (const auto& row : cases.lines()) values[row.fields.at(0)] = std::stoul(row.fields.at(1));
  EXPECT_EQ(values.at("longest line"), console::LONGEST_LINE);
  EXPECT_EQ(values.at("key tail"), static_cast<unsigned long>(console::KEY_TAIL_MS));
}

}  // namespace
