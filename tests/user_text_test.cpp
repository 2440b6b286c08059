// The bytes the user types: one key's length, for every kind of key and every cut; where a name is
// cut; how its control characters are shown.

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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

// The terminal's answers among the keys.
using console::AnswerAt;
using console::AwaitedAnswers;
using console::TerminalAnswer;
using Kind = TerminalAnswer::Kind;
using State = AnswerAt::State;

// What the terminal is, as xterm and mlterm answer it, and longer: nothing holds an answer to a
// key's length.
const std::string XTERM_DEVICE_ATTRIBUTES = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
const std::string MLTERM_DEVICE_ATTRIBUTES = "\x1b[?63;1;2;3;4;6;8;9;17;15;18;22;29c";
const std::string LONG_DEVICE_ATTRIBUTES = "\x1b[?65;1;2;4;6;9;15;16;17;18;21;22;28;29;42;52c";  // 46 bytes
const AwaitedAnswers EVERY_ANSWER{true, true, 1};
const AwaitedAnswers FIRST_ANSWERS{true, true, 0};
const AwaitedAnswers A_CURSOR_PLACE{false, false, 1};

// A cut of an answer is held from its third byte on, one that a key's shape shares (a cursor report)
// from its ESC [ on: a terminal may send that much alone.
TEST(AnswerAt, EachAwaitedAnswerWholeAndEveryCutOfItFromWhereItIsHeld) {
  struct Case {
    std::string input;
    AwaitedAnswers awaited;
    TerminalAnswer answer;
    std::size_t heldFrom = 3;
  };
  const Case cases[] = {
      {XTERM_DEVICE_ATTRIBUTES, FIRST_ANSWERS, {Kind::deviceAttributes, 64, 1}},
      {MLTERM_DEVICE_ATTRIBUTES, FIRST_ANSWERS, {Kind::deviceAttributes, 63, 1}},
      {LONG_DEVICE_ATTRIBUTES, FIRST_ANSWERS, {Kind::deviceAttributes, 65, 1}},
      {"\x1b[?1;2c", FIRST_ANSWERS, {Kind::deviceAttributes, 1, 2}},
      {"\x1b[?c", FIRST_ANSWERS, {Kind::deviceAttributes, 0, 0}},
      {"\x1b[?2027;3$y", FIRST_ANSWERS, {Kind::clusterMode, 2027, 3}},
      // Its ESC [ may be a cursor report's too, where one is awaited.
      {"\x1b[?2027;0$y", EVERY_ANSWER, {Kind::clusterMode, 2027, 0}, 2},
      {"\x1b[12;40R", A_CURSOR_PLACE, {Kind::cursorPlace, 12, 40}, 2},
      {"\x1b[1;2R", EVERY_ANSWER, {Kind::cursorPlace, 1, 2}, 2},  // Shift-F3's bytes, where a report is awaited
      {"\x1b[99999999;1R", A_CURSOR_PLACE, {Kind::cursorPlace, 1'000'000, 1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(escaped(c.input));
    EXPECT_EQ(console::answerAt(c.input, c.awaited), (AnswerAt{State::whole, c.input.size(), c.answer}));
    EXPECT_EQ(console::answerAt(c.input + "\x1b[A", c.awaited), (AnswerAt{State::whole, c.input.size(), c.answer}));
    for (std::size_t cut = 0; cut < c.input.size(); ++cut) {
      const AnswerAt expected = cut >= c.heldFrom ? AnswerAt{State::cutShort, cut, {}} : AnswerAt{};
      EXPECT_EQ(console::answerAt(c.input.substr(0, cut), c.awaited), expected) << "cut after " << cut;
    }
  }
}

TEST(AnswerAt, WhatTheTerminalIsAndItsModesAreAnswersUnaskedButNotWaitedFor) {
  for (const std::string& answer : {XTERM_DEVICE_ATTRIBUTES, std::string("\x1b[?2027;1$y")}) {
    SCOPED_TRACE(escaped(answer));
    EXPECT_EQ(console::answerAt(answer, AwaitedAnswers{}).state, State::whole);
    EXPECT_EQ(console::answerAt(answer.substr(0, answer.size() - 1), AwaitedAnswers{}), AnswerAt{});
  }
}

TEST(AnswerAt, AnythingElseIsNoAnswer) {
  struct Case {
    std::string input;
    AwaitedAnswers awaited;
  };
  const Case cases[] = {
      {"\x1b[1;2R", FIRST_ANSWERS},     // Shift-F3, no report awaited
      {"\x1b[1;5R", AwaitedAnswers{}},  // Ctrl-F3
      {"\x1b[12R", A_CURSOR_PLACE},     // one number
      {"\x1b[1;2;3R", A_CURSOR_PLACE},  // three
      {"\x1b[?2027$y", FIRST_ANSWERS}, {"\x1b[?1;2x", EVERY_ANSWER},
      {"\x1b[A", EVERY_ANSWER},        {"\x1b[1;5A", EVERY_ANSWER},  // Ctrl-Up, a report's start until its last byte
      {"\x1bOR", EVERY_ANSWER},                                      // F3
      {"a\x1b[?1;2c", EVERY_ANSWER},   {"\x1b[?" + std::string(console::LONGEST_ANSWER, '1') + "c", EVERY_ANSWER},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console::answerAt(c.input, c.awaited), AnswerAt{}) << escaped(c.input);
  }
}

std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string whole;
  for (const std::string_view piece : pieces) whole += piece;
  return whole;
}

