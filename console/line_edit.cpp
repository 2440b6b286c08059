#include "console/line_edit.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <utility>

#include "console/user_text.h"

namespace console {

enum class EditAction : std::uint8_t {
  insert,
  ignore,
  enter,
  endOfInput,
  literalNext,
  eraseBefore,
  eraseUnder,
  eraseToEnd,
  eraseLine,
  eraseWord,
  left,
  right,
  wordLeft,
  wordRight,
  home,
  end,
  previous,
  next,
};

namespace {

using Action = EditAction;

// The escape sequences of the editing keys, as xterm, VTE and tmux send them, in the keypad's mode
// (ESC O), and as the Linux console and rxvt send Home and End.
// clang-format off
constexpr std::array<std::pair<std::string_view, Action>, 21> EDITING_KEYS{{
    {"\x1b[D", Action::left},           {"\x1bOD", Action::left},
    {"\x1b[C", Action::right},          {"\x1bOC", Action::right},
    {"\x1b[1;5D", Action::wordLeft},    {"\x1b" "b", Action::wordLeft},
    {"\x1b[1;5C", Action::wordRight},   {"\x1b" "f", Action::wordRight},
    {"\x1b[H", Action::home},           {"\x1bOH", Action::home},
    {"\x1b[1~", Action::home},          {"\x1b[7~", Action::home},
    {"\x1b[F", Action::end},            {"\x1bOF", Action::end},
    {"\x1b[4~", Action::end},           {"\x1b[8~", Action::end},
    {"\x1b[3~", Action::eraseUnder},
    {"\x1b[A", Action::previous},       {"\x1bOA", Action::previous},
    {"\x1b[B", Action::next},           {"\x1bOB", Action::next},
}};
// clang-format on

// readline's Emacs keys, beside the keys the user sets.
constexpr Action controlKeyAction(unsigned char byte) {
  switch (byte) {
    case '\r':
    case '\n':
      return Action::enter;
    case 0x01:  // Ctrl-A
      return Action::home;
    case 0x02:  // Ctrl-B
      return Action::left;
    case 0x05:  // Ctrl-E
      return Action::end;
    case 0x06:  // Ctrl-F
      return Action::right;
    case 0x0b:  // Ctrl-K
      return Action::eraseToEnd;
    case 0x0e:  // Ctrl-N
      return Action::next;
    case 0x10:  // Ctrl-P
      return Action::previous;
    case ESCAPE_BYTE:  // the Escape key alone
      return Action::ignore;
    default:
      return byte < 0x80 ? Action::insert : Action::ignore;
  }
}

// The code point at the head of `text` and its length, or nothing where the bytes are not one whole
// UTF-8 character (cut short, overlong, a surrogate, beyond U+10FFFF).
struct CodePoint {
  utf8proc_int32_t value = 0;
  std::size_t length = 0;
};

std::optional<CodePoint> codePointAt(std::string_view text) {
  utf8proc_int32_t value = 0;
  const utf8proc_ssize_t length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                                   static_cast<utf8proc_ssize_t>(text.size()), &value);
  if (length <= 0) return std::nullopt;
  return CodePoint{value, static_cast<std::size_t>(length)};
}

bool isWholeCharacter(std::string_view key) {
  const auto codePoint = codePointAt(key);
  return codePoint && codePoint->length == key.size();
}

bool isRegionalIndicator(std::string_view text) {
  const auto codePoint = codePointAt(text);
  return codePoint && codePoint->value >= 0x1f1e6 && codePoint->value <= 0x1f1ff;
}

// Where the clusters of `text` end, as offsets from `base`. The line holds UTF-8 alone, but a byte
// that were not would be a character of its own.
void appendClusterEnds(std::string_view text, std::uint32_t base, std::vector<std::uint32_t>& ends) {
  utf8proc_int32_t state = 0;
  utf8proc_int32_t previous = -1;
  std::size_t next = 0;
  while (next < text.size()) {
    const auto codePoint = codePointAt(text.substr(next));
    const utf8proc_int32_t value = codePoint ? codePoint->value : 0xfffd;
    if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, value, &state)) {
      ends.push_back(base + static_cast<std::uint32_t>(next));
    }
    previous = value;
    next += codePoint ? codePoint->length : 1;
  }
  if (!text.empty()) ends.push_back(base + static_cast<std::uint32_t>(text.size()));
}

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xc0) == 0x80; }

}  // namespace

