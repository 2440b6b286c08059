#pragma once
// One line being typed at a question, as a person edits it: keys in, the line and its cursor out. No
// input, output or terminal here (console/line_screen.h draws the line; the POSIX terminal wires
// both to the keyboard and the screen). The page's editor, web/page/line_edit.js, is the same model
// in JavaScript; tests/cases/line_editing.txt holds both to one table.
//
// Keys (one key: console/user_text.h), and what they do to the line:
//   Enter (CR or LF)                    hands the line over, with a line end
//   erase (DEL)                         erases the character before the cursor
//   Delete (ESC [ 3 ~)                  erases the character under the cursor
//   Ctrl-K                              erases from the cursor to the end of the line
//   kill (Ctrl-U)                       erases the whole line
//   werase (Ctrl-W)                     erases the word before the cursor as Linux's terminal does:
//                                       back over what is not a word, then over the word (letters,
//                                       digits and _; a character counts by the one it is built on)
//   Left, Right, Ctrl-B, Ctrl-F         move over one character
//   Ctrl-Left, Ctrl-Right, Alt-B, Alt-F move over one word
//   Home, End, Ctrl-A, Ctrl-E           go to the start and the end of the line
//   Up, Down, Ctrl-P, Ctrl-N            walk the earlier lines of this run, then back to the line
//                                       being typed; edits to a line brought back are kept while the
//                                       lines are walked, until a line is handed over
//   eof (Ctrl-D)                        on an empty line, the end of the input; on a line with text,
//                                       hands the line over as it stands, without a line end
//   lnext (Ctrl-V)                      the next key enters the line as it is, whatever it is
//   any other escape sequence           dropped whole (F1, Alt with a letter, Escape)
//   any other control character         enters the line (the screen shows it in caret notation)
//   a byte that starts no character, or a character cut short or malformed: dropped
// The keys in parentheses are the defaults of the user's own keys (stty erase, kill, werase, eof,
// lnext), which take the place of the defaults where the user has set others. The signal keys
// (Ctrl-C, Ctrl-\, Ctrl-Z) never come here: the terminal acts on them.
//
// A character is a grapheme cluster (UAX #29, from utf8proc): `e` with its accent, a flag, a family
// of emoji joined by ZWJ. The cursor stands between two of them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/user_text.h"

namespace console {

// Lines handed over that Up can bring back: as many as a shell keeps by default.
inline constexpr std::size_t REMEMBERED_LINES = 500;

// The keys the user has set for a terminal's line (stty); 0 leaves one unset.
struct EditKeys {
  unsigned char erase = 0x7f;
  unsigned char kill = 0x15;
  unsigned char wordErase = 0x17;
  unsigned char endOfInput = 0x04;
  unsigned char literalNext = 0x16;
};

// A line the program may read.
struct HandedOver {
  std::string text;
  // Enter: a line end follows the text. Ctrl-D: none does.
  bool lineEnd = false;
  // Ctrl-D on an empty line: the input has ended (the text is empty).
  bool endsInput = false;
};

struct Typed {
  // How many bytes were taken.
  std::size_t used = 0;
  // The line, when a key handed it over; the line being edited is then empty again.
  std::optional<HandedOver> handedOver;
};

// What a key does to the line (console/line_edit.cpp maps keys to them).
enum class EditAction : std::uint8_t;

// Where each grapheme cluster of the text ends, as byte offsets.
[[nodiscard]] std::vector<std::uint32_t> clusterEnds(std::string_view text);

class LineEdit {
 public:
  explicit LineEdit(EditKeys keys = {}) : keys_(keys) {}

  // Takes keys from `bytes` until one of them hands the line over, or all are taken. A run of
  // characters (a paste) enters the line in one piece. A key cut short at the end of `bytes` (ESC
  // alone, ESC [ 1, the first byte of é) is taken as it stands when `complete`, and otherwise left
  // untaken, for its rest may still come.
  Typed type(std::string_view bytes, bool complete = true);

  [[nodiscard]] std::string_view text() const { return text_; }
  [[nodiscard]] std::size_t clusterCount() const { return ends_.size(); }
  // Where each cluster ends, as a byte offset into text().
  [[nodiscard]] std::span<const std::uint32_t> ends() const { return ends_; }
  [[nodiscard]] std::size_t clusterStart(std::size_t index) const { return index == 0 ? 0 : ends_[index - 1]; }
  [[nodiscard]] std::string_view cluster(std::size_t index) const {
    return std::string_view(text_).substr(clusterStart(index), ends_[index] - clusterStart(index));
  }
  // The cluster the cursor stands before (clusterCount() at the end of the line).
  [[nodiscard]] std::size_t cursor() const { return cursor_; }

  // The first cluster whose drawing is out of date since the last call (npos when none); for the
  // screen, which redraws from there.
  std::size_t takeChangedFrom() {
    const std::size_t changed = changedFrom_;
    changedFrom_ = NOTHING_CHANGED;
    return changed;
  }
  static constexpr std::size_t NOTHING_CHANGED = static_cast<std::size_t>(-1);

 private:
  struct Browsing {
    std::size_t position = 0;
    // The lines as edited while browsing, by their place: the earlier lines, then the one being typed.
    std::vector<std::optional<std::string>> edits;
  };

  [[nodiscard]] EditAction actionOf(std::string_view key) const;
  std::optional<HandedOver> act(EditAction action);
  void insert(std::string_view characters);
  void replace(std::size_t from, std::size_t to, std::string_view text) { replace(from, to, text, text.size()); }
  void replace(std::size_t from, std::size_t to, std::string_view text, std::size_t endAt);
  void setLine(std::string_view text) { replace(0, clusterCount(), text); }
  void browse(int step);
  HandedOver finishLine(bool lineEnd);
  [[nodiscard]] std::size_t wordStartBefore(std::size_t index) const;
  [[nodiscard]] std::size_t wordEndAfter(std::size_t index) const;
  [[nodiscard]] bool isWordCluster(std::size_t index) const;
  // The earlier line at this place, 0 the oldest.
  [[nodiscard]] const std::string& earlierLine(std::size_t position) const;

  EditKeys keys_;
  std::string text_;
  // Where each cluster ends, as a byte offset into text_.
  std::vector<std::uint32_t> ends_;
  std::size_t cursor_ = 0;
  std::size_t changedFrom_ = NOTHING_CHANGED;
  bool literalNext_ = false;
  // Where the next character typed goes when that is inside the cluster before the cursor: a byte
  // offset into it (see replace).
  std::optional<std::size_t> insertionPoint_;
  // The earlier lines, oldest first from oldestLine_: once full, a line goes in the oldest one's place,
  // so that no line is moved (see earlierLine).
  std::vector<std::string> history_;
  std::size_t oldestLine_ = 0;
  std::optional<Browsing> browsing_;
};

}  // namespace console
