#include "console/line_edit.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <utility>

#include "console/editing_keys.h"
#include "console/unicode_text.h"
#include "console/user_text.h"

namespace console {

// Every action, by the name the table of keys (tests/cases/editing_keys.txt) gives it.
// clang-format off
#define CALCULATOR_EDIT_ACTIONS(ACTION)                                                                 \
  ACTION(insert) ACTION(drop) ACTION(enter) ACTION(eof) ACTION(lnext)                                   \
  ACTION(erase) ACTION(eraseUnder) ACTION(killToEnd) ACTION(kill) ACTION(werase)                        \
  ACTION(killWordBefore) ACTION(killWordAfter) ACTION(yank) ACTION(yankPop) ACTION(undo) ACTION(revert) \
  ACTION(transposeCharacters) ACTION(transposeWords)                                                    \
  ACTION(upcaseWord) ACTION(downcaseWord) ACTION(capitalizeWord)                                        \
  ACTION(left) ACTION(right) ACTION(wordLeft) ACTION(wordRight) ACTION(home) ACTION(end)                \
  ACTION(previous) ACTION(next) ACTION(firstLine) ACTION(lastLine)                                      \
  ACTION(searchBack) ACTION(searchForward) ACTION(prefixX) ACTION(clearScreen)
// clang-format on

enum class EditAction : std::uint8_t {
#define CALCULATOR_EDIT_ACTION_ENUMERATOR(name) name,
  CALCULATOR_EDIT_ACTIONS(CALCULATOR_EDIT_ACTION_ENUMERATOR)
#undef CALCULATOR_EDIT_ACTION_ENUMERATOR
};

namespace {

using Action = EditAction;

constexpr std::pair<std::string_view, Action> ACTION_NAMES[] = {
#define CALCULATOR_EDIT_ACTION_NAMED(name) {#name, Action::name},
    CALCULATOR_EDIT_ACTIONS(CALCULATOR_EDIT_ACTION_NAMED)
#undef CALCULATOR_EDIT_ACTION_NAMED
};

constexpr Action actionNamed(std::string_view name) {
  for (const auto& [named, action] : ACTION_NAMES) {
    if (named == name) return action;
  }
  throw "an action of the table of editing keys that the editor does not have";
}

// The rows of one kind of the table of editing keys, with their actions.
template <std::size_t ROWS>
consteval std::array<std::pair<editing_keys::KeyBytes, Action>, ROWS> keysOfKind(std::string_view kind) {
  std::array<std::pair<editing_keys::KeyBytes, Action>, ROWS> keys{};
  std::size_t next = 0;
  editing_keys::forEachRow([&](const editing_keys::Row& row) {
    if (row.kind == kind) keys[next++] = {editing_keys::decode(row.key), actionNamed(row.value)};
  });
  return keys;
}

// The escape sequences of the editing keys, and readline's Alt keys.
constexpr auto EDITING_KEYS = keysOfKind<editing_keys::rowsOf("sequence")>("sequence");

// One-byte keys that no setting changes: Enter, readline's Emacs keys, and the Escape key alone. The
// user's keys come before them; any other control character does nothing.
constexpr auto FIXED_CONTROL_KEYS = keysOfKind<editing_keys::rowsOf("control")>("control");

// Readline keeps ten kills, and makes one change of up to twenty characters typed in a row.
constexpr std::size_t KEPT_KILLS = 10;
constexpr unsigned char CTRL_D = 0x04;
constexpr std::uint32_t CHARACTERS_A_CHANGE = 20;

// The markers a terminal puts around what is pasted, once asked to (mode 2004).
constexpr std::string_view PASTE_START = "\x1b[200~";
constexpr std::string_view PASTE_END = "\x1b[201~";

bool isLineEnd(std::string_view key) { return key == "\r" || key == "\n"; }

// The one-byte keys by their byte, looked up once a key: a paste asks for each of its characters.
constexpr std::array<Action, 256> ONE_BYTE_KEYS = [] {
  std::array<Action, 256> actions{};
  for (std::size_t byte = 0; byte < actions.size(); ++byte) {
    actions[byte] = byte >= 0x20 && byte < 0x80 ? Action::insert : Action::drop;
  }
  for (const auto& [key, action] : FIXED_CONTROL_KEYS) {
    if (key.length != 1) throw "a control key of the table of editing keys is not one byte";
    actions[static_cast<unsigned char>(key.bytes[0])] = action;
  }
  return actions;
}();

constexpr Action controlKeyAction(unsigned char byte) { return ONE_BYTE_KEYS[byte]; }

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

}  // namespace

EditAction LineEdit::actionOf(std::string_view key) const {
  if (key.size() == 1) {
    const auto byte = static_cast<unsigned char>(key.front());
    // The user's keys first: they may be any byte, and come before readline's own. As readline
    // binds them: eof is the end of the input on an empty line only, and otherwise the key's other
    // meaning; where two others are set to one byte, werase wins, then lnext, kill and erase. With
    // no eof key, Ctrl-D is readline's.
    const unsigned char eof = keys_.eof != 0 ? keys_.eof : CTRL_D;
    if (byte == eof && text_.empty()) return Action::eof;
    if (byte != 0) {
      if (byte == keys_.werase) return Action::werase;
      if (byte == keys_.lnext) return Action::lnext;
      if (byte == keys_.kill) return Action::kill;
      if (byte == keys_.erase) return Action::erase;
    }
    return controlKeyAction(byte);
  }
  if (static_cast<unsigned char>(key.front()) == ESCAPE_BYTE) {
    const auto* const found = std::find_if(EDITING_KEYS.begin(), EDITING_KEYS.end(),
                                           [key](const auto& entry) { return entry.first.view() == key; });
    return found != EDITING_KEYS.end() ? found->second : Action::drop;
  }
  return isWholeCharacter(key) ? Action::insert : Action::drop;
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
    if (pasting_) {
      next = takePasted(bytes, next, complete);
      // A paste while searching adds to the text searched for, its line ends too, and is looked
      // for once whole, as readline does.
      if (search_ && !pasting_) runSearch();
      if (!pasting_) continue;
      if (search_ && next < bytes.size() && isLineEnd(bytes.substr(next, 1))) {
        addToSearch(bytes.substr(next++, 1));
        continue;
      }
      // Stopped at a line end, which hands the line over as Enter does, or at the end of the bytes.
      if (next >= bytes.size() || !isLineEnd(bytes.substr(next, 1))) break;
      // A paste's last line end takes the end marker after it along: what reads next (a key wait)
      // must not take the marker for a key, nor the next line be read as pasted.
      std::size_t after = next + 1;
      if (bytes.substr(after).starts_with(PASTE_END)) {
        after += PASTE_END.size();
        pasting_ = false;
      }
      return {after, handOver(true)};
    }
    const auto key = keyAt(next);
    if (!key) break;
    if (*key == PASTE_START) {
      // A paste is text whatever came before it: a Ctrl-V or Ctrl-X waits for a key, not for it.
      pasting_ = true;
      literalNext_ = prefixX_ = lastWasKill_ = lastWasYank_ = false;
      next += key->size();
      continue;
    }
    if (search_) {
      if (takeSearchKey(*key)) {
        next += key->size();
        continue;
      }
      // Any other key takes the line found, and then acts on it.
      endSearch(true);
    }
    if (literalNext_) {
      literalNext_ = false;
      lastWasKill_ = lastWasYank_ = false;
      // Whatever the key is, it enters the line: a control character, or an escape sequence as
      // its bytes. Only what is not UTF-8 cannot.
      if (isWellFormed(*key)) insert(*key);
      next += key->size();
      continue;
    }
    if (prefixX_) {
      // Of Ctrl-X's keys, only Ctrl-X Ctrl-U (undo) is kept; the key after Ctrl-X goes with it.
      prefixX_ = false;
      next += key->size();
      lastWasKill_ = lastWasYank_ = false;
      if (*key == "\x15") act(Action::undo);
      continue;
    }
    const Action action = actionOf(*key);
    // Readline reads an escape sequence's ESC as a key of its own, which ends a row of kills.
    joinsKill_ = lastWasKill_ && static_cast<unsigned char>(key->front()) != ESCAPE_BYTE;
    yankBefore_ = lastWasYank_;
    lastWasKill_ = lastWasYank_ = false;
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

// Takes the text of a paste from `start`: up to its end marker, which it takes too and so ends the
// paste, or up to a line end, which it leaves, or as far as the bytes go. Its bytes are read one by
// one, a character whole, and not as keys, so that an ESC in it cannot take the end marker with
// it. Where the bytes end inside the marker or a character, and more may come, those are left.
std::size_t LineEdit::takePasted(std::string_view bytes, std::size_t start, bool complete) {
  std::size_t runStart = start;
  std::size_t next = start;
  const auto flush = [&] {
    if (next > runStart) insert(bytes.substr(runStart, next - runStart));
  };
  while (next < bytes.size()) {
    const char byte = bytes[next];
    if (byte == '\r' || byte == '\n') break;
    const std::string_view rest = bytes.substr(next);
    if (static_cast<unsigned char>(byte) == ESCAPE_BYTE && PASTE_END.starts_with(rest.substr(0, PASTE_END.size()))) {
      if (rest.size() < PASTE_END.size() && !complete) break;
      if (rest.size() >= PASTE_END.size()) {
        flush();
        pasting_ = false;
        return next + PASTE_END.size();
      }
    }
    if (static_cast<unsigned char>(byte) < 0x80) {
      ++next;
      continue;
    }
    if (const auto codePoint = codePointAt(rest)) {
      next += codePoint->length;
      continue;
    }
    if (!complete && keyLength(rest).bytes == rest.size() && !keyLength(rest).whole) break;
    // Not UTF-8: dropped, as a key would be.
    flush();
    next += keyLength(rest).bytes;
    runStart = next;
  }
  flush();
  return next;
}

std::optional<HandedOver> LineEdit::act(EditAction action) {
  const std::size_t count = clusterCount();
  // Characters typed after one that joined the character after the cursor go where it went (see
  // replace); any key but a dropped one and Ctrl-V ends that.
  if (action != Action::lnext && action != Action::drop) insertionPoint_.reset();
  switch (action) {
    case Action::enter:
      return handOver(true);
    case Action::eof: {
      // As after Enter, the next line starts anew, with the history and the kills kept.
      HandedOver ended = handOver(false);
      ended.endsInput = true;
      return ended;
    }
    case Action::eraseUnder:
      if (cursor_ < count) erase(cursor_, cursor_ + 1);
      break;
    case Action::lnext:
      literalNext_ = true;
      break;
    case Action::prefixX:
      prefixX_ = true;
      break;
    case Action::erase:
      if (cursor_ > 0) erase(cursor_ - 1, cursor_);
      break;
    case Action::killToEnd:
      kill(cursor_, count, true, joinsKill_);
      break;
    case Action::kill:
      kill(0, cursor_, false, joinsKill_);
      break;
    case Action::werase: {
      std::size_t start = cursor_;
      while (start > 0 && isSpaceCluster(start - 1)) --start;
      while (start > 0 && !isSpaceCluster(start - 1)) --start;
      kill(start, cursor_, false, joinsKill_);
      break;
    }
    case Action::killWordBefore:
      kill(wordStartBefore(cursor_), cursor_, false, joinsKill_);
      break;
    case Action::killWordAfter:
      kill(cursor_, wordEndAfter(cursor_), true, joinsKill_);
      break;
    // Only a yank done makes the next key's Alt-Y: readline ends a yank that fails as Ctrl-G does.
    case Action::yank:
      lastWasYank_ = yank();
      break;
    case Action::yankPop:
      lastWasYank_ = yankPop();
      break;
    case Action::undo:
      undoOnce();
      break;
    case Action::revert:
      while (undoOnce()) {
      }
      break;
    case Action::transposeCharacters:
      transposeCharacters();
      break;
    case Action::transposeWords:
      transposeWords();
      break;
    case Action::upcaseWord:
      changeCase(Case::upper);
      break;
    case Action::downcaseWord:
      changeCase(Case::lower);
      break;
    case Action::capitalizeWord:
      changeCase(Case::capital);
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
    case Action::firstLine:
      if (!history_.empty() && (!browsing_ || browsing_->position != 0)) browseTo(0);
      break;
    case Action::lastLine:
      if (browsing_ && browsing_->position != history_.size()) browseTo(history_.size());
      break;
    case Action::searchBack:
    case Action::searchForward:
      startSearch(action == Action::searchBack);
      break;
    case Action::clearScreen:
      clearAsked_ = true;
      break;
    case Action::insert:
    case Action::drop:
      break;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Searching the earlier lines, step by step as readline's incremental search takes them, down to
// where it looks after a search that failed.

void LineEdit::startSearch(bool reverse) {
  const std::size_t place = browsing_ ? browsing_->position : history_.size();
  const std::size_t at = byteOf(cursor_);
  search_ = Search{reverse,
                   false,
                   {},
                   place,
                   text_,
                   cursor_,
                   static_cast<std::ptrdiff_t>(place),
                   place,
                   static_cast<std::ptrdiff_t>(at),
                   place,
                   std::nullopt};
  showSearchPrompt();
}

const std::string& LineEdit::searchedLine(std::size_t place) const {
  if (place == search_->startPlace) return search_->startLine;
  if (browsing_ && browsing_->edits[place]) return browsing_->edits[place]->text;
  return earlierLine(place);
}

// The search's own keys; false for a key that ends it.
bool LineEdit::takeSearchKey(std::string_view key) {
  const Action action = actionOf(key);
  if (key == "\x07" || key == "\x1b") {
    endSearch(false);
  } else if (action == Action::searchBack || action == Action::searchForward) {
    stepSearch((action == Action::searchBack) == search_->reverse ? SearchStep::again : SearchStep::turn);
  } else if (action == Action::erase) {
    stepSearch(SearchStep::shorten);
  } else if (action == Action::werase || key == "\x17") {
    stepSearch(SearchStep::addWord);
  } else if (action == Action::yank || key == "\x19") {
    stepSearch(SearchStep::addRest);
  } else if (action == Action::insert && key != "\t") {
    stepSearch(SearchStep::add, key);
  } else {
    // A byte that starts no character is dropped; a control key or an escape sequence ends the search.
    const auto first = static_cast<unsigned char>(key.front());
    return first >= 0x80 && action == Action::drop;
  }
  return true;
}

void LineEdit::stepSearch(SearchStep step, std::string_view character) {
  Search& search = *search_;
  const std::size_t point = byteOf(cursor_);
  switch (step) {
    case SearchStep::again:
      if (search.text.empty()) {
        if (lastSearch_.empty()) return;
        search.text = lastSearch_;
      } else if (search.reverse && search.at >= 0) {
        --search.at;
      } else if (search.at != static_cast<std::ptrdiff_t>(searchedLine(search.lookedIn).size())) {
        ++search.at;
      }
      break;
    case SearchStep::turn:
      search.reverse = !search.reverse;
      break;
    case SearchStep::shorten:
      if (!search.text.empty()) {
        std::size_t end = search.text.size() - 1;
        while (end > 0 && isContinuationByte(search.text[end])) --end;
        search.text.resize(end);
      }
      break;
    case SearchStep::addWord:
    case SearchStep::addRest: {
      // The word after what was found (readline's words), when one starts there, or the rest of the
      // line; from a character's start, where the text found ends inside one.
      std::size_t index = 0;
      while (index < clusterCount() && byteOf(index) < point + search.text.size()) ++index;
      const std::size_t start = index;
      while (index < clusterCount() && (step == SearchStep::addRest || isWordCluster(index))) ++index;
      addToSearch(std::string_view(text_).substr(byteOf(start), byteOf(index) - byteOf(start)));
      break;
    }
    case SearchStep::add:
      addToSearch(character);
      break;
  }
  runSearch();
}

// Adds to the text searched for, unless that would take it past LONGEST_LINE bytes.
void LineEdit::addToSearch(std::string_view text) {
  if (search_->text.size() + text.size() <= LONGEST_LINE) search_->text.append(text);
}

// From where the search looks, through the line it looks in and on through the earlier lines (or
// the later ones) to the first that holds the text, skipping a copy of the line found before and
// lines too short for the text.
void LineEdit::runSearch() {
  Search& search = *search_;
  const auto length = static_cast<std::ptrdiff_t>(search.text.size());
  const std::ptrdiff_t step = search.reverse ? -1 : 1;
  const auto places = static_cast<std::ptrdiff_t>(history_.size()) + 1;
  bool found = false;
  search.failed = false;
  while (!found && !search.failed) {
    if (length == 0) {
      search.failed = true;
      break;
    }
    const std::string_view line = searchedLine(search.lookedIn);
    const auto lineLength = static_cast<std::ptrdiff_t>(line.size());
    while (search.reverse ? search.at >= 0 : search.at < lineLength - length + 1) {
      if (search.at + length <= lineLength &&
          line.substr(static_cast<std::size_t>(search.at), search.text.size()) == search.text) {
        found = true;
        break;
      }
      search.at += step;
      if (search.at < 0) {
        search.at = 0;
        break;
      }
    }
    if (found) break;
    do {
      search.place += step;
      if (search.place < 0 || search.place == places) {
        search.failed = true;
        break;
      }
      search.lookedIn = static_cast<std::size_t>(search.place);
    } while ((search.lineFound && searchedLine(*search.lineFound) == searchedLine(search.lookedIn)) ||
             length > static_cast<std::ptrdiff_t>(searchedLine(search.lookedIn).size()));
    if (search.failed) {
      search.at = std::max<std::ptrdiff_t>(search.at, 0);
      break;
    }
    search.at = search.reverse ? static_cast<std::ptrdiff_t>(searchedLine(search.lookedIn).size()) - length : 0;
  }
  if (search.failed) {
    search.place = static_cast<std::ptrdiff_t>(search.found);
  } else {
    search.found = search.lineFound.emplace(static_cast<std::size_t>(search.place));
    const std::string shown = searchedLine(search.found);
    if (shown != text_) setLine(shown);
    placeCursorAt(static_cast<std::size_t>(search.at));
  }
  showSearchPrompt();
}

// Ends the search: with the line found, as Up and Down would bring it, and the cursor where the
// search last looked; or with the line as it was.
void LineEdit::endSearch(bool takeFound) {
  Search search = std::move(*search_);
  search_.reset();
  searchPrompt_.clear();
  changedFrom_ = 0;
  if (search.startLine != text_) setLine(search.startLine);
  insertionPoint_.reset();
  if (!takeFound) {
    cursor_ = search.startCursor;
    return;
  }
  lastSearch_ = std::move(search.text);
  if (search.found != search.startPlace) browseTo(search.found);
  placeCursorAt(std::min(static_cast<std::size_t>(search.at), text_.size()));
}

void LineEdit::showSearchPrompt() {
  std::string prompt = "(";
  if (search_->failed) prompt += "failed ";
  if (search_->reverse) prompt += "reverse-";
  prompt.append("i-search)`").append(search_->text).append("': ");
  if (prompt != searchPrompt_) {
    searchPrompt_ = std::move(prompt);
    changedFrom_ = 0;
  }
}

// Clusters [from, to) erased, as a change undo can take back.
void LineEdit::erase(std::size_t from, std::size_t to) {
  recordErased(byteOf(from), std::string_view(text_).substr(byteOf(from), byteOf(to) - byteOf(from)));
  replace(from, to, {});
}

// A kill: erased, and kept for Ctrl-Y, joined to the kill before where `joins`: after it when
// `forward`, else before it. Nothing to kill ends a row of kills, as in readline.
void LineEdit::kill(std::size_t from, std::size_t to, bool forward, bool joins) {
  if (from == to) return;
  std::string killed(std::string_view(text_).substr(byteOf(from), byteOf(to) - byteOf(from)));
  erase(from, to);
  if (joins && !killRing_.empty()) {
    std::string& last = killRing_.back();
    last = forward ? last + killed : killed + last;
  } else {
    if (killRing_.size() == KEPT_KILLS) killRing_.erase(killRing_.begin());
    killRing_.push_back(std::move(killed));
  }
  killIndex_ = killRing_.size() - 1;
  lastWasKill_ = true;
}

bool LineEdit::yank() {
  if (killRing_.empty()) return false;
  const std::string text = killRing_[killIndex_];
  insert(text, false);
  return true;
}

// Alt-Y: where the line before the cursor is the kill last yanked, the kill before it in its place.
bool LineEdit::yankPop() {
  if (!yankBefore_ || killRing_.empty()) return false;
  const std::string_view yanked = killRing_[killIndex_];
  const std::size_t end = byteOf(cursor_);
  if (end < yanked.size() || std::string_view(text_).substr(end - yanked.size(), yanked.size()) != yanked) {
    return false;
  }
  recordErased(end - yanked.size(), yanked);
  splice(end - yanked.size(), end, {}, end - yanked.size());
  killIndex_ = killIndex_ == 0 ? killRing_.size() - 1 : killIndex_ - 1;
  return yank();
}

void LineEdit::recordErased(std::size_t start, std::string_view text) {
  if (text.empty()) return;
  undo_.push_back({UndoStep::Kind::erased, static_cast<std::uint32_t>(start), 0, 0, false, std::string(text)});
}

// Characters typed in a row join the change before them, as readline's do, one at a time, up to
// twenty a change: they are kept as one step, a run, cut in changes of twenty from its start when
// undone, so that a paste costs one step. Other text inserted (a yank) is a change of its own unless
// it is one character, and characters typed after it join it up to twenty.
void LineEdit::recordInserted(std::size_t start, std::string_view text, bool typed) {
  const auto at = static_cast<std::uint32_t>(start);
  const auto end = static_cast<std::uint32_t>(start + text.size());
  std::size_t next = 0;
  if (!typed) {
    std::uint32_t characters = 0;
    for (const char byte : text) characters += isContinuationByte(byte) ? 0 : 1;
    if (characters > 1) {
      undo_.push_back({UndoStep::Kind::inserted, at, end, characters, false, {}});
      return;
    }
  }
  UndoStep* const last = undo_.empty() ? nullptr : &undo_.back();
  const bool follows = last != nullptr && last->kind == UndoStep::Kind::inserted && last->end == at;
  if (follows && !last->run) {
    while (next < text.size() && last->characters < CHARACTERS_A_CHANGE) {
      ++next;
      while (next < text.size() && isContinuationByte(text[next])) ++next;
      last->end = at + static_cast<std::uint32_t>(next);
      ++last->characters;
    }
  }
  if (next == text.size()) return;
  if (follows && last->run) {
    last->end = end;
  } else {
    undo_.push_back({UndoStep::Kind::inserted, at + static_cast<std::uint32_t>(next), end, 0, true, {}});
  }
}

// Where the last change of a run of typed characters starts: its characters counted from the run's
// start, the last change holds what is left of twenty.
std::size_t LineEdit::lastChangeOfRun(const UndoStep& run) const {
  const std::string_view text = std::string_view(text_).substr(run.start, run.end - run.start);
  std::size_t characters = 0;
  for (const char byte : text) characters += isContinuationByte(byte) ? 0 : 1;
  std::size_t back = (characters - 1) % CHARACTERS_A_CHANGE + 1;
  std::size_t cut = text.size();
  while (back > 0) {
    --cut;
    if (!isContinuationByte(text[cut])) --back;
  }
  return run.start + cut;
}

// Readline's undo: the last change taken back, a group of them (a transpose, a change of case) whole.
bool LineEdit::undoOnce() {
  if (undo_.empty()) return false;
  std::size_t open = 0;
  do {
    if (undo_.empty()) break;
    if (undo_.back().kind == UndoStep::Kind::inserted && undo_.back().run) {
      UndoStep& run = undo_.back();
      const std::size_t cut = lastChangeOfRun(run);
      const std::size_t end = run.end;
      if (cut == run.start) {
        undo_.pop_back();
      } else {
        run.end = static_cast<std::uint32_t>(cut);
      }
      splice(cut, end, {}, cut);
      continue;
    }
    const UndoStep step = std::move(undo_.back());
    undo_.pop_back();
    switch (step.kind) {
      case UndoStep::Kind::inserted:
        splice(step.start, step.end, {}, step.start);
        break;
      case UndoStep::Kind::erased:
        splice(step.start, step.start, step.text, step.start + step.text.size());
        break;
      case UndoStep::Kind::groupEnd:
        ++open;
        break;
      case UndoStep::Kind::groupStart:
        if (open > 0) --open;
        break;
    }
  } while (open > 0);
  return true;
}

// Ctrl-T: the character before the cursor and the one under it change places, and the cursor goes
// past both; at the end of the line, the last two change places.
void LineEdit::transposeCharacters() {
  const std::size_t count = clusterCount();
  if (cursor_ == 0 || count < 2) return;
  if (cursor_ == count) --cursor_;
  const std::size_t first = byteOf(cursor_ - 1);
  const std::size_t second = byteOf(cursor_);
  const std::size_t end = byteOf(cursor_ + 1);
  const std::string before(std::string_view(text_).substr(first, second - first));
  const std::string after(std::string_view(text_).substr(second, end - second));
  undo_.push_back({UndoStep::Kind::groupStart, 0, 0, 0, false, {}});
  recordErased(first, before);
  recordInserted(first + after.size(), before, false);
  undo_.push_back({UndoStep::Kind::groupEnd, 0, 0, 0, false, {}});
  splice(first, end, after + before, end);
}

// Alt-T: the word before the cursor (or under it) and the word after change places, as readline
// finds them; the cursor goes to the end of the second.
void LineEdit::transposeWords() {
  const std::size_t secondEnd = wordEndAfter(cursor_);
  const std::size_t secondStart = wordStartBefore(secondEnd);
  const std::size_t firstStart = wordStartBefore(secondStart);
  const std::size_t firstEnd = wordEndAfter(firstStart);
  if (firstStart == secondStart || secondStart < firstEnd) return;
  const std::size_t a = byteOf(firstStart);
  const std::size_t b = byteOf(firstEnd);
  const std::size_t c = byteOf(secondStart);
  const std::size_t d = byteOf(secondEnd);
  const std::string_view line = text_;
  const std::string first(line.substr(a, b - a));
  const std::string between(line.substr(b, c - b));
  const std::string second(line.substr(c, d - c));
  undo_.push_back({UndoStep::Kind::groupStart, 0, 0, 0, false, {}});
  recordErased(c, second);
  recordInserted(c, first, false);
  recordErased(a, first);
  recordInserted(a, second, false);
  undo_.push_back({UndoStep::Kind::groupEnd, 0, 0, 0, false, {}});
  splice(a, d, second + between + first, d);
}

// Alt-U, Alt-L, Alt-C: from the cursor to the end of the next word, each code point by utf8proc's
// mapping; capitalized, a word's first letter or digit is upper case and the rest lower. The cursor
// goes to the end of the word. A change that would take the line past its cap leaves the case.
void LineEdit::changeCase(Case to) {
  const std::size_t from = cursor_;
  const std::size_t until = wordEndAfter(cursor_);
  if (from == until) return;
  const std::size_t start = byteOf(from);
  const std::size_t end = byteOf(until);
  std::string changed;
  bool inWord = false;
  for (std::size_t index = from; index < until; ++index) {
    const std::string_view characters = cluster(index);
    if (!isWordCluster(index)) {
      inWord = false;
      changed.append(characters);
      continue;
    }
    const bool upper = to == Case::upper || (to == Case::capital && !inWord);
    inWord = true;
    for (std::size_t next = 0; next < characters.size();) {
      const auto codePoint = codePointAt(characters.substr(next));
      const utf8proc_int32_t mapped = upper ? utf8proc_toupper(codePoint->value) : utf8proc_tolower(codePoint->value);
      std::array<utf8proc_uint8_t, 4> bytes{};
      const auto length = utf8proc_encode_char(mapped, bytes.data());
      changed.append(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(length));
      next += codePoint->length;
    }
  }
  if (text_.size() - (end - start) + changed.size() > LONGEST_LINE) changed = text_.substr(start, end - start);
  undo_.push_back({UndoStep::Kind::groupStart, 0, 0, 0, false, {}});
  recordErased(start, std::string_view(text_).substr(start, end - start));
  recordInserted(start, changed, false);
  undo_.push_back({UndoStep::Kind::groupEnd, 0, 0, 0, false, {}});
  splice(start, end, changed, start + changed.size());
}

void LineEdit::splice(std::size_t start, std::size_t end, std::string_view text, std::size_t cursorAt) {
  const auto from = static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), start) - ends_.begin());
  std::size_t to = from;
  if (end > start) {
    to = static_cast<std::size_t>(std::lower_bound(ends_.begin(), ends_.end(), end) - ends_.begin()) + 1;
  } else if (from < clusterCount() && byteOf(from) < start) {
    to = from + 1;
  }
  const std::string_view line = text_;
  std::string region(line.substr(byteOf(from), start - byteOf(from)));
  region.append(text).append(line.substr(end, byteOf(to) - end));
  replace(from, to, region);
  insertionPoint_.reset();
  placeCursorAt(cursorAt);
}

void LineEdit::placeCursorAt(std::size_t byte) {
  if (byte == 0) {
    cursor_ = 0;
    return;
  }
  const auto found = std::lower_bound(ends_.begin(), ends_.end(), byte);
  cursor_ = std::min(static_cast<std::size_t>(found - ends_.begin()) + 1, clusterCount());
}

// Typed characters (well-formed UTF-8) at the cursor, or where the last ones went when they joined
// the character after them (see replace). Those that would take the line past LONGEST_LINE bytes are
// dropped, each as a key of its own would be: after one too long for what room is left, a shorter
// one may still fit.
void LineEdit::insert(std::string_view characters, bool typed) {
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
  if (search_) {
    addToSearch(text);
    return;
  }
  if (!insertionPoint_) {
    recordInserted(byteOf(cursor_), text, typed);
    replace(cursor_, cursor_, text);
    return;
  }
  const std::size_t point = *insertionPoint_;
  recordInserted(byteOf(cursor_ - 1) + point, text, typed);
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
    regionEnds = clusterEnds(region);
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
// so are the edits made to them, each with its undo, until a line is handed over.
void LineEdit::browse(int step) {
  const std::size_t current = browsing_ ? browsing_->position : history_.size();
  if ((step < 0 && current == 0) || (step > 0 && current == history_.size())) return;
  browseTo(step < 0 ? current - 1 : current + 1);
}

void LineEdit::browseTo(std::size_t position) {
  if (!browsing_) browsing_ = Browsing{history_.size(), std::vector<std::optional<EditedLine>>(history_.size() + 1)};
  browsing_->edits[browsing_->position] = EditedLine{text_, std::move(undo_)};
  browsing_->position = position;
  // The line being typed is always among the edits; an earlier line is there once edited.
  std::optional<EditedLine>& edited = browsing_->edits[position];
  const std::string shown = edited ? edited->text : earlierLine(position);
  undo_ = edited ? std::move(edited->undo) : std::vector<UndoStep>{};
  setLine(shown);
}

HandedOver LineEdit::handOver(bool lineEnd) {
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
  undo_.clear();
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
  const auto codePoint = codePointAt(cluster(index));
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

bool LineEdit::isSpaceCluster(std::size_t index) const {
  const char first = text_[byteOf(index)];
  return first == ' ' || first == '\t';
}

// Readline's words: back over what is not a word up to a word, then over the word.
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
