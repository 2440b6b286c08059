#pragma once
// One line being typed at a question, as a person edits it: keys in, the line and its cursor out. No
// input, output or terminal here (console/line_screen.h draws the line; the POSIX terminal wires
// both to the keyboard and the screen). The page's editor, web/page/line_edit.js, is the same model
// in JavaScript; tests/cases/line_editing.txt holds both to one table.
//
// Keys (one key: console/user_text.h), and what they do to the line, as GNU readline's Emacs keys do:
//   Enter (CR or LF)                    hands the line over, with a line end
//   erase (DEL), Ctrl-H                 erases the character before the cursor
//   Delete (ESC [ 3 ~)                  erases the character under the cursor
//   eof (Ctrl-D)                        on an empty line, the end of the input; Ctrl-D is else as
//                                       Delete
//   Ctrl-K                              kills from the cursor to the end of the line
//   kill (Ctrl-U), Ctrl-U               kills from the start of the line to the cursor
//   werase (Ctrl-W), Ctrl-W             kills back to a space or tab (readline's unix-word-rubout)
//   Alt-Backspace, Alt-D                kill a word back, and forward (words: letters and digits)
//   Ctrl-Y                              yanks the last kill; kills in a row are one, unless one of
//                                       them came by an escape sequence (Alt-D): readline reads that
//                                       key's ESC as a key of its own, which ends the row
//   Alt-Y                               after a yank, puts the kill before it in the yank's place
//   Ctrl-_ (Ctrl-/), Ctrl-X Ctrl-U      undoes the last change (characters typed in a row, up to 20
//                                       at a time, are one change); Alt-R undoes them all
//   Ctrl-T, Alt-T                       transpose the characters, the words, at the cursor
//   Alt-U, Alt-L, Alt-C                 upper case, lower case, capitalize to the end of a word
//   Left, Right, Ctrl-B, Ctrl-F         move over one character
//   Ctrl-Left, Ctrl-Right, Alt-B, Alt-F move over one word
//   Home, End, Ctrl-A, Ctrl-E           go to the start and the end of the line
//   Up, Down, Ctrl-P, Ctrl-N            walk the earlier lines of this run, then back to the line
//                                       being typed; edits to a line brought back are kept while the
//                                       lines are walked, until a line is handed over, each line with
//                                       its own undo; Alt-< and Alt-> go to the first and the last
//   Ctrl-R, Ctrl-S                      search the earlier lines, back and forward, as they are
//                                       typed (see searchPrompt): each character typed finds the
//                                       next line that holds what is typed so far, from where the
//                                       last was found; Ctrl-R and Ctrl-S again find the next one,
//                                       or with nothing typed the last search's text; erase shortens
//                                       it, Ctrl-W and Ctrl-Y add the line's word and rest after the
//                                       place found; Ctrl-G and Escape give the line back as it was
//                                       (readline's Escape keeps the line found); any other key takes
//                                       the line found, the cursor where the search last looked (where
//                                       the text was found, or after a search that failed, as readline
//                                       leaves it), and then acts on it (Enter hands it over, a line
//                                       feed too, where readline's only ends the search)
//   Ctrl-L                              leaves the line as it is, and asks the screen to clear
//                                       itself and draw the question's last row and the line at
//                                       its top (takeClearAsked)
//   lnext (Ctrl-V), Ctrl-V              the next key enters the line as it is, whatever it is
//   ESC [ 200 ~ ... ESC [ 201 ~         a bracketed paste: its bytes enter the line as they are,
//                                       control characters and escape sequences too, as characters
//                                       typed in a row;
//                                       each line end in it hands a line over, as Enter does
//   any other escape sequence           dropped whole (F1, Alt with another letter, Escape)
//   any other control character         dropped (Tab enters the line)
//   a byte that starts no character, or a character cut short or malformed: dropped
// The keys in parentheses are the defaults of the user's own keys (stty erase, kill, werase, eof,
// lnext), which act where the user has set others too, and come first; the Ctrl keys named beside
// them keep their meaning. The signal keys (Ctrl-C, Ctrl-\, Ctrl-Z) never come here: the terminal acts on them.
//
// A character is a grapheme cluster (UAX #29, from utf8proc): `e` with its accent, a flag, a family
// of emoji joined by ZWJ. The cursor stands between two of them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/editing_keys.h"
#include "console/unicode_text.h"
#include "console/user_text.h"

