#pragma once
// The platform side of the console: one implementation per platform, plus a recording one in tests.
// Everything above this interface is plain standard C++.

#include <cstdint>
#include <string_view>

namespace console {

// The part of the screen text can be drawn in without wrapping or scrolling, in character cells.
// Zero in either means the size is not known (output that is not a terminal, a terminal that does
// not tell).
struct WindowSize {
  unsigned rows = 0;
  unsigned columns = 0;

  [[nodiscard]] constexpr bool known() const { return rows > 0 && columns > 0; }
  friend constexpr bool operator==(const WindowSize&, const WindowSize&) = default;
};

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  // Fills the screen with blanks in the given attribute without moving the cursor.
  virtual void fillScreen(std::uint16_t attribute) = 0;
  // Text written from now on shows in this attribute.
  virtual void applyAttribute(std::uint16_t attribute) = 0;
  // Empties the screen in the current attribute and puts the cursor at the top-left.
  virtual void clearScreen() = 0;
  // Replaces what the screen shows with these lines (each ending in "\n", none wider than the
  // window, fewer than its rows), drawn from the top-left in the current attribute. Unlike a clear
  // and the text, it leaves nothing of the old screen in a terminal's scrollback.
  virtual void redrawScreen(std::string_view lines) = 0;
  // Waits for one key press, where there is a keyboard to wait on; the prompt is written by the caller.
  // Gives false when the keyboard's input ends instead (the terminal is gone): no key will come.
  [[nodiscard]] virtual bool waitForKey() = 0;
  virtual void sleepMs(unsigned milliseconds) = 0;
  // The window's size as it is now; the user may change it at any moment.
  virtual WindowSize windowSize() { return {}; }
  // Whether control characters in the text act on the screen, as ESC does on a terminal that takes
  // escape sequences: text the user typed must then be shown in a visible form. Decided once at
  // start-up; a pipe, a file and the Windows console take the text as it is.
  [[nodiscard]] virtual bool actsOnControlCharacters() const { return false; }
  // Whether the user sees each line as they type it: a keyboard whose lines show on this screen.
  [[nodiscard]] virtual bool showsTypedLines() const { return false; }
  // Brackets an update that should appear at once; devices that cannot hold the screen ignore them.
  virtual void beginFrame() {}
  virtual void endFrame() {}
};

}  // namespace console
