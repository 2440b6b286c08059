#include "console/dialogue_input.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "console/user_text.h"

namespace console {

void DialogueInput::unget([[maybe_unused]] char taken) {
  source_.giveBack(1);
  assert(*source_.heldBegin() == taken);
}

bool DialogueInput::readMore() {
  // An input that has ended is not read again: nothing would write what the read was to take along.
  if (source_.ended()) {
    tiedOutput_.flush();
  } else {
    tiedOutput_.flushBeforeRead();
  }
  shownAt_ = tiedOutput_.writtenCount();
  return source_.readMore();
}

void DialogueInput::showLineRest() {
  if (!showsLineRests_ || source_.held() == 0 || tiedOutput_.writtenCount() == shownAt_) return;
  std::string_view rest(source_.heldBegin(), source_.held());
  const std::size_t lineEnd = rest.find('\n');
  if (lineEnd != std::string_view::npos) rest = rest.substr(0, lineEnd);
  if (rest.ends_with('\r')) rest.remove_suffix(1);
  while (!rest.empty() && isInputSpace(rest.front())) rest.remove_prefix(1);
  // Nothing but the line end the earlier question's Enter left: nothing to show.
  if (rest.empty()) return;
  tiedOutput_ << caretNotation(rest);
  if (lineEnd != std::string_view::npos) tiedOutput_ << '\n';
  shownAt_ = tiedOutput_.writtenCount();
}

int DialogueInput::refill() {
  if (!readMore()) return END;
  return std::char_traits<char>::to_int_type(*source_.heldBegin());
}

int DialogueInput::skipWhitespace() {
  showLineRest();
  int c = peek();
  while (c != END && isInputSpace(c)) {
    get();
    c = peek();
  }
  return c;
}

std::optional<std::string_view> DialogueInput::takeKeyReadingOn() {
  KeyLength key = keyLength({source_.heldBegin(), source_.held()});
  while (!key.whole && readMore()) key = keyLength({source_.heldBegin(), source_.held()});
  // At the end of the input: the key is what there is, and nothing at all is no key.
  if (key.bytes == 0) return std::nullopt;
  return take(key.bytes);
}

bool DialogueInput::readLine(std::string& line, std::size_t longest) {
  showLineRest();
  line.clear();
  if (peek() == END) return false;
  // The line is taken a buffer at a time, however long it is. Of a longer line, the few bytes
  // after the first `longest` are kept until the end, to tell whether the cut splits a character.
  // No limit stays no limit: npos plus a few wraps round to a few, and max keeps npos.
  const std::size_t kept = std::max(longest, longest + (LONGEST_UTF8_CHARACTER - 1));
  std::size_t length = 0;
  while (source_.held() > 0 || refill() != END) {
    const char* const start = source_.heldBegin();
    const std::size_t held = source_.held();
    const auto* const lineEnd = static_cast<const char*>(std::memchr(start, '\n', held));
    const std::size_t piece = lineEnd != nullptr ? static_cast<std::size_t>(lineEnd - start) : held;
    if (line.size() < kept) line.append(start, std::min(piece, kept - line.size()));
    length += piece;
    if (lineEnd != nullptr) {
      source_.take(piece + 1);
      break;
    }
    source_.take(piece);
  }
  // A carriage return before the line end is part of the line end; one that was cut off is gone.
  if (length <= kept && !line.empty() && line.back() == '\r') line.pop_back();
  line.resize(characterBoundaryCut(line, longest));
  return true;
}

void DialogueInput::discardLine() {
  int c = get();
  while (c != END && c != '\n') c = get();
}

}  // namespace console
