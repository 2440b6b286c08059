#include "console/dialogue_input.h"

#include <cassert>

namespace console {

void DialogueInput::unget(char taken) {
  assert(pushedBackCount_ < pushedBack_.size());
  pushedBack_[pushedBackCount_++] = taken;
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