namespace console {

// Lines handed over that Up can bring back: as many as a shell keeps by default.
inline constexpr std::size_t REMEMBERED_LINES = 500;

// The keys the user has set for a terminal's line (stty); 0 leaves one unset. Those a terminal's
// line starts with (stty sane: DEL, ^U, ^W, ^D, ^V) are the defaults.
struct EditKeys {
  unsigned char erase = editing_keys::defaultKey("erase");
  unsigned char kill = editing_keys::defaultKey("kill");
  unsigned char werase = editing_keys::defaultKey("werase");
  unsigned char eof = editing_keys::defaultKey("eof");
  unsigned char lnext = editing_keys::defaultKey("lnext");
};

// A line the program may read.
struct HandedOver {
  std::string text;
  // Enter: a line end follows the text.
  bool lineEnd = false;
  // Ctrl-D on an empty line: the input has ended (the text is empty).
  bool endsInput = false;
};

struct Typed {
  // Where the bytes taken end: how many were taken.
  std::size_t end = 0;
  // The line, when a key handed it over; the line being edited is then empty again.
  std::optional<HandedOver> handedOver;
};

// What a key does to the line (console/line_edit.cpp maps keys to them).
enum class EditAction : std::uint8_t;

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
  // While the earlier lines are searched, what readline shows before the line for it, as
  // "(reverse-i-search)`text': " or "(failed i-search)`text': "; empty otherwise. The line is then the
  // line found. takeChangedFrom() is 0 whenever it changes.
  [[nodiscard]] std::string_view searchPrompt() const { return searchPrompt_; }

  // The first cluster whose drawing is out of date since the last call (npos when none); for the
  // screen, which redraws from there.
  std::size_t takeChangedFrom() {
    const std::size_t changed = changedFrom_;
    changedFrom_ = NOTHING_CHANGED;
    return changed;
  }
  static constexpr std::size_t NOTHING_CHANGED = static_cast<std::size_t>(-1);
  // Whether Ctrl-L came since the last call; for the screen, which clears itself.
  bool takeClearAsked() { return std::exchange(clearAsked_, false); }

 private:
  // One change to the line, as readline's undo list keeps it: offsets in bytes.
  struct UndoStep {
    enum class Kind : std::uint8_t { inserted, erased, groupStart, groupEnd };
    Kind kind = Kind::inserted;
    std::uint32_t start = 0;
    // inserted: where the text inserted ends, and how many characters it holds; or, a run of
    // characters typed, which undo takes back twenty at a time (see recordInserted).
    std::uint32_t end = 0;
    std::uint32_t characters = 0;
    bool run = false;
    // erased: the text erased.
    std::string text;
  };
  struct EditedLine {
    std::string text;
    std::vector<UndoStep> undo;
  };
  struct Browsing {
    std::size_t position = 0;
    // The lines as edited while browsing, by their place: the earlier lines, then the one being typed.
    std::vector<std::optional<EditedLine>> edits;
  };

  // A search of the earlier lines, as readline's: its places count the earlier lines from the oldest,
  // and the line being typed after them; offsets are in bytes.
  struct Search {
    bool reverse = true;
    bool failed = false;
    std::string text;
    // Where it started: the line's place, the line, its cursor.
    std::size_t startPlace = 0;
    std::string startLine;
    std::size_t startCursor = 0;
    // The place of the line looked at next and of the line looked in (readline's history_pos and
    // sline, which part after a failed search), the offset looked at in it, the place last found,
    // and the line last found, whose copies the search passes over (none until one is found).
    std::ptrdiff_t place = 0;
    std::size_t lookedIn = 0;
    std::ptrdiff_t at = 0;
    std::size_t found = 0;
    std::optional<std::size_t> lineFound;
  };
  enum class SearchStep : std::uint8_t { again, turn, shorten, addWord, addRest, add };

