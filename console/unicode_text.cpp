#include "console/unicode_text.h"

#include <utf8proc.h>

namespace console {

std::optional<CodePoint> codePointAt(std::string_view text) {
  utf8proc_int32_t value = 0;
  const utf8proc_ssize_t length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                                   static_cast<utf8proc_ssize_t>(text.size()), &value);
  if (length <= 0) return std::nullopt;
  return CodePoint{value, static_cast<std::size_t>(length)};
}

std::optional<std::size_t> ClusterWalk::next() {
  if (next_ >= text_.size()) return std::nullopt;
  // The cluster's first code point, after the break the call before found; utf8proc's state goes on
  // from there (regional indicators pair across clusters), so no pair is asked about twice.
  CodePoint codePoint = codePointOrNot(text_.substr(next_));
  std::int32_t previous = codePoint.value;
  next_ += codePoint.length;
  while (next_ < text_.size()) {
    codePoint = codePointOrNot(text_.substr(next_));
    if (utf8proc_grapheme_break_stateful(previous, codePoint.value, &state_)) break;
    previous = codePoint.value;
    next_ += codePoint.length;
  }
  return next_;
}

std::vector<std::uint32_t> clusterEnds(std::string_view text) {
  std::vector<std::uint32_t> ends;
  ClusterWalk walk(text);
  while (const auto end = walk.next()) ends.push_back(static_cast<std::uint32_t>(*end));
  return ends;
}

}  // namespace console
