/*
 * Keeps the current colour pair and passes screen operations to the device, flushing buffered
 * output before either kind of wait so the user sees it.
 */
#include "console/console_colour.h"

#include "console/user_text.h"

namespace console {

void Console::initConsole() {
  colour_ = ConsoleColour{fBRIGHT_BLUE, bBRIGHT_WHITE};
  device_.fillScreen(colour_.attribute());
  // The fill promises only blank cells; this call colours the text that follows.
  device_.applyAttribute(colour_.attribute());
}

void Console::setForeground(std::uint16_t foreground) {
  colour_.foreground = foreground;
  // The stored background goes along: foreground 12 with background 240 gives 252.
  device_.applyAttribute(colour_.attribute());
}

void Console::clearScreen() { device_.clearScreen(); }

bool Console::pauseForKey() {
  output_ << KEY_WAIT_PROMPT;
  output_.flush();
  if (!device_.waitForKey()) return false;
  output_ << '\n';
  return true;
}

void Console::waitMs(unsigned milliseconds) {
  // Whatever was written before a pause must be on the screen during it.
  output_.flush();
  device_.sleepMs(milliseconds);
}

std::string Console::shownUserText(std::string typed) const {
  if (!device_.actsOnControlCharacters()) return typed;
  return caretNotation(typed);
}

}  // namespace console
