#include "console/line_text.h"

#include <utf8proc.h>

#include <algorithm>

#include "console/user_text.h"

namespace console {

// utf8proc's width, but a spacing mark (Mc: the vowel signs of का and की) takes a column, as every
// terminal counts it (glibc's wcwidth, xterm, VTE, tmux); utf8proc gives it none.
unsigned widthOf(std::int32_t codePoint) {
  const int width = utf8proc_charwidth(codePoint);
  if (width == 0 && utf8proc_category(codePoint) == UTF8PROC_CATEGORY_MC) return 1;
  return static_cast<unsigned>(std::max(width, 0));
}

bool countedOtherwise(std::string_view cluster) {
  if (cluster.size() < 4) return false;
  bool first = true;
  for (std::size_t next = 0; next < cluster.size();) {
    const CodePoint codePoint = codePointOrNot(cluster.substr(next));
    if (!first && (codePoint.value == 0x200d || codePoint.value == 0xfe0f || widthOf(codePoint.value) > 0)) return true;
    first = false;
    next += codePoint.length;
  }
  return false;
}

std::string shownAs(std::string_view cluster, unsigned x, unsigned columns) {
  if (cluster == "\t") {
    const unsigned column = x >= columns ? 0 : x;
    return std::string(std::min(TAB_STOP - column % TAB_STOP, columns - column), ' ');
  }
  const CodePoint first = codePointOrNot(cluster);
  if (first.value < 0x20 || (first.value >= 0x7f && first.value < 0xa0)) return caretNotation(cluster);
  if (widthOf(first.value) == 0) return std::string(" ").append(cluster);
  return std::string(cluster);
}

}  // namespace console
