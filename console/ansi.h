#pragma once
// The screen operations as ANSI escape sequences, for every console that understands them (a POSIX
// terminal, the browser's terminal). The page's own JavaScript names the sequences it writes and
// reads in web/page/ansi.js.
//
// Escape sequences written, and only when the output is a terminal:
//   ESC [ <fg> ; <bg> m   SGR: colours of the text that follows (see SgrSequence)
//   ESC [ 2 J             ED: erase the whole screen in the current background; the cursor stays
//   ESC [ H               CUP: cursor to the top-left corner
//   ESC [ K               EL: erase from the cursor to the end of its row, in the current background
//   ESC [ J               ED: erase from the cursor to the end of the screen, likewise
//   ESC [ ? 2026 h / l    synchronized output on / off: the terminal shows an update only once it is
//                         whole; terminals that do not know the mode ignore it
//   ESC [ 0 m             SGR reset: the terminal's own colours again, when the program ends
// and, for the line editor (console/line_screen.h) on a terminal:
//   CR                    to the start of the cursor's row
//   ESC [ n A / B / C / D CUU, CUD, CUF, CUB: the cursor n rows up, n rows down, n columns right,
//                         n columns left
//   ESC [ row ; column H  CUP: the cursor to a cell, counted from 1 (after a resize)
//   ESC [ n X             ECH: erase n cells from the cursor on, in the current background
//   ESC [ 6 n             DSR: asks where the cursor is; the terminal answers ESC [ row ; column R
//   ESC [ ? 2027 $ p      DECRQM: asks whether the terminal keeps grapheme clusters together (a
//                         cluster then takes the width of its first character); answered
//                         ESC [ ? 2027 ; n $ y, n 1 or 3 for yes
//   ESC [ c               DA1: asks what the terminal is; every terminal answers, after any answer
//                         to the questions before it, so its answer says that no other is to come
//   ESC 7 / ESC 8         DECSC, DECRC: save the cursor before those first questions and put it back
//                         after them, then ESC [ K: a parser that prints part of a question (macOS's
//                         Terminal prints DECRQM's p) leaves nothing of it on the screen
//   ESC [ ? 2004 h / l    bracketed paste on / off, while the editor reads a line: the terminal puts
//                         a paste between ESC [ 200 ~ and ESC [ 201 ~, and the editor takes it as text
// Nothing else is needed: the screen is ours only in colour and content, and in no mode but the
// paste's, which is off again whenever the editor does not read (at every line handed over, at a
// signal, at Ctrl-Z), so there is no alternate screen to leave and no cursor to show again. When
// the output is not a terminal, or is one that understands no escape sequence, not one escape byte
// is written and the output is exactly the dialogue. When the user has asked for no colour, no SGR
// sequence is written, not even the reset: the screen is still cleared and redrawn, in the
// terminal's own colours.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/buffered_streams.h"
#include "console/platform.h"

namespace console {

// The attribute maps bit for bit: the console's blue/green/red bits (1/2/4) are ANSI's colour bits
// 4/2/1, and the intensity bit picks the bright range (90-97 foreground, 100-107 background).
// 249, bright blue on bright white, becomes ESC[94;107m.
class SgrSequence {
 public:
  explicit SgrSequence(std::uint16_t attribute);
  [[nodiscard]] std::string_view view() const { return {chars_.data(), length_}; }

 private:
  std::array<char, 12> chars_;  // the longest is ESC[97;107m, 10 characters
  std::size_t length_;
};

inline constexpr std::string_view SGR_RESET = "\x1b[0m";

// The line editor's sequences (see the top of this file); each appends to `out`.
namespace ansi {
inline constexpr std::string_view ERASE_TO_ROW_END = "\x1b[K";
inline constexpr std::string_view ERASE_TO_SCREEN_END = "\x1b[J";
inline constexpr std::string_view SAVE_CURSOR =
    "\x1b"
    "7";  // DECSC
inline constexpr std::string_view RESTORE_CURSOR =
    "\x1b"
    "8";  // DECRC
inline constexpr std::string_view ASK_CURSOR_PLACE = "\x1b[6n";
inline constexpr std::string_view ASK_CLUSTER_MODE = "\x1b[?2027$p";
// Bracketed paste (mode 2004): the terminal puts what is pasted between ESC [ 200 ~ and ESC [ 201 ~.
inline constexpr std::string_view BRACKET_PASTES = "\x1b[?2004h";
inline constexpr std::string_view STOP_BRACKETING_PASTES = "\x1b[?2004l";
inline constexpr std::string_view ASK_DEVICE_ATTRIBUTES = "\x1b[c";
void cursorUp(std::string& out, unsigned rows);
void cursorDown(std::string& out, unsigned rows);
void cursorForward(std::string& out, unsigned columns);
void cursorBackward(std::string& out, unsigned columns);
void cursorTo(std::string& out, unsigned row, unsigned column);  // both counted from 0
void eraseCells(std::string& out, unsigned cells);
}  // namespace ansi

// Whether the device sets colours at all; `none` when the user has asked for no colour.
enum class Colours : bool { none, shown };

// The screen half of a terminal's device; a platform adds the key wait, the timed wait and the
// window's size.
class AnsiDevice : public PlatformDevice {
 public:
  void fillScreen(std::uint16_t attribute) override;
  void applyAttribute(std::uint16_t attribute) override;
  void clearScreen() override;
  void redrawScreen(std::string_view lines) override;
  void beginFrame() override;
  void endFrame() override;
  [[nodiscard]] bool actsOnControlCharacters() const override { return outputIsTerminal_; }
  // The terminal's own colours again.
  bool restoreConsole() override;

 protected:
  // `outputIsTerminal`: the output is a terminal that understands escape sequences. Both choices are
  // the platform's, made once at start-up.
  AnsiDevice(BufferedOutput& output, bool outputIsTerminal, Colours colours = Colours::shown)
      : output_(output), outputIsTerminal_(outputIsTerminal), coloursShown_(colours == Colours::shown) {}

  // Each colour sequence as it is written, for a platform that must write it again later; never
  // called without colours.
  virtual void colourWritten(std::string_view /*sgr*/) {}

  [[nodiscard]] BufferedOutput& output() { return output_; }
  [[nodiscard]] bool outputIsTerminal() const { return outputIsTerminal_; }

 private:
  BufferedOutput& output_;
  bool outputIsTerminal_;
  bool coloursShown_;
};

}  // namespace console
