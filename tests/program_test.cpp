// The program's whole course, driven in-process from scripted input: exact text, colours, clears,
// waits and key waits in their order.

#include <string>

#include <gtest/gtest.h>

#include "flow/program.h"
#include "support/expected_texts.h"
#include "support/recording_console.h"

namespace {

using testing_support::ANOTHER_CALCULATION_MENU;
using testing_support::FIRST_NUMBER_QUESTION;
using testing_support::FULL_SCREEN_REQUEST;
using testing_support::HELP_CONTINUATION_MENU;
using testing_support::INTRO_MENU;
using testing_support::INVALID_CHOICE;
using testing_support::INVALID_NUMBER;
using testing_support::KEY_WAIT;
using testing_support::OPENING;
using testing_support::OPERATIONS_MENU;
using testing_support::ScriptedDialogue;
using testing_support::SECOND_NUMBER_QUESTION;
using testing_support::TOPIC_QUESTION;
using testing_support::WELCOME;

// Plays one script through a fresh dialogue, so nothing carries over from one run to the next. A
// script need not reach the program's end: when its text runs out, the dialogue stops at the
// question then open, and the transcript ends there.
std::string run(const std::string& script) {
  ScriptedDialogue session(script);
  flow::runProgram(session.dialogue);
  // The transcript flushes the output buffer before it reads the sink, so text still held in the
  // buffer is included, along with the markers for colours, clears and waits.
  return session.transcript();
}

// The script answers in order: the name, s to skip the intro, 4 for division, the operands 7 and
// 2, and n to stop. The whole transcript is compared, so an extra or missing marker fails as
// surely as wrong text does.
TEST(Program, SkippingTheIntroLeadsThroughOneCalculationToTheClosingKeyWait) {
  EXPECT_EQ(run("Ann\ns\n4\n7\n2\nn\n"), OPENING + INTRO_MENU + "{249}{clear}" + WELCOME + OPERATIONS_MENU + "{clear}" +
                                             FIRST_NUMBER_QUESTION + SECOND_NUMBER_QUESTION +
                                             "You chose the operation: Division\n"
                                             "Your first number: 7\n"
                                             "Your second number: 2\n"
                                             "The result is = 3.5\n" +
                                             ANOTHER_CALCULATION_MENU + "{clear}" + KEY_WAIT);
}

// The script ends right after the choice, and only the start of the transcript is compared, so
// whatever the intro itself writes after the key wait doesn't matter here.
TEST(Program, ChoosingTheIntroAsksForFullScreenAndWaitsForAKeyFirst) {
  const std::string transcript = run("Ann\ni\n");
  const std::string expectedStart = OPENING + INTRO_MENU + FULL_SCREEN_REQUEST + KEY_WAIT;
  EXPECT_EQ(transcript.substr(0, expectedStart.size()), expectedStart);
}

// Only the line end is dropped, whether LF or CRLF: spaces around the name stay, and an empty line
// gives an empty name.
TEST(Program, TheNameIsTheWholeFirstLineWithoutItsLineEnd) {
  const std::pair<std::string, std::string> cases[] = {
      {"Ann Marie Smith\n", "Ann Marie Smith"},
      {"\n", ""},
      {"Ann\r\n", "Ann"},
      {"  Ann  \n", "  Ann  "},
  };
  for (const auto& [typed, name] : cases) {
    // Each typed name brings its own line end, so the s starts the next line. Operation 1 takes
    // two operands, which matters because the name is shown a second time only in the question for
    // the second number.
    const std::string transcript = run(typed + "s\n1\n1\n2\nn\n");
    EXPECT_NE(transcript.find("welcome to the calculator " + name + ", I hope"), std::string::npos) << typed;
    EXPECT_NE(transcript.find("Thanks, " + name + ", Please enter"), std::string::npos) << typed;
  }
}

// The two bytes of é must be refused together; refused one by one, they would give two error lines
// and two more menus. Operation 6 takes a single operand, so no second number is asked for.
TEST(Program, AKeyOfSeveralBytesIsOneWrongAnswer) {
  // é at the operations menu: one error line, one box, then the absolute value of -3.
  EXPECT_EQ(run("Ann\ns\n\xc3\xa9\n6\n-3\nn\n"), OPENING + INTRO_MENU + "{249}{clear}" + WELCOME + OPERATIONS_MENU +
                                                     INVALID_CHOICE + OPERATIONS_MENU + "{clear}" +
                                                     FIRST_NUMBER_QUESTION +
                                                     "You chose the operation: Absolute Value\n"
                                                     "Your number: -3\n"
                                                     "The result is = 3\n" +
                                                     ANOTHER_CALCULATION_MENU + "{clear}" + KEY_WAIT);
}

TEST(Program, TheNameIsShownInCaretNotationWhereTheScreenActsOnControlsAndAsTypedElsewhere) {
  struct Case {
    std::string typed;
    std::string onATerminal;  // a pipe, a file and the Windows console show it as typed
  };
  // In caret notation, ESC (0x1b) becomes ^[ and DEL (0x7f) becomes ^?, while U+009B, typed as the
  // bytes c2 9b, becomes M-^[. Tabs and printable UTF-8 stay as they are. The last name is split
  // into two literals because the 0 after \x9b would otherwise be read as a further hex digit.
  const Case cases[] = {
      {"Ann", "Ann"},
      {"Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x98\x80",
       "Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x98\x80"},
      {"Ann\x1b[2J", "Ann^[[2J"},
      {"Anx\x1b[D\x1b[D", "Anx^[[D^[[D"},  // arrow keys typed into the line
      {"A\tB\x7f\xc2\x9b"
       "0m",
       "A\tB^?M-^[0m"},
  };
  for (const Case& c : cases) {
    for (const bool terminal : {false, true}) {
      ScriptedDialogue session(c.typed + "\ns\n4\n7\n2\nn\n");
      // Set before the program runs; the script is the same in both passes, so any difference in
      // the name shown comes from this flag alone.
      session.device.actsOnControls = terminal;
      flow::runProgram(session.dialogue);
      const std::string& shown = terminal ? c.onATerminal : c.typed;
      const std::string transcript = session.transcript();
      EXPECT_NE(transcript.find("welcome to the calculator " + shown + ", I hope"), std::string::npos)
          << c.onATerminal << (terminal ? " on a terminal" : " on a pipe");
      EXPECT_NE(transcript.find("Thanks, " + shown + ", Please enter"), std::string::npos)
          << c.onATerminal << (terminal ? " on a terminal" : " on a pipe");
    }
  }
}

TEST(Program, ALongNameIsCutOnACharacterBoundary) {
  // The name keeps 64 KiB; a character that the cut would split goes whole, and nothing of it is
  // left to answer the intro's question.
  const std::string kept(64 * 1024 - 1, 'a');
  // The 65535 letters leave room for one byte. é needs two and goes whole, and the "tail" behind
  // it is dropped too, although its t would fit. In the last case z takes the free byte and the
  // three-byte character after it goes.
  for (const std::string& tail : {std::string("\xc3\xa9"), std::string("\xc3\xa9tail"), std::string("z\xe6\x97\xa5")}) {
    const std::string transcript = run(kept + tail + "\ns\n6\n-3\nn\n");
    const std::string expectedName = tail[0] == 'z' ? kept + "z" : kept;
    EXPECT_TRUE(transcript.find("welcome to the calculator " + expectedName + ", I hope") != std::string::npos)
        << tail.size();
    // The answers after the name are all valid, so this error could only come from bytes of the
    // name left in the input.
    EXPECT_EQ(transcript.find(INVALID_CHOICE), std::string::npos);
  }
}

TEST(Program, TypedAheadTextAfterTheIntroChoiceAnswersTheNextQuestion) {
  // "S" and "x" on one line: the x meets the operations menu and is refused there.
  const std::string transcript = run("Ann\nSx\n");
  const std::string expectedEnd = OPERATIONS_MENU + INVALID_CHOICE + OPERATIONS_MENU;
  // Without this check, a transcript shorter than the expected end would make the unsigned
  // subtraction wrap around, and substr would throw instead of the test failing with a clear
  // message.
  ASSERT_GE(transcript.size(), expectedEnd.size());
  EXPECT_EQ(transcript.substr(transcript.size() - expectedEnd.size()), expectedEnd);
}

TEST(Program, EndOfInputAtAnyQuestionEndsTheDialogueThere) {
  // Each script stops at a different question; the transcript must end with that question.
  const std::pair<std::string, std::string> cases[] = {
      {"", OPENING + INTRO_MENU},
      {"Ann", "!!!!!Make you screen full screen!!!!!\n" + INTRO_MENU},
      {"Ann\n", INTRO_MENU},
      {"Ann\nq\n", "please enter a valid one!\n" + INTRO_MENU},
      {"Ann\ns\n", OPERATIONS_MENU},
      {"Ann\ns\n4\n", "{clear}" + FIRST_NUMBER_QUESTION},
      {"Ann\ns\n4\n7\n", SECOND_NUMBER_QUESTION},
      {"Ann\ns\n4\n7 x\n", INVALID_NUMBER + SECOND_NUMBER_QUESTION},
      {"Ann\ns\n4\n7 2\n", ANOTHER_CALCULATION_MENU},
      {"Ann\ns\nh\n", OPERATIONS_MENU + TOPIC_QUESTION},
      {"Ann\ns\nh\n1\n", HELP_CONTINUATION_MENU},
  };
  for (const auto& [script, expectedEnd] : cases) {
    const std::string transcript = run(script);
    ASSERT_GE(transcript.size(), expectedEnd.size()) << script;
    EXPECT_EQ(transcript.substr(transcript.size() - expectedEnd.size()), expectedEnd) << "script: " << script;
    // The recording device writes this marker for every key wait, so its absence shows that the
    // program left without asking for a key.
    EXPECT_EQ(transcript.find("{key}"), std::string::npos) << "no closing key wait after the input ended: " << script;
  }
}

TEST(Program, AKeyWaitThatMeetsTheEndOfTheKeyboardEndsTheDialogueThere) {
  // The terminal gone (a hang-up): no key will come, so the intro does not start, and the line of the
  // prompt is left open, for whatever ends the run to close.
  const std::string keyWaitEnded = "Press any key to continue . . . {key}";
  // The first script meets the key wait before the intro, the second the one that closes the
  // program.
  for (const char* script : {"Ann\ni\n", "Ann\ns\n4\n7\n2\nn\n"}) {
    ScriptedDialogue session(script);
    // The device still writes its {key} marker, then reports that no key came.
    session.device.keyboardEnded = true;
    flow::runProgram(session.dialogue);
    const std::string transcript = session.transcript();
    ASSERT_GE(transcript.size(), keyWaitEnded.size()) << script;
    EXPECT_EQ(transcript.substr(transcript.size() - keyWaitEnded.size()), keyWaitEnded) << script;
  }
}

// Two calculations in one run: the floor of -0.5 is -1, then y leads to another, where the ceiling
// of 2.1 is 3. The capital S and N show that letter choices are taken in either case.
TEST(Program, TheLastActIsTheKeyWaitOnAClearedScreen) {
  const std::string transcript = run("Ann\nS\n9\n-0.5\ny\n8\n2.1\nN\n");
  const std::string expectedEnd = "The result is = 3\n" + ANOTHER_CALCULATION_MENU + "{clear}" + KEY_WAIT;
  ASSERT_GE(transcript.size(), expectedEnd.size());
  EXPECT_EQ(transcript.substr(transcript.size() - expectedEnd.size()), expectedEnd);
  // The expected end covers only the second result, so the first one is looked for separately.
  EXPECT_NE(transcript.find("The result is = -1\n"), std::string::npos);
}

}  // namespace
