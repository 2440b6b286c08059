#include "console/buffered_streams.h"

#include <cstring>

namespace console {

BufferedInput::int_type BufferedInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // Once ended, the input stays ended: a terminal's Ctrl-D is not asked about again.
  if (ended_) return traits_type::eof();
  const std::size_t count = readRaw(buffer_.data(), buffer_.size());
  if (count == 0) {
    ended_ = true;
    return traits_type::eof();
  }
  setg(buffer_.data(), buffer_.data(), buffer_.data() + count);
  return traits_type::to_int_type(*gptr());
}

bool BufferedOutput::endsMidLine() const {
  if (pptr() > pbase()) return pptr()[-1] != '\n';
  return lastWritten_ != '\n' && lastWritten_ != '\0';
}

BufferedOutput::int_type BufferedOutput::overflow(int_type c) {
  if (!writePending()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize BufferedOutput::xsputn(const char* text, std::streamsize count) {
  // Empty text may come with no storage at all (an empty string_view), which memcpy must not see.
  if (count <= 0) return 0;
  if (count > epptr() - pptr()) {
    if (!writePending()) return 0;
    // Only a piece larger than the whole buffer goes out on its own; a short one that merely did
    // not fit starts the next buffer, rather than costing a system call of its own.
    if (count >= epptr() - pptr()) return writeThrough(text, static_cast<std::size_t>(count)) ? count : 0;
  }
  std::memcpy(pptr(), text, static_cast<std::size_t>(count));
  pbump(static_cast<int>(count));
  return count;
}

bool BufferedOutput::writePending() {
  const auto pending = static_cast<std::size_t>(pptr() - pbase());
  if (pending == 0) return true;
  const bool written = writeThrough(pbase(), pending);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return written;
}

bool BufferedOutput::writeThrough(const char* text, std::size_t count) {
  lastWritten_ = text[count - 1];
  return writeRaw(text, count);
}

}  // namespace console