  [[nodiscard]] EditAction actionOf(std::string_view key) const;
  void startSearch(bool reverse);
  bool takeSearchKey(std::string_view key);
  void stepSearch(SearchStep step, std::string_view character = {});
  void runSearch();
  void addToSearch(std::string_view text);
  void endSearch(bool takeFound);
  void showSearchPrompt();
  [[nodiscard]] const std::string& searchedLine(std::size_t place) const;
  std::size_t takePasted(std::string_view bytes, std::size_t start, bool complete);
  std::optional<HandedOver> act(EditAction action);
  void insert(std::string_view characters, bool typed = true);
  void replace(std::size_t from, std::size_t to, std::string_view text) { replace(from, to, text, text.size()); }
  void replace(std::size_t from, std::size_t to, std::string_view text, std::size_t endAt);
  void setLine(std::string_view text) { replace(0, clusterCount(), text); }
  // Replaces bytes [start, end) of the line, which may fall inside clusters, splitting it anew, and
  // puts the cursor at the boundary at or after the byte `cursorAt` of the new line.
  void splice(std::size_t start, std::size_t end, std::string_view text, std::size_t cursorAt);
  void placeCursorAt(std::size_t byte);
  [[nodiscard]] std::size_t byteOf(std::size_t index) const { return clusterStart(index); }
  void recordInserted(std::size_t start, std::string_view text, bool typed);
  void recordErased(std::size_t start, std::string_view text);
  void erase(std::size_t from, std::size_t to);
  void kill(std::size_t from, std::size_t to, bool forward, bool joins);
  bool yank();
  bool yankPop();
  bool undoOnce();
  [[nodiscard]] std::size_t lastChangeOfRun(const UndoStep& run) const;
  void transposeCharacters();
  void transposeWords();
  enum class Case : std::uint8_t { upper, lower, capital };
  void changeCase(Case to);
  void browseTo(std::size_t position);
  void browse(int step);
  HandedOver handOver(bool lineEnd);
  [[nodiscard]] std::size_t wordStartBefore(std::size_t index) const;
  [[nodiscard]] std::size_t wordEndAfter(std::size_t index) const;
  [[nodiscard]] bool isWordCluster(std::size_t index) const;
  [[nodiscard]] bool isSpaceCluster(std::size_t index) const;
  // The earlier line at this place, 0 the oldest.
  [[nodiscard]] const std::string& earlierLine(std::size_t position) const;

  EditKeys keys_;
  std::string text_;
  // Where each cluster ends, as a byte offset into text_.
  std::vector<std::uint32_t> ends_;
  std::size_t cursor_ = 0;
  std::size_t changedFrom_ = NOTHING_CHANGED;
  bool clearAsked_ = false;
  bool literalNext_ = false;
  // Between the markers of a bracketed paste: what comes is text, not keys.
  bool pasting_ = false;
  // Ctrl-X came: the next key is read with it.
  bool prefixX_ = false;
  // The key before was a kill, and the key before that a yank (for Alt-Y).
  bool lastWasKill_ = false;
  bool lastWasYank_ = false;
  // This key may join the kill before it.
  bool joinsKill_ = false;
  bool yankBefore_ = false;
  // The kills, oldest first, as many as readline keeps; the one Ctrl-Y yanks.
  std::vector<std::string> killRing_;
  std::size_t killIndex_ = 0;
  // The changes to the line being edited, oldest first.
  std::vector<UndoStep> undo_;
  // Where the next character typed goes when that is inside the cluster before the cursor: a byte
  // offset into it (see replace).
  std::optional<std::size_t> insertionPoint_;
  // The earlier lines, oldest first from oldestLine_: once full, a line goes in the oldest one's place,
  // so that no line is moved (see earlierLine).
  std::vector<std::string> history_;
  std::size_t oldestLine_ = 0;
  std::optional<Browsing> browsing_;
  std::optional<Search> search_;
  std::string searchPrompt_;
  // What the last search ended with, for Ctrl-R with nothing typed.
  std::string lastSearch_;
};

}  // namespace console
