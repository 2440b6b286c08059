#pragma once
// Writing the dialogue's text.
//
// A calculation writes some thirty short pieces (box lines, labels, numbers, line ends). Each is
// appended straight to the output stream buffer's put area, without the work std::ostream does
// around every piece (a sentry, the field width, the locale, a virtual call), none of which plain
// text needs; only a piece that does not fit goes to the buffer to make room. Failures are still the
// stream's: a piece its buffer cannot take sets the stream's badbit, which throws where the stream
// asks for that (the program's real output), and after a failure nothing more is written.

#include <cstddef>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <string_view>

namespace console {

class DialogueOutput {
 public:
  // Implicit, so that any output stream can stand where the dialogue writes.
  DialogueOutput(std::ostream& stream) : stream_(stream), buffer_(*stream.rdbuf()) {}

  DialogueOutput& operator<<(std::string_view text) {
    write(text.data(), text.size());
    return *this;
  }
  DialogueOutput& operator<<(char c) {
    using Traits = std::streambuf::traits_type;
    if (stream_.good() && Traits::eq_int_type(buffer_.sputc(c), Traits::eof())) stream_.setstate(std::ios::badbit);
    return *this;
  }
  // Numbers are written as text (calculator::NumberText): a number must not pass for a character.
  DialogueOutput& operator<<(int) = delete;

 private:
  // std::streambuf shows its put area only to the classes derived from it; one of them may hand out
  // member pointers to those functions, which then reach the put area of any stream buffer.
  struct PutArea : std::streambuf {
    static constexpr auto NEXT = &PutArea::pptr;
    static constexpr auto END = &PutArea::epptr;
    static constexpr auto ADVANCE = &PutArea::pbump;
  };

  void write(const char* text, std::size_t count) {
    if (!stream_.good()) return;
    char* const next = (buffer_.*PutArea::NEXT)();
    if (count <= static_cast<std::size_t>((buffer_.*PutArea::END)() - next)) {
      if (count > 0) std::memcpy(next, text, count);
      (buffer_.*PutArea::ADVANCE)(static_cast<int>(count));
      return;
    }
    const auto length = static_cast<std::streamsize>(count);
    if (buffer_.sputn(text, length) != length) stream_.setstate(std::ios::badbit);
  }

  std::ostream& stream_;
  std::streambuf& buffer_;
};

}  // namespace console
