// The conversion between the program's UTF-8 and a console's UTF-16, both ways: every length of
// character, each kind of ill-formed input, and text cut anywhere between two pieces.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "console/utf16_text.h"

namespace {

using console::Utf16ToUtf8;
using console::Utf8ToUtf16;

// One row of the table below: `bytes` go in and `units` must come out, while `what` only names the
// row in a failure message. The text is held in strings that know their length, so a row may
// contain a NUL.
struct Utf8Case {
  const char* what;
  std::string bytes;
  std::u16string units;
};

// An ill-formed sequence gives one U+FFFD for the longest start that could still have become a
// character. F0 9F 98 before "x" is such a start, so three bytes give one mark; in E0 80 80 the
// first 80 cannot follow E0, so each byte gives its own, three in all. A row with a NUL needs its
// length spelled out, or the string would end there.
const Utf8Case UTF8_CASES[] = {
    {"nothing", "", u""},
    {"ASCII, NUL and DEL", std::string("Ann\0\x7f", 5), std::u16string(u"Ann\0\x7f", 5)},
    {"two bytes", "Zo\xC3\xAB", u"Zo\u00EB"},
    {"three bytes", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", u"\u65E5\u672C\u8A9E"},
    {"four bytes: a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
    {"a name of every length", "Zo\xC3\xAB \xE6\x97\xA5 \xF0\x9F\x98\x80!", u"Zo\u00EB \u65E5 \xD83D\xDE00!"},
    {"the first and last of each length",
     "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
     u"\u0080\u07FF\u0800\uD7FF\uE000\uFFFF\xD800\xDC00\xDBFF\xDFFF"},
    {"a continuation byte alone",
     "a\x80"
     "b\xBF",
     u"a\uFFFDb\uFFFD"},
    {"bytes that lead nothing: C0, C1, F5 to FF", "\xC0\xAF\xC1\xBF\xF5\x80\xFF",
     u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"an overlong three-byte form", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"a surrogate in UTF-8", "\xED\xA0\xBD\xED\xB8\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"a sequence broken off by ASCII: one mark for what came", "\xF0\x9F\x98x\xE6\x97 y", u"\uFFFDx\uFFFD y"},
    {"a sequence broken off by the next lead byte", "\xF0\x9F\x98\xC3\xAB\xE6\xF0\x9F\x98\x80",
     u"\uFFFD\u00EB\uFFFD\xD83D\xDE00"},
    {"a sequence cut by the end of the text", "ab\xF0\x9F\x98", u"ab\uFFFD"},
};

struct Utf16Case {
  const char* what;
  std::u16string units;
  std::string bytes;
};

// A high surrogate waits for the very next unit only: in D83D D83D DE00 the first becomes EF BF BD
// and the second pairs with DE00.
const Utf16Case UTF16_CASES[] = {
    {"nothing", u"", ""},
    {"ASCII and NUL", std::u16string(u"Ann\0", 4), std::string("Ann\0", 4)},
    {"two, three and four bytes", u"Zo\u00EB \u65E5\u672C\u8A9E \xD83D\xDE00",
     "Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80"},
    {"the first and last of each length", u"\u007F\u0080\u07FF\u0800\uFFFF\xD800\xDC00\xDBFF\xDFFF",
     "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
    {"a low surrogate alone",
     u"a\xDE00"
     "b",
     "a\xEF\xBF\xBD"
     "b"},
    {"a high surrogate followed by no low one", u"\xD83Dx\xD83D\xD83D\xDE00",
     "\xEF\xBF\xBDx\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    {"a high surrogate cut by the end of the text", u"ab\xD83D", "ab\xEF\xBF\xBD"},
};

// Callers name Converter and To; From is deduced. One converter takes both pieces, since it
// carries the unfinished character across the cut, and `finish` turns what is still held into a
// mark. `cut` may not exceed the text's size, or `substr` throws.
template <typename Converter, typename To, typename From>
To convertCutAt(const From& text, std::size_t cut) {
  const std::basic_string_view<typename From::value_type> whole(text);
  Converter converter;
  To result;
  converter.convert(whole.substr(0, cut), result);
  converter.convert(whole.substr(cut), result);
  converter.finish(result);
  return result;
}

// Whole, and cut in two at every place: the text cut inside a character waits for its rest.
TEST(Utf8ToUtf16, ConvertsEveryLengthAndMarksWhatIsIllFormedWhereverTheTextIsCut) {
  for (const Utf8Case& c : UTF8_CASES) {
    // Both ends are included, so an empty piece comes first at 0 and last at the full size.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      // The inner parentheses keep the comma between the template arguments from splitting the
      // macro's arguments.
      EXPECT_EQ((convertCutAt<Utf8ToUtf16, std::u16string>(c.bytes, cut)), c.units)
          << c.what << ", cut after byte " << cut;
    }
    // Two pieces never spread a character over more than two calls; here F0 9F 98 80 takes four.
    Utf8ToUtf16 byteByByte;
    std::u16string units;
    for (const char byte : c.bytes) byteByByte.convert(std::string_view(&byte, 1), units);
    byteByByte.finish(units);
    EXPECT_EQ(units, c.units) << c.what << ", one byte at a time";
  }
}

TEST(Utf16ToUtf8, ConvertsEveryLengthAndMarksLoneSurrogatesWhereverTheTextIsCut) {
  // Cutting in two is enough here, as a character has at most two units.
  for (const Utf16Case& c : UTF16_CASES) {
    for (std::size_t cut = 0; cut <= c.units.size(); ++cut) {
      EXPECT_EQ((convertCutAt<Utf16ToUtf8, std::string>(c.units, cut)), c.bytes)
          << c.what << ", cut after unit " << cut;
    }
  }
}

// What waits is held back, not written early: a console shown a piece at a time never shows half a
// character as a mark.
TEST(Utf8ToUtf16, HoldsBackTheStartOfACharacterUntilItsRestComes) {
  Utf8ToUtf16 toUtf16;
  std::u16string units;
  toUtf16.convert("a\xF0\x9F", units);
  EXPECT_EQ(units, u"a");
  // `convert` appends to its result, so the "a" from the first call is still there.
  toUtf16.convert("\x98\x80", units);
  EXPECT_EQ(units, u"a\xD83D\xDE00");

  Utf16ToUtf8 toUtf8;
  std::string bytes;
  toUtf8.convert(u"b\xD83D", bytes);
  EXPECT_EQ(bytes, "b");
  toUtf8.convert(u"\xDE00", bytes);
  // The pair is already complete, so `finish` must add no mark.
  toUtf8.finish(bytes);
  EXPECT_EQ(bytes, "b\xF0\x9F\x98\x80");
}

}  // namespace
