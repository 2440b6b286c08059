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

namespace {

// Where the cluster that starts at `start` ends. `first` is its first code point when already read
// (a length of 0 when not), and becomes the next cluster's, read on the way: each code point is read
// once. utf8proc's state goes on from the cluster before (regional indicators pair across clusters),
// so no pair of code points is asked about twice. Inlined: a paste of 64 KiB is split here a cluster at
// a time, and a call for each took a fifth longer than the loop.
[[gnu::always_inline]] inline std::size_t clusterEndFrom(std::string_view text, std::size_t start, std::int32_t& state,
                                                         CodePoint& first) {
  if (first.length == 0) first = codePointOrNot(text.substr(start));
  std::int32_t previous = first.value;
  std::size_t next = start + first.length;
  first = {};
  while (next < text.size()) {
    const CodePoint codePoint = codePointOrNot(text.substr(next));
    if (utf8proc_grapheme_break_stateful(previous, codePoint.value, &state)) {
      first = codePoint;
      break;
    }
    previous = codePoint.value;
    next += codePoint.length;
  }
  return next;
}

}  // namespace

std::optional<std::size_t> ClusterWalk::next() {
  if (next_ >= text_.size()) return std::nullopt;
  next_ = clusterEndFrom(text_, next_, state_, first_);
  return next_;
}

std::vector<std::uint32_t> clusterEnds(std::string_view text) {
  std::vector<std::uint32_t> ends;
  std::int32_t state = 0;
  CodePoint first;
  for (std::size_t end = 0; end < text.size();) {
    end = clusterEndFrom(text, end, state, first);
    ends.push_back(static_cast<std::uint32_t>(end));
  }
  return ends;
}

}  // namespace console
