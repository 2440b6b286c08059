#pragma once
// The program's text is UTF-8; a console that takes and gives UTF-16 (the Windows console's wide
// calls) gets it converted on the way. Text crosses in pieces, and a piece may end inside a
// character (the output's buffer hands over whole buffers, a read takes what fits): the start of a
// character cut at the end of one piece waits for the rest in the next.
//
// What is not well-formed becomes U+FFFD, the replacement character, so that a wrong byte shows as
// a mark instead of vanishing: in UTF-8, each maximal part of a sequence that starts well but breaks
// off, and each byte that starts nothing (the practice the Unicode standard recommends, and the
// WHATWG encoding standard's); in UTF-16, each surrogate without its partner.

#include <string>
#include <string_view>

namespace console {

inline constexpr char16_t REPLACEMENT_CHARACTER = u'\uFFFD';

// The two halves of a surrogate pair: a character beyond U+FFFF in UTF-16.
[[nodiscard]] constexpr bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
[[nodiscard]] constexpr bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

class Utf8ToUtf16 {
 public:
  // Appends the UTF-16 form of the bytes. A character cut at the end of them waits for the next call.
  void convert(std::string_view bytes, std::u16string& units);
  // No more bytes come: a character still waiting for its rest becomes U+FFFD.
  void finish(std::u16string& units);

 private:
  void start(unsigned char byte, std::u16string& units);

  char32_t codePoint_ = 0;
  int missing_ = 0;  // continuation bytes still to come
  // The range the next continuation byte must lie in: narrower after some lead bytes, so that no
  // overlong form, surrogate or value past U+10FFFF passes.
  unsigned char lowest_ = 0x80;
  unsigned char highest_ = 0xBF;
};

class Utf16ToUtf8 {
 public:
  // Appends the UTF-8 form of the units. A high surrogate at the end of them waits for its low one.
  void convert(std::u16string_view units, std::string& bytes);
  // No more units come: a high surrogate still waiting becomes U+FFFD.
  void finish(std::string& bytes);

 private:
  char16_t highSurrogate_ = 0;
};

}  // namespace console
