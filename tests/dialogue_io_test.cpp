// The dialogue's reading and writing underneath the questions: when the output is flushed, and how
// text reaches the output's buffer and fails with it.

#include <array>
#include <ios>
#include <sstream>
#include <streambuf>
#include <string>

#include <gtest/gtest.h>

#include "console/dialogue_input.h"
#include "console/dialogue_output.h"
#include "support/piecewise_input.h"

namespace {

using testing_support::PiecewiseInput;

// An output with a small buffer that keeps what it is given and counts its flushes; from
// `failAfter` bytes on it cannot write any more, as a closed pipe.
class SmallBufferOutput final : public std::streambuf {
 public:
  explicit SmallBufferOutput(std::size_t failAfter = std::string::npos) : failAfter_(failAfter) { reset(); }

  std::string written;
  int flushes = 0;
  int writesAfterFailure = 0;

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) return sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    if (!drain()) return 0;
    return keep(text, static_cast<std::size_t>(count)) ? count : 0;
  }
  int sync() override {
    ++flushes;
    return drain() ? 0 : -1;
  }

 private:
  bool drain() {
    const bool kept = keep(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    reset();
    return kept;
  }
  bool keep(const char* text, std::size_t count) {
    if (count == 0) return true;
    if (failed_) ++writesAfterFailure;
    if (written.size() + count > failAfter_) failed_ = true;
    if (!failed_) written.append(text, count);
    return !failed_;
  }
  void reset() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

  std::array<char, 8> buffer_{};
  std::size_t failAfter_;
  bool failed_ = false;
};

TEST(DialogueOutput, PiecesReachTheBufferInOrderWhateverTheirSize) {
  SmallBufferOutput buffer;
  std::ostream stream(&buffer);
  console::DialogueOutput output(stream);
  output << "abc" << 'd' << ""
         << "a piece longer than the buffer" << '\n'
         << "fits" << std::string("!");
  stream.flush();
  EXPECT_EQ(buffer.written, "abcda piece longer than the buffer\nfits!");
  EXPECT_TRUE(stream.good());
}

TEST(DialogueOutput, AFailedWriteIsTheStreamsAndEndsTheWriting) {
  for (const bool throws : {false, true}) {
    SmallBufferOutput buffer(10);
    std::ostream stream(&buffer);
    if (throws) stream.exceptions(std::ios::badbit);
    console::DialogueOutput output(stream);
    bool thrown = false;
    try {
      output << "12345678"
             << "9abcdefgh" << 'x' << "more";
    } catch (const std::ios_base::failure&) {
      thrown = true;
    }
    EXPECT_EQ(thrown, throws);
    EXPECT_TRUE(stream.bad());
    output << "after" << 'y';
    EXPECT_EQ(buffer.writesAfterFailure, 0);
    EXPECT_EQ(buffer.written, "12345678");
  }
}

TEST(DialogueInput, FlushesOnlyWhenAReadWouldWait) {
  // An answer already in the input needs no flush before it is read; a read that must wait for the
  // next piece of input, or meets the end of it, flushes first.
  struct Case {
    std::string typed;
    std::size_t pieceSize;
    int flushes;
  };
  const Case cases[] = {
      {"1\n2\n3\n", 6, 2},     // the first piece, then the end
      {"1\n2\n3\n", 2, 4},     // every answer, then the end
      {"1\n2\n3\n4\n", 6, 3},  // the first three, the fourth, the end
  };
  for (const Case& c : cases) {
    PiecewiseInput source(c.typed, c.pieceSize);
    SmallBufferOutput buffer;
    std::ostream stream(&buffer);
    console::DialogueInput input(source, stream);
    std::string line;
    while (input.readLine(line)) {
    }
    EXPECT_EQ(buffer.flushes, c.flushes) << c.typed << " in pieces of " << c.pieceSize;
  }
}

}  // namespace