std::vector<std::uint32_t> clusterEnds(std::string_view text) {
  std::vector<std::uint32_t> ends;
  appendClusterEnds(text, 0, ends);
  return ends;
}

EditAction LineEdit::actionOf(std::string_view key) const {
  if (key.size() == 1) {
    const auto byte = static_cast<unsigned char>(key.front());
    // The user's keys first: they may be any byte, and take the place of the defaults.
    if (byte != 0) {
      if (byte == keys_.erase) return Action::eraseBefore;
      if (byte == keys_.kill) return Action::eraseLine;
      if (byte == keys_.wordErase) return Action::eraseWord;
      if (byte == keys_.endOfInput) return Action::endOfInput;
      if (byte == keys_.literalNext) return Action::literalNext;
    }
    return controlKeyAction(byte);
  }
  if (static_cast<unsigned char>(key.front()) == ESCAPE_BYTE) {
    const auto* const found =
        std::find_if(EDITING_KEYS.begin(), EDITING_KEYS.end(), [key](const auto& entry) { return entry.first == key; });
    return found != EDITING_KEYS.end() ? found->second : Action::ignore;
  }
  return isWholeCharacter(key) ? Action::insert : Action::ignore;
}

Typed LineEdit::type(std::string_view bytes, bool complete) {
  std::size_t next = 0;
  // The next key of the bytes, or nothing where it is cut short and its rest may still come.
  const auto keyAt = [&](std::size_t start) -> std::optional<std::string_view> {
    const KeyLength key = keyLength(bytes.substr(start));
    if (!key.whole && !complete) return std::nullopt;
    return bytes.substr(start, key.bytes);
  };
  while (next < bytes.size()) {
    const auto key = keyAt(next);
    if (!key) break;
    if (literalNext_) {
      literalNext_ = false;
      // Whatever the key is, it enters the line: a control character, or an escape sequence as
      // its bytes. Only what is not UTF-8 cannot.
      if (key->size() == 1 ? static_cast<unsigned char>(key->front()) < 0x80
                           : key->front() == '\x1b' || isWholeCharacter(*key)) {
        insert(*key);
      }
      next += key->size();
      continue;
    }
    const Action action = actionOf(*key);
    if (action == Action::insert) {
      // A run of keys that enter the line (a paste) goes in at once: the line is split anew once.
      std::size_t runEnd = next + key->size();
      while (runEnd < bytes.size()) {
        const auto following = keyAt(runEnd);
        if (!following || actionOf(*following) != Action::insert) break;
        runEnd += following->size();
      }
      insert(bytes.substr(next, runEnd - next));
      next = runEnd;
      continue;
    }
    next += key->size();
    if (auto handedOver = act(action)) return {next, std::move(handedOver)};
  }
  return {next, std::nullopt};
}

std::optional<HandedOver> LineEdit::act(EditAction action) {
  const std::size_t count = clusterCount();
  switch (action) {
    case Action::enter:
      return finishLine(true);
    case Action::endOfInput:
      if (text_.empty()) {
        browsing_.reset();
        return HandedOver{{}, false, true};
      }
      return finishLine(false);
    case Action::literalNext:
      literalNext_ = true;
      break;
    case Action::eraseBefore:
      if (cursor_ > 0) replace(cursor_ - 1, cursor_, {});
      break;
    case Action::eraseUnder:
      if (cursor_ < count) replace(cursor_, cursor_ + 1, {});
      break;
    case Action::eraseToEnd:
      replace(cursor_, count, {});
      break;
    case Action::eraseLine:
      replace(0, count, {});
      break;
    case Action::eraseWord:
      replace(wordStartBefore(cursor_), cursor_, {});
      break;
    case Action::left:
      cursor_ = cursor_ > 0 ? cursor_ - 1 : 0;
      break;
    case Action::right:
      cursor_ = std::min(cursor_ + 1, count);
      break;
    case Action::wordLeft:
      cursor_ = wordStartBefore(cursor_);
      break;
    case Action::wordRight:
      cursor_ = wordEndAfter(cursor_);
      break;
    case Action::home:
      cursor_ = 0;
      break;
    case Action::end:
      cursor_ = count;
      break;
    case Action::previous:
      browse(-1);
      break;
    case Action::next:
      browse(1);
      break;
    case Action::insert:
    case Action::ignore:
      break;
  }
  return std::nullopt;
}

