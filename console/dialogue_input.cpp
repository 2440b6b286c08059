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

bool DialogueInput::readLine(std::string& line) {
  line.clear();
  int c = get();
  if (c == END) return false;
  while (c != END && c != '\n') {
    line.push_back(std::char_traits<char>::to_char_type(c));
    c = get();
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void DialogueInput::discardLine() {
  int c = get();
  while (c != END && c != '\n') c = get();
}

}  // namespace console
