#pragma once
// Input from memory for the dialogue's reader: whole, or arriving in pieces, as from a pipe or a
// typist. Each read of the source gives at most one piece, so a reader meets the end of what the
// buffer holds at every position the piece size allows.

#include <algorithm>
#include <cstddef>
#include <string>

#include "console/buffered_streams.h"

namespace testing_support {

class PiecewiseSource final : public console::ByteSource {
 public:
  PiecewiseSource(std::string text, std::size_t pieceSize) : text_(std::move(text)), pieceSize_(pieceSize) {}

  std::size_t read(char* into, std::size_t capacity) override {
    ++reads;
    const std::size_t count = text_.copy(into, std::min(capacity, pieceSize_), next_);
    next_ += count;
    return count;
  }

  int reads = 0;  // the times the reader ran out of what it held and asked for more

 private:
  std::string text_;
  std::size_t pieceSize_;
  std::size_t next_ = 0;
};

// The source and the program's own input buffer over it, which the dialogue's reader takes.
struct PiecewiseInput {
  // `pieceSize` 0: the whole text at the first read.
  explicit PiecewiseInput(std::string text, std::size_t pieceSize = 0)
      : source(text, pieceSize == 0 ? text.size() + 1 : pieceSize) {}

  PiecewiseSource source;
  console::BufferedInput buffer{source};
};

}  // namespace testing_support
