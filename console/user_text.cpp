#include "console/user_text.h"

#include <algorithm>

namespace console {

namespace {

constexpr unsigned char DEL = 0x7f;

[[nodiscard]] unsigned char byteAt(std::string_view input, std::size_t index) {
  return static_cast<unsigned char>(input[index]);
}

[[nodiscard]] bool isContinuationByte(unsigned char byte) { return byte >= 0x80 && byte <= 0xbf; }

// The continuation bytes a lead byte asks for; 0 for a byte that leads no character.
[[nodiscard]] std::size_t continuationsAfter(unsigned char byte) {
  const Utf8Lead* const lead = utf8LeadOf(byte);
  return lead != nullptr ? lead->continuations : 0;
}

// Where the character starting at `start` ends, counted from the head of the input: after a whole
// UTF-8 character, after the lead byte and the continuation bytes that came before something else
// (malformed), or after one byte. Not whole when the input ends inside the character.
[[nodiscard]] KeyLength characterAt(std::string_view input, std::size_t start) {
  const std::size_t end = start + 1 + continuationsAfter(byteAt(input, start));
  std::size_t next = start + 1;
  while (next < end) {
    if (next == input.size()) return {next, false};
    if (!isContinuationByte(byteAt(input, next))) break;
    ++next;
  }
  return {next, true};
}

// ESC [ and what follows, up to the final byte or the first byte that cannot belong to it.
[[nodiscard]] KeyLength controlSequenceAt(std::string_view input) {
  for (std::size_t next = 2; next < LONGEST_KEY; ++next) {
    if (next == input.size()) return {next, false};
    const unsigned char byte = byteAt(input, next);
    if (byte >= 0x40 && byte <= 0x7e) return {next + 1, true};
    if (byte < 0x20 || byte > 0x3f) return {next, true};
  }
  return {LONGEST_KEY, true};
}

}  // namespace

KeyLength longerKeyLength(std::string_view input) {
  if (input.empty()) return {0, false};
  if (byteAt(input, 0) != ESCAPE_BYTE) return characterAt(input, 0);
  if (input.size() == 1) return {1, false};
  switch (input[1]) {
    case '[':
      return controlSequenceAt(input);
    case 'O':
      return input.size() == 2 ? KeyLength{2, false} : KeyLength{3, true};
    default:
      return characterAt(input, 1);
  }
}

std::size_t characterBoundaryCut(std::string_view text, std::size_t longest) {
  if (text.size() <= longest) return text.size();
  // Only a character that starts in the last three bytes kept can reach past them.
  for (std::size_t start = longest - std::min<std::size_t>(longest, 3); start < longest; ++start) {
    if (characterAt(text, start).bytes > longest) return start;
  }
  return longest;
}

std::string caretNotation(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t next = 0; next < text.size(); ++next) {
    const unsigned char byte = byteAt(text, next);
    if ((byte < 0x20 && byte != '\t') || byte == DEL) {
      shown += '^';
      shown += static_cast<char>(byte ^ 0x40);
    } else if (byte == 0xc2 && next + 1 < text.size() && byteAt(text, next + 1) <= 0x9f &&
               isContinuationByte(byteAt(text, next + 1))) {
      shown += "M-^";
      shown += static_cast<char>((byteAt(text, ++next) - 0x80) ^ 0x40);
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

}  // namespace console