TEST(TakeAnswers, AnswersLeaveTheKeysAroundThemAndTheirOrder) {
  struct Case {
    std::string input;
    std::size_t from;
    AwaitedAnswers awaited;
    std::string keys;
    std::vector<TerminalAnswer> answers;
    std::size_t scanned;
    bool answerCutShort;
    AwaitedAnswers stillAwaited;
  };
  const std::string& xterm = XTERM_DEVICE_ATTRIBUTES;
  const std::string xtermCut = xterm.substr(0, 20);
  const TerminalAnswer da1{Kind::deviceAttributes, 64, 1};
  const TerminalAnswer mode{Kind::clusterMode, 2027, 1};
  const AwaitedAnswers none;
  // clang-format off
  const Case cases[] = {
      {joined({"An", xterm, "n"}), 0, FIRST_ANSWERS, "Ann", {da1}, 3, false, none},
      {joined({"\x1b[?2027;1$y", xterm, "x"}), 0, FIRST_ANSWERS, "x", {mode, da1}, 1, false, none},
      // What the terminal is comes after every other answer: nothing after it is waited for.
      {joined({xterm, "\x1b[?2027;1"}), 0, FIRST_ANSWERS, "\x1b[?2027;1", {da1}, 0, false, none},
      // Keys that merely look like answers, among them.
      {joined({"\x1b[1;2R\x1b\x1b\x1b[A", xterm}), 0, FIRST_ANSWERS, "\x1b[1;2R\x1b\x1b\x1b[A", {da1}, 11, false, none},
      {"\x1b[3;7R\x1b[3;8R", 0, {false, false, 2}, "", {{Kind::cursorPlace, 3, 7}, {Kind::cursorPlace, 3, 8}}, 0, false, none},
      {"\x1b[3;7R\x1b[3;8R", 0, A_CURSOR_PLACE, "\x1b[3;8R", {{Kind::cursorPlace, 3, 7}}, 6, false, none},
      // Cut short: an answer's start is held, however long; a key's start is the key wait's.
      {joined({"ab", xtermCut}), 0, FIRST_ANSWERS, joined({"ab", xtermCut}), {}, 2, true, FIRST_ANSWERS},
      {"a\x1b[1;", 0, FIRST_ANSWERS, "a\x1b[1;", {}, 1, false, FIRST_ANSWERS},
      {"a\x1b", 0, FIRST_ANSWERS, "a\x1b", {}, 1, false, FIRST_ANSWERS},
      // A cursor report's ESC [ alone is held while one is awaited, and only then: Alt-[ has it too.
      {"a\x1b[", 0, A_CURSOR_PLACE, "a\x1b[", {}, 1, true, A_CURSOR_PLACE},
      {"a\x1b[", 0, FIRST_ANSWERS, "a\x1b[", {}, 1, false, FIRST_ANSWERS},
      {"a\x1b", 0, A_CURSOR_PLACE, "a\x1b", {}, 1, false, A_CURSOR_PLACE},
      // Escape pressed just before an answer came: a key of its own, and the answer taken whole.
      {joined({"a\x1b", xterm, "b"}), 0, FIRST_ANSWERS, "a\x1b" "b", {da1}, 3, false, none},
      {joined({"a\x1b", xtermCut}), 0, FIRST_ANSWERS, joined({"a\x1b", xtermCut}), {}, 2, true, FIRST_ANSWERS},
      {"a\x1b\x1b[", 0, A_CURSOR_PLACE, "a\x1b\x1b[", {}, 2, true, A_CURSOR_PLACE},
      {"a\x1b\x1b[2;15Rb", 0, A_CURSOR_PLACE, "a\x1b" "b", {{Kind::cursorPlace, 2, 15}}, 3, false, none},
      // Scanned from where the last scan ended.
      {"\x1b[?1;2c" "b" "\x1b[?1;2c", 7, FIRST_ANSWERS, "\x1b[?1;2cb", {{Kind::deviceAttributes, 1, 2}}, 8, false, none},
      // Nothing awaited: a whole answer is taken all the same, but the start of one is a key.
      {joined({xterm, "a", xtermCut}), 0, none, joined({"a", xtermCut}), {da1}, 21, false, none},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(escaped(c.input));
    std::string input = c.input;
    const console::AnswersTaken taken = console::takeAnswers(input, c.from, c.awaited);
    EXPECT_EQ(escaped(input), escaped(c.keys));
    EXPECT_EQ(taken.answers, c.answers);
    EXPECT_EQ(taken.scanned, c.scanned);
    EXPECT_EQ(taken.answerCutShort, c.answerCutShort);
    EXPECT_EQ(taken.awaited, c.stillAwaited);
  }
}

}  // namespace
