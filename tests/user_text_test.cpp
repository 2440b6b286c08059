// The bytes the user types: one key's length, for every kind of key and every cut; where a name is
// cut; how its control characters are shown.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "console/user_text.h"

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

// Every kind of key, whole, as keyboards and terminals send them.
// clang-format off
const std::string WHOLE_KEYS[] = {
    "a", "7", " ", "\n", "\t", std::string(1, '\0'), "\x7f",
    "\xc3\xa9",                      // é: a lead byte C2-DF and one continuation byte
    "\xc2\x80", "\xdf\xbf",          // the ends of the two-byte range
    "\xe6\x97\xa5",                  // 日: E0-EF and two
    "\xe0\xa0\x80", "\xef\xbf\xbf",
    "\xf0\x9f\x98\x80",              // 😀: F0-F4 and three
    "\xf4\x8f\xbf\xbf",
    "\x1b[A", "\x1b[D",              // arrows: CSI with its final byte at once
    "\x1b[1;5C",                     // Ctrl-Right: parameters, then the final byte
    "\x1b[200~",                     // the start of a bracketed paste
    "\x1b[ q", "\x1b[?25h",          // an intermediate byte; a private parameter
    "\x1b[@", "\x1b[~",              // the lowest and the highest final byte
    "\x1b[" + std::string(13, '1') + "A",  // LONGEST_KEY bytes with the final byte last
    "\x1bOP", "\x1bOA",              // SS3: F1, an arrow in application mode
    "\x1bO\n",                       // SS3 takes any one byte
    "\x1bx", "\x1b\r", "\x1b\x7f",   // Alt with a key: x, Enter, Backspace
    "\x1b\xc3\xa9", "\x1b\xe6\x97\xa5",  // and with a character beyond ASCII: é, 日
    "\x1b\x1b",                      // Escape twice, or Alt-Escape
    // Bytes that start no character are one key each.
    "\x80", "\xbf", "\xc0", "\xc1", "\xf5", "\xff",
};
// clang-format on

TEST(KeyLength, EveryKindOfKeyIsOneKeyAndEveryCutOfItIsAKeyCutShort) {
  for (const std::string& key : WHOLE_KEYS) {
    SCOPED_TRACE(escaped(key));
    ASSERT_LE(key.size(), LONGEST_KEY);
    // Alone, and before each kind of following key: the key ends where it ends.
    EXPECT_EQ(keyLength(key), (KeyLength{key.size(), true}));
    for (const char* next : {"a", "\x1b[B", "\xc3\xa9", "\x1b", "\x80", "["}) {
      EXPECT_EQ(keyLength(key + next), (KeyLength{key.size(), true})) << "before " << escaped(next);
    }
    // Cut anywhere, the key has all the bytes there are and may go on.
    for (std::size_t cut = 0; cut < key.size(); ++cut) {
      EXPECT_EQ(keyLength(key.substr(0, cut)), (KeyLength{cut, false})) << "cut after " << cut;
    }
  }
}

TEST(KeyLength, AMalformedKeyEndsAtTheFirstByteThatCannotContinueIt) {
  // The bytes that ended each key start the next one.
  const std::pair<std::string, std::size_t> cases[] = {
      {"\xc3z", 1},         // a lead byte and no continuation: the lead alone
      {"\xc3\xc3\xa9", 1},  // a lead before another lead
      {"\xc3\x1b[A", 1},    // a lead before an escape sequence
      {"\xe6\x97z", 2},     // the continuation bytes that came
      {"\xf0\x9f\x98 ", 3},
      {"\xf0\x9f\x98\xc3\xa9", 3},
      {"\x1b[1\n", 3},                                      // a CSI meets a control character
      {"\x1b[1;\x1b[A", 4},                                 // or an ESC
      {"\x1b[1\x7f", 3},                                    // DEL is no final byte
      {"\x1b[\xc3\xa9", 2},                                 // nor is a byte above 7E
      {"\x1b[" + std::string(14, '1') + "A", LONGEST_KEY},  // no final byte within LONGEST_KEY bytes
      {"\x1b[" + std::string(30, ';') + "m", LONGEST_KEY},
      {"\x1b\xc3z", 2},  // Alt with a lead byte and no continuation: ESC and the lead
      {"\x1b\xe6\x97z", 3},
  };
  for (const auto& [input, length] : cases) {
    EXPECT_EQ(keyLength(input), (KeyLength{length, true})) << escaped(input);
  }
  // A CSI of LONGEST_KEY bytes is whole even without its final byte: no key can be longer.
  EXPECT_EQ(keyLength("\x1b[" + std::string(LONGEST_KEY - 2, '1')), (KeyLength{LONGEST_KEY, true}));
  EXPECT_EQ(keyLength("\x1b[" + std::string(LONGEST_KEY - 3, '1')), (KeyLength{LONGEST_KEY - 1, false}));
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
  const std::pair<std::string, std::string> cases[] = {
      {"Ann", "Ann"},
      {"Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x98\x80",
       "Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x98\x80"},
      {"Ann\x1b[2J", "Ann^[[2J"},
      {"Anx\x1b[D\x1b[D", "Anx^[[D^[[D"},
      {std::string("\0\x01\x08\x0a\x0d\x1a\x1c\x1d\x1e\x1f", 10), "^@^A^H^J^M^Z^\\^]^^^_"},
      {"a\tb", "a\tb"},  // tab stays: it moves, it commands nothing
      {"\x7f", "^?"},
      {"\xc2\x80\xc2\x9b"
       "2J\xc2\x9f",
       "M-^@M-^[2JM-^_"},                      // C1 controls as UTF-8 characters
      {"\xc2\xa0\xc2\x7f", "\xc2\xa0\xc2^?"},  // no-break space is no control; C2 before DEL is no character
      {"\x9b\x80", "\x9b\x80"},                // lone bytes 80-9F: not characters, passed on
      {"\xc2", "\xc2"},
      {" ~", " ~"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(caretNotation(text), shown) << escaped(text);
}

}  // namespace
