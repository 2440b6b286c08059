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

// One-byte keys that no setting changes: Enter, readline's Emacs keys, and the Escape key alone. The
// user's keys come before them.
// clang-format off
constexpr std::array<std::pair<unsigned char, Action>, 10> FIXED_CONTROL_KEYS{{
    {'\r', Action::enter},      {'\n', Action::enter},
    {0x01, Action::home},        {0x02, Action::left},        // Ctrl-A, Ctrl-B
    {0x05, Action::end},         {0x06, Action::right},       // Ctrl-E, Ctrl-F
    {0x0b, Action::eraseToEnd},                               // Ctrl-K
    {0x0e, Action::next},        {0x10, Action::previous},    // Ctrl-N, Ctrl-P
    {ESCAPE_BYTE, Action::ignore},
}};
// clang-format on

constexpr Action controlKeyAction(unsigned char byte) {
  for (const auto& [key, action] : FIXED_CONTROL_KEYS) {
    if (key == byte) return action;
  }
  return byte < 0x80 ? Action::insert : Action::ignore;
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

// Whether the bytes are well-formed UTF-8 throughout.
bool isWellFormed(std::string_view bytes) {
  for (std::size_t next = 0; next < bytes.size();) {
    const auto codePoint = codePointAt(bytes.substr(next));
    if (!codePoint) return false;
    next += codePoint->length;
  }
  return true;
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
    // The user's keys first: they may be any byte, and take the place of the defaults. Where two
    // are set to one byte, the first wins, in the order Linux's terminal checks them.
    if (byte != 0) {
      if (byte == keys_.erase) return Action::eraseBefore;
      if (byte == keys_.wordErase) return Action::eraseWord;
      if (byte == keys_.kill) return Action::eraseLine;
      if (byte == keys_.literalNext) return Action::literalNext;
      if (byte == keys_.endOfInput) return Action::endOfInput;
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
      if (isWellFormed(*key)) insert(*key);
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
  // Characters typed after one that joined the character after the cursor go where it went (see
  // replace); any key but a dropped one and Ctrl-V ends that.
  if (action != Action::literalNext && action != Action::ignore) insertionPoint_.reset();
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

// Typed characters (well-formed UTF-8) at the cursor, or where the last ones went when they joined
// the character after them (see replace). Those that would take the line past LONGEST_LINE bytes are
// dropped, each as a key of its own would be: after one too long for what room is left, a shorter
// one may still fit.
void LineEdit::insert(std::string_view characters) {
  std::size_t room = LONGEST_LINE - text_.size();
  std::size_t length = std::min(characters.size(), room);
  if (length < characters.size()) {
    while (length > 0 && isContinuationByte(characters[length])) --length;
  }
  std::string text(characters.substr(0, length));
  room -= length;
  for (std::size_t next = length; next < characters.size() && room > 0;) {
    const std::size_t key = keyLength(characters.substr(next)).bytes;
    if (key <= room) {
      text.append(characters.substr(next, key));
      room -= key;
    }
    next += key;
  }
  if (text.empty()) return;
  if (!insertionPoint_) {
    replace(cursor_, cursor_, text);
    return;
  }
  const std::size_t point = *insertionPoint_;
  const std::string_view joined = cluster(cursor_ - 1);
  std::string spliced(joined.substr(0, point));
  spliced.append(text).append(joined.substr(point));
  replace(cursor_ - 1, cursor_, spliced, point + text.size());
}

// Replaces clusters [from, to) with `text` and puts the cursor after the cluster that holds the
// place `endAt` bytes into `text` (its end, unless said). The neighbours are split anew with it (a
// combining mark joins the character before it, two halves of a flag become one): the cluster
// before `from`, as no break depends on more than that, and those after, until a break falls where
// one fell before; from there on the line splits as it did (a regional indicator typed before flags
// pairs all the flags after it anew).
//
// Where that place falls inside a cluster (a joiner or half a flag typed before the picture it then
// joins), the cursor stands after the cluster and the place is kept (insertionPoint_): the next
// characters typed go there, so that keys typed one at a time make the line that a paste of them
// makes.
void LineEdit::replace(std::size_t from, std::size_t to, std::string_view text, std::size_t endAt) {
  const std::size_t count = clusterCount();
  const std::size_t left = from > 0 ? from - 1 : 0;
  const std::size_t leftStart = clusterStart(left);
  std::string head(std::string_view(text_).substr(leftStart, clusterStart(from) - leftStart));
  const std::size_t place = head.size() + endAt;
  head.append(text);

  // Split the head and more and more of the clusters after it, until the split meets the old one.
  std::size_t right = std::min(to + 1, count);
  std::string region;
  std::vector<std::uint32_t> regionEnds;
  for (;;) {
    region.assign(head).append(
        std::string_view(text_).substr(clusterStart(to), clusterStart(right) - clusterStart(to)));
    regionEnds.clear();
    appendClusterEnds(region, 0, regionEnds);
    if (right == count) break;
    // The first break of the new split that is also a break between the old clusters after the
    // head, short of their end (where the text split ends, and so does its last cluster).
    std::optional<std::size_t> meeting;
    std::size_t newClusters = 0;
    std::size_t newOffset = 0;
    std::size_t oldOffset = head.size();
    for (std::size_t oldClusters = 0; to + oldClusters < right; ++oldClusters) {
      while (newOffset < oldOffset) newOffset = regionEnds[newClusters++];
      if (newOffset == oldOffset) {
        meeting = oldClusters;
        break;
      }
      oldOffset += ends_[to + oldClusters] - clusterStart(to + oldClusters);
    }
    if (meeting) {
      regionEnds.resize(newClusters);
      region.resize(oldOffset);
      right = to + *meeting;
      break;
    }
    right = std::min(to + 2 * (right - to), count);
  }

  // The cursor after the cluster that holds the place; where the place is inside it, kept there.
  std::size_t after = 0;
  std::size_t reached = 0;
  while (after < regionEnds.size() && reached < place) reached = regionEnds[after++];
  insertionPoint_.reset();
  if (reached > place) insertionPoint_ = place - (after > 1 ? regionEnds[after - 2] : 0);

  const std::size_t rightStart = clusterStart(right);
  const auto shift = static_cast<std::int64_t>(region.size()) - static_cast<std::int64_t>(rightStart - leftStart);
  for (std::size_t index = right; index < count; ++index) {
    ends_[index] = static_cast<std::uint32_t>(static_cast<std::int64_t>(ends_[index]) + shift);
  }
  text_.replace(leftStart, rightStart - leftStart, region);
  for (std::uint32_t& end : regionEnds) end += static_cast<std::uint32_t>(leftStart);
  const auto first = ends_.begin() + static_cast<std::ptrdiff_t>(left);
  ends_.insert(ends_.erase(first, ends_.begin() + static_cast<std::ptrdiff_t>(right)), regionEnds.begin(),
               regionEnds.end());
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
  // The line being typed is always among the edits; an earlier line is there once edited.
  const std::optional<std::string>& edited = browsing_->edits[position];
  const std::string shown = edited ? *edited : earlierLine(position);
  setLine(shown);
}

HandedOver LineEdit::finishLine(bool lineEnd) {
  HandedOver line{std::move(text_), lineEnd, false};
  if (lineEnd && !line.text.empty() && (history_.empty() || earlierLine(history_.size() - 1) != line.text)) {
    if (history_.size() < REMEMBERED_LINES) {
      history_.push_back(line.text);
    } else {
      history_[oldestLine_] = line.text;
      oldestLine_ = (oldestLine_ + 1) % REMEMBERED_LINES;
    }
  }
  browsing_.reset();
  insertionPoint_.reset();
  text_.clear();
  ends_.clear();
  cursor_ = 0;
  changedFrom_ = NOTHING_CHANGED;
  return line;
}

const std::string& LineEdit::earlierLine(std::size_t position) const {
  return history_[(oldestLine_ + position) % history_.size()];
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
