#include "console/buffered_streams.h"

#include <algorithm>
#include <cassert>

namespace console {

bool BufferedInput::readMore() {
  if (ended_) return false;
  // The characters that may still be given back, and those held, move to the front; the rest of the
  // buffer takes what the source gives.
  const std::size_t kept = std::min(next_, GIVE_BACK_LIMIT);
  const std::size_t from = next_ - kept;
  std::memmove(buffer_.data(), buffer_.data() + from, end_ - from);
  next_ = kept;
  end_ -= from;
  assert(end_ < buffer_.size());
  const std::size_t count = source_.read(buffer_.data() + end_, buffer_.size() - end_);
  if (count == 0) {
    ended_ = true;
    return false;
  }
  end_ += count;
  return true;
}

void BufferedOutput::appendSlowly(std::string_view text) {
  makeRoom();
  // Only a piece larger than the whole buffer goes out on its own; a short one that merely did not
  // fit starts the next buffer, rather than costing a write of its own.
  if (text.size() >= buffer_.size()) {
    handOver(text.data(), text.size(), false);
    return;
  }
  std::memcpy(buffer_.data(), text.data(), text.size());
  used_ = text.size();
}

void BufferedOutput::makeRoom(bool beforeRead) {
  const std::size_t pending = used_;
  used_ = 0;
  handOver(buffer_.data(), pending, beforeRead);
}

void BufferedOutput::flush() { makeRoom(); }

void BufferedOutput::flushBeforeRead() { makeRoom(true); }

void BufferedOutput::handOver(const char* text, std::size_t count, bool beforeRead) {
  if (count == 0) return;
  handedOverCount_ += count;
  if (!failed_) {
    lastHandedOver_ = text[count - 1];
    failed_ = !(beforeRead ? sink_.writeBeforeRead(text, count) : sink_.write(text, count));
  }
  if (failed_ && !ignoreFailures_) throw OutputFailed();
}

bool BufferedOutput::endsMidLine() const {
  const char last = used_ > 0 ? buffer_[used_ - 1] : lastHandedOver_;
  return last != '\n' && last != '\0';
}

}  // namespace console
