#pragma once
// The platform side of the console: one implementation per platform, plus a recording one in tests.
// Everything above this interface is plain standard C++.

#include <cstdint>

namespace console {

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  // Fills the screen with blanks in the given attribute without moving the cursor.
  virtual void fillScreen(std::uint16_t attribute) = 0;
  // Text written from now on shows in this attribute.
  virtual void applyAttribute(std::uint16_t attribute) = 0;
  // Empties the screen in the current attribute and puts the cursor at the top-left.
  virtual void clearScreen() = 0;
  // Waits for one key press, where there is a keyboard to wait on; the prompt is written by the caller.
  virtual void waitForKey() = 0;
  virtual void sleepMs(unsigned milliseconds) = 0;
  // Brackets an update that should appear at once; devices that cannot hold the screen ignore them.
  virtual void beginFrame() {}
  virtual void endFrame() {}
};

}  // namespace console
