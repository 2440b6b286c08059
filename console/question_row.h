#pragma once
// The question's last row as the line editor keeps it: what was written since the last line end,
// colours and all, from which the row is laid out at any width and written again after a resize or
// a resume. The program wrote it from the start of a row; its escape sequences take no cells.

#include <cstddef>
#include <string>
#include <string_view>

#include "console/line_text.h"

namespace console {

// The length of the escape sequence at the head of the text (ESC [ ... final, or ESC and one byte).
[[nodiscard]] std::size_t escapeSequenceLength(std::string_view text);

// The question's text and its colours, without any other sequence that came with it (the clear
// before it, a frame's bracket): what may be written again.
[[nodiscard]] std::string questionColoursAndText(std::string_view written);

// The question's rows at a width.
struct QuestionRowLayout {
  unsigned rows = 1;
  // Where the line starts on the last of them.
  unsigned startX = 0;
  // The last character, printed again to bring the cursor back past a full row's end, and its column.
  std::string lastShown;
  unsigned lastX = 0;
  // Whether the last row holds a character that a terminal may count otherwise (countedOtherwise).
  bool lastRowCountedOtherwise = false;
};

[[nodiscard]] QuestionRowLayout layOutQuestionRow(std::string_view question, unsigned columns, ClusterWidth width);

// The question from its row `firstRow` on (at a width), in the colour it has there.
[[nodiscard]] std::string questionFromRow(std::string_view question, unsigned firstRow, unsigned columns,
                                          ClusterWidth width);

}  // namespace console
