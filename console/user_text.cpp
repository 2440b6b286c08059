#include "console/user_text.h"

#include <algorithm>

namespace console {

namespace {

constexpr unsigned char DEL = 0x7f;

[[nodiscard]] unsigned char byteAt(std::string_view input, std::size_t index) {
  return static_cast<unsigned char>(input[index]);
}

// The continuation bytes a lead byte asks for; 0 for a byte that leads no character.
[[nodiscard]] std::size_t continuationsAfter(unsigned char byte) {
  const Utf8Lead* const lead = utf8LeadOf(byte);
  return lead != nullptr ? lead->continuations : 0;
}

// Where the character starting at `start` ends, counted from the head of the input: after a whole
// UTF-8 character, after the lead byte and the continuation bytes that came before something else
// (malformed), or after one byte. Not whole when the input ends inside the character.
[[nodiscard]] KeyLength characterAt(std::string_view input, std::size_t start) {
  const std::size_t end = start + 1 + continuationsAfter(byteAt(input, start));
  std::size_t next = start + 1;
  while (next < end) {
    if (next == input.size()) return {next, false};
    if (!isContinuationByte(byteAt(input, next))) break;
    ++next;
  }
  return {next, true};
}

// ESC [ and what follows, up to the final byte or the first byte that cannot belong to it.
[[nodiscard]] KeyLength controlSequenceAt(std::string_view input) {
  for (std::size_t next = 2; next < LONGEST_KEY; ++next) {
    if (next == input.size()) return {next, false};
    const unsigned char byte = byteAt(input, next);
    if (byte >= 0x40 && byte <= 0x7e) return {next + 1, true};
    if (byte < 0x20 || byte > 0x3f) return {next, true};
  }
  return {LONGEST_KEY, true};
}

}  // namespace

KeyLength longerKeyLength(std::string_view input) {
  if (input.empty()) return {0, false};
  if (byteAt(input, 0) != ESCAPE_BYTE) return characterAt(input, 0);
  if (input.size() == 1) return {1, false};
  switch (input[1]) {
    case '[':
      return controlSequenceAt(input);
    case 'O':
      return input.size() == 2 ? KeyLength{2, false} : KeyLength{3, true};
    default:
      return characterAt(input, 1);
  }
}

std::size_t characterBoundaryCut(std::string_view text, std::size_t longest) {
  if (text.size() <= longest) return text.size();
  // Only a character that starts in the last three bytes kept can reach past them.
  for (std::size_t start = longest - std::min<std::size_t>(longest, 3); start < longest; ++start) {
    if (characterAt(text, start).bytes > longest) return start;
  }
  return longest;
}

std::string caretNotation(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t next = 0; next < text.size(); ++next) {
    const unsigned char byte = byteAt(text, next);
    if ((byte < 0x20 && byte != '\t') || byte == DEL) {
      shown += '^';
      shown += static_cast<char>(byte ^ 0x40);
    } else if (byte == 0xc2 && next + 1 < text.size() && byteAt(text, next + 1) <= 0x9f &&
               isContinuationByte(byteAt(text, next + 1))) {
      shown += "M-^";
      shown += static_cast<char>((byteAt(text, ++next) - 0x80) ^ 0x40);
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

}  // namespace console

namespace console {

namespace {

struct AnswerShape {
  TerminalAnswer::Kind kind;
  std::string_view intro;  // after ESC [
  std::string_view final;
  bool twoNumbers;  // exactly two numbers; otherwise any number of them
  bool keyShaped;   // some key has this shape too: it is an answer only where one is awaited
};

// clang-format off
constexpr AnswerShape ANSWER_SHAPES[] = {
    {TerminalAnswer::Kind::clusterMode,      "?", "$y", true,  false},
    {TerminalAnswer::Kind::deviceAttributes, "?", "c",  false, false},
    {TerminalAnswer::Kind::cursorPlace,      "",  "R",  true,  true},
};
// clang-format on

[[nodiscard]] bool isAwaited(TerminalAnswer::Kind kind, AwaitedAnswers awaited) {
  switch (kind) {
    case TerminalAnswer::Kind::clusterMode:
      return awaited.clusterMode;
    case TerminalAnswer::Kind::deviceAttributes:
      return awaited.deviceAttributes;
    case TerminalAnswer::Kind::cursorPlace:
      return awaited.cursorPlaces > 0;
  }
  return false;
}

[[nodiscard]] bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The numbers of an answer's parameters ("12;40"): the first two, and how many there are.
struct Numbers {
  unsigned first = 0;
  unsigned second = 0;
  std::size_t count = 0;
};

[[nodiscard]] Numbers numbersOf(std::string_view parameters) {
  // No number a terminal gives comes near this; a longer one is held to it.
  constexpr unsigned LARGEST = 1'000'000;
  Numbers numbers;
  if (parameters.empty()) return numbers;
  unsigned value = 0;
  for (std::size_t next = 0;; ++next) {
    if (next == parameters.size() || parameters[next] == ';') {
      if (numbers.count == 0) numbers.first = value;
      if (numbers.count == 1) numbers.second = value;
      ++numbers.count;
      value = 0;
      if (next == parameters.size()) return numbers;
    } else {
      value = std::min(LARGEST, value * 10 + static_cast<unsigned>(parameters[next] - '0'));
    }
  }
}

[[nodiscard]] AnswerAt shapeAt(std::string_view input, const AnswerShape& shape) {
  std::size_t next = 0;
  const auto expect = [&input, &next](std::string_view bytes) {
    for (const char byte : bytes) {
      if (next == input.size()) return AnswerAt::State::cutShort;
      if (input[next] != byte) return AnswerAt::State::none;
      ++next;
    }
    return AnswerAt::State::whole;
  };
  // An answer cut short has all of the input.
  const auto stopped = [&input](AnswerAt::State state) {
    return AnswerAt{state, state == AnswerAt::State::cutShort ? input.size() : 0, {}};
  };
  if (const auto state = expect("\x1b["); state != AnswerAt::State::whole) return stopped(state);
  if (const auto state = expect(shape.intro); state != AnswerAt::State::whole) return stopped(state);
  const std::size_t parametersStart = next;
  while (next < input.size() && next < LONGEST_ANSWER && (isDigit(input[next]) || input[next] == ';')) ++next;
  if (next == LONGEST_ANSWER) return {};
  const std::string_view parameters = input.substr(parametersStart, next - parametersStart);
  if (const auto state = expect(shape.final); state != AnswerAt::State::whole) return stopped(state);
  const Numbers numbers = numbersOf(parameters);
  if (shape.twoNumbers && numbers.count != 2) return {};
  return {AnswerAt::State::whole, next, {shape.kind, numbers.first, numbers.second}};
}

}  // namespace

AnswerAt answerAt(std::string_view input, AwaitedAnswers awaited) {
  AnswerAt found;
  for (const AnswerShape& shape : ANSWER_SHAPES) {
    const bool isAwaitedNow = isAwaited(shape.kind, awaited);
    if (shape.keyShaped && !isAwaitedNow) continue;
    const AnswerAt at = shapeAt(input, shape);
    if (at.state == AnswerAt::State::whole) return at;
    // Told from a key from its third byte on: ESC alone is the Escape key, ESC [ a key's start too.
    // An awaited answer that some key shares the shape of is held from its ESC [, or a terminal
    // that sends ESC [ on its own would have it read as Alt-[ and the rest typed into the line.
    const std::size_t toldFrom = shape.keyShaped ? 2 : 3;
    if (at.state == AnswerAt::State::cutShort && isAwaitedNow && at.bytes >= toldFrom) found = at;
  }
  return found;
}

AnswersTaken takeAnswers(std::string& input, std::size_t from, AwaitedAnswers awaited) {
  AnswersTaken taken;
  taken.awaited = awaited;
  std::size_t next = from;
  while (next < input.size()) {
    const std::size_t escape = input.find(static_cast<char>(ESCAPE_BYTE), next);
    if (escape == std::string::npos) {
      next = input.size();
      break;
    }
    next = escape;
    const std::string_view rest = std::string_view(input).substr(next);
    const AnswerAt at = answerAt(rest, taken.awaited);
    if (at.state == AnswerAt::State::cutShort) {
      taken.answerCutShort = true;
      break;
    }
    if (at.state == AnswerAt::State::whole) {
      taken.answers.push_back(at.answer);
      switch (at.answer.kind) {
        case TerminalAnswer::Kind::deviceAttributes:
          // Every other answer comes before this one.
          taken.awaited.deviceAttributes = false;
          taken.awaited.clusterMode = false;
          break;
        case TerminalAnswer::Kind::clusterMode:
          taken.awaited.clusterMode = false;
          break;
        case TerminalAnswer::Kind::cursorPlace:
          if (taken.awaited.cursorPlaces > 0) --taken.awaited.cursorPlaces;
          break;
      }
      input.erase(next, at.bytes);
      continue;
    }
    // Escape pressed just before an answer came: its ESC and the answer's would be one key (Alt
    // with Escape), and the rest of the answer typed text. The Escape is a key of its own.
    if (rest.size() > 1 && rest[1] == static_cast<char>(ESCAPE_BYTE) &&
        answerAt(rest.substr(1), taken.awaited).state != AnswerAt::State::none) {
      next += 1;
      continue;
    }
    const KeyLength key = keyLength(rest);
    if (!key.whole) break;
    next += key.bytes;
  }
  taken.scanned = next;
  return taken;
}

}  // namespace console
