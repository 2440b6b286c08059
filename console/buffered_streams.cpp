#include "console/buffered_streams.h"

namespace console {

BufferedInput::int_type BufferedInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // Once ended, the input stays ended: a terminal's Ctrl-D is not asked about again.
  if (ended_) return traits_type::eof();
  const std::size_t count = source_.read(buffer_.data(), buffer_.size());
  if (count == 0) {
    ended_ = true;
    return traits_type::eof();
  }
  setg(buffer_.data(), buffer_.data(), buffer_.data() + count);
  return traits_type::to_int_type(*gptr());
}

void BufferedOutput::appendSlowly(std::string_view text) {
  makeRoom();
  // Only a piece larger than the whole buffer goes out on its own; a short one that merely did not
  // fit starts the next buffer, rather than costing a write of its own.
  if (text.size() >= buffer_.size()) {
    handOver(text.data(), text.size());
    return;
  }
  std::memcpy(buffer_.data(), text.data(), text.size());
  used_ = text.size();
}

void BufferedOutput::makeRoom() {
  const std::size_t pending = used_;
  used_ = 0;
  handOver(buffer_.data(), pending);
}

void BufferedOutput::flush() { makeRoom(); }

void BufferedOutput::handOver(const char* text, std::size_t count) {
  if (count == 0) return;
  if (!failed_) {
    lastHandedOver_ = text[count - 1];
    failed_ = !sink_.write(text, count);
  }
  if (failed_ && !ignoreFailures_) throw OutputFailed();
}

bool BufferedOutput::endsMidLine() const {
  const char last = used_ > 0 ? buffer_[used_ - 1] : lastHandedOver_;
  return last != '\n' && last != '\0';
}

}  // namespace console
