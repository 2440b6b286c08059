// The escape sequences the ANSI device writes for each choice a platform makes at start-up: a
// terminal in colour, a terminal without colour (NO_COLOR), and an output that takes no escape
// sequence (a pipe, a dumb terminal).

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/ansi.h"
#include "console/console_colour.h"
#include "support/memory_output.h"

namespace {

using console::Colours;

// The ANSI device with the platform's parts left out: no keyboard, no clock, no window.
class BareAnsiDevice final : public console::AnsiDevice {
 public:
  BareAnsiDevice(console::BufferedOutput& output, bool outputIsTerminal, Colours colours)
      : AnsiDevice(output, outputIsTerminal, colours) {}

  bool waitForKey() override { return true; }
  void sleepMs(unsigned /*milliseconds*/) override {}

  std::vector<std::string> coloursWritten;

 protected:
  void colourWritten(std::string_view sgr) override { coloursWritten.emplace_back(sgr); }
};

struct Choice {
  const char* name;
  bool outputIsTerminal;
  Colours colours;
  const char* expected;  // the whole output of the dialogue below
  bool colourRemembered;
};

TEST(AnsiDevice, EachChoiceWritesItsSequencesAndTheTextAlwaysTheSame) {
  // Colour adds only SGR sequences to the screen control, and escapes add only sequences to the text.
  const Choice choices[] = {
      {"terminal in colour", true, Colours::shown,
       "\x1b[94;107m\x1b[2J\x1b[94;107mName: \x1b[91;107mbox\n\x1b[94;107m\x1b[H\x1b[2JHello\n"
       "\x1b[?2026h\x1b[H\x1b[Kframe 1\n\x1b[Kframe 2\n\x1b[J\x1b[?2026lbye\x1b[0m",
       true},
      {"terminal without colour", true, Colours::none,
       "\x1b[2JName: box\n\x1b[H\x1b[2JHello\n\x1b[?2026h\x1b[H\x1b[Kframe 1\n\x1b[Kframe 2\n\x1b[J\x1b[?2026lbye",
       false},
      {"no escape sequences", false, Colours::shown, "Name: box\nHello\nframe 1\nframe 2\nbye", false},
      {"no escape sequences and no colour", false, Colours::none, "Name: box\nHello\nframe 1\nframe 2\nbye", false},
  };
  for (const Choice& choice : choices) {
    SCOPED_TRACE(choice.name);
    // Every operation once, as a dialogue makes them: fill, colour changes, clear, an intro frame, the end.
    testing_support::MemoryOutput output;
    BareAnsiDevice device(output.buffer, choice.outputIsTerminal, choice.colours);
    console::Console screen(device, output.buffer);
    screen.initConsole();
    output.buffer.append("Name: ");
    screen.setForeground(console::BOX_COLOUR);
    output.buffer.append("box\n");
    screen.setForeground(console::TEXT_COLOUR);
    screen.clearScreen();
    output.buffer.append("Hello\n");
    screen.beginFrame();
    screen.redrawScreen("frame 1\nframe 2\n");
    screen.endFrame();
    output.buffer.append("bye");
    EXPECT_EQ(device.restoreConsole(), choice.outputIsTerminal);
    EXPECT_EQ(output.text(), choice.expected);
    EXPECT_EQ(!device.coloursWritten.empty(), choice.colourRemembered);
    // Text the user typed is shown in caret notation exactly where escape sequences are written.
    EXPECT_EQ(device.actsOnControlCharacters(), choice.outputIsTerminal);
  }
}

}  // namespace
