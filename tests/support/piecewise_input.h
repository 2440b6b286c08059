#pragma once
// Input that arrives in pieces, as from a pipe or a typist: the stream buffer holds one piece at a
// time and each underflow brings the next, so a reader meets the end of its buffer at every
// position the piece size allows.

#include <algorithm>
#include <cstddef>
#include <streambuf>
#include <string>

namespace testing_support {

class PiecewiseInput final : public std::streambuf {
 public:
  PiecewiseInput(std::string text, std::size_t pieceSize) : text_(std::move(text)), pieceSize_(pieceSize) {
    setg(text_.data(), text_.data(), text_.data());
  }

  int underflows = 0;  // the times the buffer ran empty and the next piece was asked for

 protected:
  int_type underflow() override {
    ++underflows;
    char* const end = text_.data() + text_.size();
    if (egptr() == end) return traits_type::eof();
    setg(egptr(), egptr(), std::min(egptr() + pieceSize_, end));
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string text_;
  std::size_t pieceSize_;
};

}  // namespace testing_support
