#pragma once
// The screen operations as ANSI escape sequences, for every console that understands them (a POSIX
// terminal, the browser's terminal).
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
// Nothing else is needed: the screen is ours only in colour and content, never in mode, so there is
// no alternate screen to leave and no cursor to show again. When the output is not a terminal, or is
// one that understands no escape sequence, not one escape byte is written and the output is exactly
// the dialogue. When the user has asked for no colour, no SGR sequence is written, not even the
// reset: the screen is still cleared and redrawn, in the terminal's own colours.

#include <array>
#include <cstddef>
#include <cstdint>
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
