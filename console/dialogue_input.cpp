#include "console/dialogue_input.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace console {

void DialogueInput::unget([[maybe_unused]] char taken) {
  assert(next_ > 0 && window_[next_ - 1] == taken);
  --next_;
}

int DialogueInput::refill() {
  if (source_.in_avail() <= 0) tiedOutput_.flush();
  if (source_.sgetc() == END) return END;
  const std::size_t kept = std::min(end_, UNGET_LIMIT);
  std::memmove(window_.data(), window_.data() + end_ - kept, kept);
  // At least one character is there now; a stream buffer without a get area may not say so.
  const std::streamsize wanted =
      std::clamp<std::streamsize>(source_.in_avail(), 1, static_cast<std::streamsize>(WINDOW_SIZE));
  const std::streamsize taken = source_.sgetn(window_.data() + kept, wanted);
  next_ = kept;
  end_ = kept + static_cast<std::size_t>(std::max<std::streamsize>(taken, 0));
  return next_ < end_ ? std::char_traits<char>::to_int_type(window_[next_]) : END;
}

int DialogueInput::skipWhitespace() {
  int c = peek();
  while (c != END && isInputSpace(c)) {
    get();
    c = peek();
  }
  return c;
}

std::optional<char> DialogueInput::readNonSpaceChar() {
  if (skipWhitespace() == END) return std::nullopt;
  return std::char_traits<char>::to_char_type(get());
}

bool DialogueInput::readLine(std::string& line, std::size_t longest) {
  line.clear();
  if (peek() == END) return false;
  // The line is taken a window at a time, however long it is; only its first `longest` characters
  // are kept.
  std::size_t length = 0;
  while (next_ < end_ || refill() != END) {
    const char* const start = window_.data() + next_;
    const auto* const lineEnd = static_cast<const char*>(std::memchr(start, '\n', end_ - next_));
    const std::size_t piece = lineEnd != nullptr ? static_cast<std::size_t>(lineEnd - start) : end_ - next_;
    if (line.size() < longest) line.append(start, std::min(piece, longest - line.size()));
    length += piece;
    next_ += piece;
    if (lineEnd != nullptr) {
      ++next_;
      break;
    }
  }
  // A carriage return before the line end is part of the line end; one that was cut off is gone.
  if (length <= longest && !line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void DialogueInput::discardLine() {
  int c = get();
  while (c != END && c != '\n') c = get();
}

}  // namespace console
