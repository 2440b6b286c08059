#pragma once
// The line being edited at a question, on a terminal's screen: from the question, the line, its
// cursor and the window's width, the bytes that bring the screen up to date (console/ansi.h names
// them). No input or output here: the POSIX terminal writes what it is given.
//
// The screen always shows exactly the line the program will read, across as many rows as it wraps
// to. Typing at the end of the line writes just what was typed, as a terminal's echo does; any other
// edit redraws from the first cell that changed, and erases what a longer line left behind. The
// terminal's own wrap is kept wherever the line runs on into the next row, so that a terminal that
// reflows its rows on a resize (tmux, VTE) rejoins them; the cursor moves by relative steps within
// the line (CR, then up or down, then right), never beyond the screen's top.
//
// How each character is shown and the cells it takes: console/line_text.h.
//
// Places on the screen are counted from the row where the line starts (the question's last row), x
// from the left edge; x equal to the width is the cursor waiting past a full row's end for the next
// character to wrap it (the pending wrap).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/line_text.h"

namespace console {

struct ScreenSize {
  unsigned columns = 80;
  unsigned rows = 24;
};

// A line as the edit model holds it: its UTF-8, where each of its clusters ends, the cursor (the
// cluster it stands before).
struct LineView {
  std::string_view text;
  std::span<const std::uint32_t> ends;
  std::size_t cursor = 0;
};

// The line as the screen shows it while the earlier lines are searched: the search's prompt
// (LineEdit::searchPrompt) as the line's first characters, so that it is drawn, wrapped and erased
// as the line is, on the line's row; with no prompt, the line itself.
class SearchPromptedLine {
 public:
  // The line to show, valid until the next call. The model's takeChangedFrom serves it as it is:
  // it is 0 whenever the prompt changes, and a change after the prompt is redrawn from before it.
  LineView view(std::string_view prompt, const LineView& line);

 private:
  std::string text_;
  std::vector<std::uint32_t> ends_;
};

// A cell of the screen, counted from its top-left corner.
struct ScreenCell {
  unsigned row = 0;
  unsigned column = 0;
};

class LineScreen {
 public:
  // A question starts to read a line: `prompt` is what was written since the last line end (the
  // question's last row, colours included), and the cursor stands after it.
  void start(std::string_view prompt, ScreenSize size, ClusterWidth width);

  // Whether the question's last row holds a character that the terminal may count in columns of its
  // own (a family of emoji): where the line starts is then best asked of it.
  [[nodiscard]] bool startMayBeCountedOtherwise() const { return promptRowCountedOtherwise_; }
  // The line starts at this column of the question's last row, as the terminal says, where nothing
  // of it is drawn yet.
  void startAt(unsigned column);

  // Brings the screen up to date with the line, whose clusters from `changedFrom` on may have
  // changed (the model's takeChangedFrom; npos: none but the cursor), and puts the cursor in its
  // place.
  void show(const LineView& line, std::size_t changedFrom, std::string& out);

  // The line is handed over as `line` holds it (the model has already let it go): the whole of it on
  // the screen, the cursor after it, where the line end the caller may write next belongs.
  void finish(const LineView& line, std::string& out);

  // What the screen shows of the line, as it was printed: for the text written since the last line
  // end, when the line was handed over without one.
  [[nodiscard]] std::string shownLine() const;

  // The terminal counts clusters another way from now on: the line is drawn anew.
  void changeClusterWidth(ClusterWidth width, const LineView& line, std::string& out);

  // The whole window drawn anew at its size, the same on every terminal whatever it kept of it:
  // erased in `colour` (the SGR the dialogue cleared the screen in), then the last rows of `written`
  // (what the dialogue wrote since its last clear, up to its last line end) that fit above the
  // question's last row and the line, wrapped at the window's width, then those, the cursor in its
  // place.
  void repaint(ScreenSize size, std::string_view written, std::string_view colour, const LineView& line,
               std::string& out);

  // The program is back in the foreground after a stop (Ctrl-Z, then fg), the cursor at the start of
  // a row below what the shell wrote: the question's last row and the line, shown again there.
  void resume(ScreenSize size, const LineView& line, std::string& out);

  // The bytes that take the cursor to the line's end from where it stands, for a signal's echo (^C)
  // to come after the whole line.
  [[nodiscard]] std::string toLineEnd() const;

  [[nodiscard]] ScreenSize size() const { return size_; }
  [[nodiscard]] ClusterWidth clusterWidth() const { return width_; }

 private:
  struct Place {
    int row = 0;
    unsigned x = 0;
    friend bool operator==(const Place&, const Place&) = default;
  };

  void layOutPrompt();
  void startLineAfterPrompt();
  void layOut(const LineView& line, std::size_t from, std::vector<Place>& before, std::string& shown,
              std::vector<std::uint32_t>& shownEnds) const;
  void print(std::size_t from, std::size_t to, std::string& out);
  void eraseBetween(Place from, Place to, std::string& out);
  void placeCursor(std::size_t index, std::string& out);
  void moveTo(Place place, std::string& out);
  void appendMoves(Place from, Place to, std::string& out) const;
  [[nodiscard]] bool mayBeCountedOtherwise(int row, unsigned fromX, unsigned toX) const;
  static bool isBefore(Place a, Place b);
  void returnToPendingWrap(std::string& out);
  void drawAnew(const LineView& line, std::string& out);
  [[nodiscard]] Place cellOf(std::size_t index) const;
  [[nodiscard]] std::string_view shown(std::size_t index) const;
  [[nodiscard]] std::size_t count() const { return before_.size() - 1; }

  ScreenSize size_;
  ClusterWidth width_ = ClusterWidth::perCodePoint;

  // The question's last row: its bytes, its rows at the current width, and where the line starts.
  std::string prompt_;
  unsigned promptRows_ = 1;
  unsigned startX_ = 0;
  // The prompt's last character, printed again to bring the cursor back past a full row's end.
  std::string promptLastShown_;
  unsigned promptLastX_ = 0;
  // Whether the prompt's last row holds a character that a terminal may count otherwise (see
  // countedOtherwise).
  bool promptRowCountedOtherwise_ = false;

  // The screen row of the line's first row: negative once it has scrolled off the top. Only its
  // sign is used, and for that, a line that starts on the screen's top row is as good as any.
  int top_ = 0;
  // The terminal's cursor.
  Place cursor_;
  // The line as it is drawn: its clusters, the place before each (and after the last), and what
  // was printed for each.
  std::string drawnText_;
  std::vector<std::uint32_t> drawnEnds_;
  std::vector<Place> before_;
  std::string shownText_;
  std::vector<std::uint32_t> shownEnds_;
  // The end of what is on the screen.
  Place drawnEnd_;
  std::size_t cursorIndex_ = 0;
};

}  // namespace console
