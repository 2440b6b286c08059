// The colour vocabulary, its terminal form, and the screen operations' order against the text.

#include <string>

#include <gtest/gtest.h>

#include "console/ansi.h"
#include "console/console_colour.h"
#include "support/recording_console.h"

namespace {

TEST(ColourConstants, ForegroundInLowBitsBackgroundFourBitsUp) {
  using namespace console;
  const std::uint16_t foregrounds[] = {fWHITE,      fBLACK,         fBLUE,   fGREEN,       fTEAL,         fRED,
                                       fPURPLE,     fBROWN,         fGREY,   fBRIGHT_BLUE, fBRIGHT_GREEN, fBRIGHT_TEAL,
                                       fBRIGHT_RED, fBRIGHT_PURPLE, fYELLOW, fBRIGHT_WHITE};
  const std::uint16_t backgrounds[] = {bWHITE,      bBLACK,         bBLUE,   bGREEN,       bTEAL,         bRED,
                                       bPURPLE,     bBROWN,         bGREY,   bBRIGHT_BLUE, bBRIGHT_GREEN, bBRIGHT_TEAL,
                                       bBRIGHT_RED, bBRIGHT_PURPLE, bYELLOW, bBRIGHT_WHITE};
  // White and grey share 7, and the values step from 7 to 9, so no constant here yields 8.
  const std::uint16_t expectedForegrounds[] = {7, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(foregrounds[i], expectedForegrounds[i]) << i;
    EXPECT_EQ(backgrounds[i], expectedForegrounds[i] * 16) << i;
  }
  // The attribute is the sum of both halves: 240 for the bright white background plus 9, 12 or 2
  // for the text, box and definition foregrounds.
  EXPECT_EQ((ConsoleColour{TEXT_COLOUR, bBRIGHT_WHITE}.attribute()), 249);
  EXPECT_EQ((ConsoleColour{BOX_COLOUR, bBRIGHT_WHITE}.attribute()), 252);
  EXPECT_EQ((ConsoleColour{DEFINITION_COLOUR, bBRIGHT_WHITE}.attribute()), 242);
}

TEST(AnsiColours, AttributeBitsMapToSgrColourBits) {
  // Attributes hold blue in bit 0 and red in bit 2, SGR the other way round, so 1 becomes 34 and 4
  // becomes 31, while 2 and 5 keep their digit. Bit 3 of each half moves the base from 30 to 90 or
  // from 40 to 100: 0xC0 is 8 + 4 in the background, hence 101.
  const std::pair<std::uint16_t, const char*> cases[] = {
      {249, "\x1b[94;107m"},  // bright blue on bright white
      {252, "\x1b[91;107m"},  // bright red
      {242, "\x1b[32;107m"},  // green
      {0x00, "\x1b[30;40m"}, {0x07, "\x1b[37;40m"}, {0x01, "\x1b[34;40m"},  {0x04, "\x1b[31;40m"},
      {0x06, "\x1b[33;40m"}, {0x03, "\x1b[36;40m"}, {0x05, "\x1b[35;40m"},  {0x0E, "\x1b[93;40m"},
      {0x70, "\x1b[30;47m"}, {0x1F, "\x1b[97;44m"}, {0xC0, "\x1b[30;101m"}, {0xF0, "\x1b[30;107m"},
  };
  for (const auto& [attribute, sequence] : cases)
    EXPECT_EQ(console::SgrSequence(attribute).view(), sequence) << attribute;
}

TEST(Console, OperationsReachTheDeviceInOrderWithTheText) {
  testing_support::ScriptedDialogue session("");
  auto& screen = session.console;
  screen.initConsole();
  session.output << "a";
  // Only the low four bits change: 249 becomes 240 + 12 = 252.
  screen.setForeground(console::fBRIGHT_RED);
  screen.setForeground(console::fBRIGHT_RED);  // repeated on purpose: applied again all the same
  session.output << "b";
  screen.clearScreen();
  screen.waitMs(200);
  EXPECT_TRUE(screen.pauseForKey());
  // Text must come out ahead of the operation that follows it; if it lingered in a buffer, "a"
  // would land after {252} and take the wrong colour.
  EXPECT_EQ(session.transcript(),
            "{fill 249}{249}a{252}{252}b{clear}{wait 200}Press any key to continue . . . {key}\n");
  EXPECT_EQ(screen.colour().attribute(), 252);
}

}  // namespace
