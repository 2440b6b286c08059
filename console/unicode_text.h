#pragma once
// Text as Unicode counts it, with utf8proc: its code points and its grapheme clusters (UAX #29),
// for the line editor's model and its screen, which must split a line alike. Only where utf8proc is
// (console/console.cmake): the byte-level rules of UTF-8 are console/user_text.h's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace console {

struct CodePoint {
  std::int32_t value = 0;
  std::size_t length = 0;
};

// What a byte that starts no whole UTF-8 character stands for where text is split or measured: U+FFFD,
// one byte long, so that the bytes after it are read on their own.
inline constexpr CodePoint NOT_UTF8{0xfffd, 1};

// The code point at the head of `text`, or nothing where the bytes are not one whole UTF-8
// character (cut short, overlong, a surrogate, beyond U+10FFFF).
[[nodiscard]] std::optional<CodePoint> codePointAt(std::string_view text);
// The same, with NOT_UTF8 for bytes that are not one whole character.
[[nodiscard]] inline CodePoint codePointOrNot(std::string_view text) { return codePointAt(text).value_or(NOT_UTF8); }

// The grapheme clusters of a text, one after another; a byte that is not UTF-8 is NOT_UTF8.
class ClusterWalk {
 public:
  explicit ClusterWalk(std::string_view text) : text_(text) {}
  // Where the next cluster ends, as a byte offset into the text; nothing once the text is walked.
  std::optional<std::size_t> next();

 private:
  std::string_view text_;
  std::size_t next_ = 0;
  std::int32_t state_ = 0;
  // The next cluster's first code point, once read.
  CodePoint first_;
};

// Where each grapheme cluster of the text ends, as byte offsets.
[[nodiscard]] std::vector<std::uint32_t> clusterEnds(std::string_view text);

}  // namespace console