void LineEdit::insert(std::string_view characters) {
  std::size_t length = std::min(characters.size(), LONGEST_LINE - text_.size());
  if (length < characters.size()) {
    while (length > 0 && isContinuationByte(characters[length])) --length;
  }
  if (length > 0) replace(cursor_, cursor_, characters.substr(0, length));
}

// Replaces clusters [from, to) with `text` and puts the cursor after it. The neighbours are split
// anew with it: a combining mark joins the character before it, and two halves of a flag become one;
// a run of flags after it pairs its halves anew from its start.
void LineEdit::replace(std::size_t from, std::size_t to, std::string_view text) {
  if (from == to && text.empty()) return;
  const std::size_t count = clusterCount();
  const std::size_t left = from > 0 ? from - 1 : 0;
  std::size_t right = std::min(to + 1, count);
  while (right < count && isRegionalIndicator(cluster(right))) ++right;

  const std::size_t leftStart = clusterStart(left);
  const std::size_t rightStart = clusterStart(right);
  std::string region;
  region.reserve(rightStart - leftStart + text.size());
  region.append(text_, leftStart, clusterStart(from) - leftStart).append(text);
  const std::size_t textEnd = leftStart + region.size();
  region.append(text_, clusterStart(to), rightStart - clusterStart(to));

  std::vector<std::uint32_t> regionEnds;
  appendClusterEnds(region, static_cast<std::uint32_t>(leftStart), regionEnds);
  const auto shift = static_cast<std::int64_t>(region.size()) - static_cast<std::int64_t>(rightStart - leftStart);
  for (std::size_t index = right; index < count; ++index) {
    ends_[index] = static_cast<std::uint32_t>(static_cast<std::int64_t>(ends_[index]) + shift);
  }
  text_.replace(leftStart, rightStart - leftStart, region);
  const auto first = ends_.begin() + static_cast<std::ptrdiff_t>(left);
  ends_.insert(ends_.erase(first, ends_.begin() + static_cast<std::ptrdiff_t>(right)), regionEnds.begin(),
               regionEnds.end());

  // After the cluster that holds the end of the new text: the clusters that start before it.
  std::size_t after = 0;
  while (after < regionEnds.size() && (after == 0 ? leftStart : regionEnds[after - 1]) < textEnd) ++after;
  cursor_ = left + after;
  changedFrom_ = std::min(changedFrom_, left);
}

// Up and Down, as readline's history: the line being typed is kept while earlier lines are shown, and
// so are the edits made to them, until a line is handed over.
void LineEdit::browse(int step) {
  const std::size_t current = browsing_ ? browsing_->position : history_.size();
  if ((step < 0 && current == 0) || (step > 0 && current == history_.size())) return;
  const std::size_t position = step < 0 ? current - 1 : current + 1;
  if (!browsing_) browsing_ = Browsing{history_.size(), std::vector<std::optional<std::string>>(history_.size() + 1)};
  browsing_->edits[browsing_->position] = text_;
  browsing_->position = position;
  const std::string shown = browsing_->edits[position].value_or(history_[position]);
  setLine(shown);
}

HandedOver LineEdit::finishLine(bool lineEnd) {
  HandedOver line{std::move(text_), lineEnd, false};
  if (lineEnd && !line.text.empty() && (history_.empty() || history_.back() != line.text)) {
    if (history_.size() == REMEMBERED_LINES) history_.erase(history_.begin());
    history_.push_back(line.text);
  }
  browsing_.reset();
  text_.clear();
  ends_.clear();
  cursor_ = 0;
  changedFrom_ = NOTHING_CHANGED;
  return line;
}

bool LineEdit::isWordCluster(std::size_t index) const {
  const std::string_view characters = cluster(index);
  if (characters.front() == '_') return true;
  const auto codePoint = codePointAt(characters);
  if (!codePoint) return false;
  switch (utf8proc_category(codePoint->value)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

// Linux's word erase: back over what is not a word up to a word, then over the word. Moving back by a
// word stops at the same place.
std::size_t LineEdit::wordStartBefore(std::size_t index) const {
  bool seenWord = false;
  while (index > 0) {
    if (isWordCluster(index - 1)) {
      seenWord = true;
    } else if (seenWord) {
      break;
    }
    --index;
  }
  return index;
}

std::size_t LineEdit::wordEndAfter(std::size_t index) const {
  while (index < clusterCount() && !isWordCluster(index)) ++index;
  while (index < clusterCount() && isWordCluster(index)) ++index;
  return index;
}

}  // namespace console
