#pragma once
// The console's colour vocabulary and the four screen operations every part of the dialogue uses.
//
// Colours are console character attributes: the low four bits are the foreground
// (1 blue, 2 green, 4 red, 8 intensity), the next four the background.

#include <cstdint>
#include <string>
#include <string_view>

#include "console/buffered_streams.h"
#include "console/console_device.h"

namespace console {

// Foreground constants, in the console's order.
inline constexpr std::uint16_t fWHITE = 7;
inline constexpr std::uint16_t fBLACK = 0;
inline constexpr std::uint16_t fBLUE = 1;
inline constexpr std::uint16_t fGREEN = 2;
inline constexpr std::uint16_t fTEAL = 3;
inline constexpr std::uint16_t fRED = 4;
inline constexpr std::uint16_t fPURPLE = 5;
inline constexpr std::uint16_t fBROWN = 6;
inline constexpr std::uint16_t fGREY = 7;
inline constexpr std::uint16_t fBRIGHT_BLUE = 9;
inline constexpr std::uint16_t fBRIGHT_GREEN = 10;
inline constexpr std::uint16_t fBRIGHT_TEAL = 11;
inline constexpr std::uint16_t fBRIGHT_RED = 12;
inline constexpr std::uint16_t fBRIGHT_PURPLE = 13;
inline constexpr std::uint16_t fYELLOW = 14;
inline constexpr std::uint16_t fBRIGHT_WHITE = 15;

// Background constants: the same bits, four places up.
inline constexpr std::uint16_t bWHITE = 112;
inline constexpr std::uint16_t bBLACK = 0;
inline constexpr std::uint16_t bBLUE = 16;
inline constexpr std::uint16_t bGREEN = 32;
inline constexpr std::uint16_t bTEAL = 48;
inline constexpr std::uint16_t bRED = 64;
inline constexpr std::uint16_t bPURPLE = 80;
inline constexpr std::uint16_t bBROWN = 96;
inline constexpr std::uint16_t bGREY = 112;
inline constexpr std::uint16_t bBRIGHT_BLUE = 144;
inline constexpr std::uint16_t bBRIGHT_GREEN = 160;
inline constexpr std::uint16_t bBRIGHT_TEAL = 176;
inline constexpr std::uint16_t bBRIGHT_RED = 192;
inline constexpr std::uint16_t bBRIGHT_PURPLE = 208;
inline constexpr std::uint16_t bYELLOW = 224;
inline constexpr std::uint16_t bBRIGHT_WHITE = 240;

// The three colour roles: every colour change in the program picks one of these foregrounds.
inline constexpr std::uint16_t TEXT_COLOUR = fBRIGHT_BLUE;
inline constexpr std::uint16_t BOX_COLOUR = fBRIGHT_RED;
inline constexpr std::uint16_t DEFINITION_COLOUR = fGREEN;

struct ConsoleColour {
  std::uint16_t foreground = fBRIGHT_BLUE;
  std::uint16_t background = bBRIGHT_WHITE;

  [[nodiscard]] constexpr std::uint16_t attribute() const {
    return static_cast<std::uint16_t>(foreground | background);
  }
};

// What the key wait writes before it waits, as the Windows command interpreter's PAUSE does.
inline constexpr std::string_view KEY_WAIT_PROMPT = "Press any key to continue . . . ";

// The console as the dialogue sees it: the current colour plus the screen operations, carried out
// by a platform device. Text itself goes to the dialogue's output, which the device shares, so text
// and screen operations reach the screen in the order they were made.
class Console {
 public:
  Console(ConsoleDevice& device, BufferedOutput& output) : device_(device), output_(output) {}

  // The start-up fill: screen emptied in bright blue on bright white, which becomes current.
  void initConsole();
  // Stores the foreground and applies it, even when it is already the current one.
  void setForeground(std::uint16_t foreground);
  // Empties the screen in the current colours; the next text starts at the top-left.
  void clearScreen();
  // Replaces the screen's contents with these lines, which must fit the window (see ConsoleDevice).
  void redrawScreen(std::string_view lines) { device_.redrawScreen(lines); }
  // Writes the key-wait prompt, waits for one key where there is a keyboard, then ends the line.
  // Gives false, the line left open, when the input ends instead of a key: nobody is left to press
  // one.
  [[nodiscard]] bool pauseForKey();
  void waitMs(unsigned milliseconds);

  // An update that should reach the screen whole (an animation frame): between these two calls
  // the device may hold the screen still.
  void beginFrame() { device_.beginFrame(); }
  void endFrame() { device_.endFrame(); }
  // Text the user typed (the name), as this console must be given it to show what was typed: where
  // the screen acts on control characters, each of them in caret notation (console/user_text.h), so
  // that a typed arrow key shows as ^[[D and a typed ESC [ 2 J clears nothing; elsewhere (a pipe, a
  // file, the Windows console) the bytes unchanged. Made once per text, not at every write of it.
  [[nodiscard]] std::string shownUserText(std::string typed) const;

  // Read afresh on every call: the window may have been resized since the last one.
  [[nodiscard]] WindowSize windowSize() { return device_.windowSize(); }

  [[nodiscard]] const ConsoleColour& colour() const { return colour_; }

 private:
  ConsoleDevice& device_;
  BufferedOutput& output_;
  ConsoleColour colour_;
};

}  // namespace console
