// The program's whole course, driven in-process from scripted input: exact text, colours, clears,
// waits and key waits in their order.

#include <string>

#include <gtest/gtest.h>

#include "flow/program.h"
#include "support/recording_console.h"

namespace {

using testing_support::ScriptedDialogue;

const std::string INTRO_BOX =
    "{252}___________________\n"
    "|     OPTIONS     |\n"
    "|[I] See Intro    |\n"
    "|[S] Skip Intro   |\n"
    "|_________________|\n"
    "{249}Enter a choice from above: ";

const std::string OPERATIONS_MENU =
    "{252}________________________\n"
    "|       OPTIONS        |\n"
    "|[1] for addition      |\n"
    "|[2] for subraction    |\n"
    "|[3] for multiplication|\n"
    "|[4] for division      |\n"
    "|[5] for modulus       |\n"
    "|[6] for absolute value|\n"
    "|[7] for sqaure root   |\n"
    "|[8] for ceiling       |\n"
    "|[9] for floor         |\n"
    "|[0] for power         |\n"
    "|[h] for definitions   |\n"
    "|______________________|\n"
    "{249}Please enter an option or operation from above: ";

const std::string ANOTHER_CALCULATION_MENU =
    "{252}____________________________\n"
    "|         OPTIONS          |\n"
    "|[Y] Do another calculation|\n"
    "|[N] Exit Calculator       |\n"
    "|__________________________|\n"
    "{249}Enter an option from above: ";

const std::string OPENING =
    "{fill 249}{249}Before we start, please enter your name: \n\n!!!!!Make you screen full screen!!!!!\n";

std::string run(const std::string& script) {
  ScriptedDialogue session(script);
  flow::runProgram(session.dialogue);
  return session.transcript();
}

TEST(Program, SkippingTheIntroLeadsThroughOneCalculationToTheClosingKeyWait) {
  EXPECT_EQ(run("Ann\ns\n4\n7\n2\nn\n"),
            OPENING + INTRO_BOX + "{249}{clear}" +
                "Hello, and welcome to the calculator Ann, I hope you enjoy your time with me.\n"
                " - Your Computer\n\n{wait 1000}" +
                OPERATIONS_MENU + "{clear}" +
                "Please enter a number, then press enter: "
                "Thanks, Ann, Please enter a second number, then press enter: "
                "You chose the operation: Division\n"
                "Your first number: 7\n"
                "Your second number: 2\n"
                "The result is = 3.5\n" +
                ANOTHER_CALCULATION_MENU + "{clear}" + "Press any key to continue . . . {key}\n");
}

TEST(Program, ChoosingTheIntroAsksForFullScreenAndWaitsForAKeyFirst) {
  const std::string transcript = run("Ann\ni\n");
  const std::string expectedStart =
      OPENING + INTRO_BOX + "Please make DOS Full Screen, then press enter\nPress any key to continue . . . {key}\n";
  EXPECT_EQ(transcript.substr(0, expectedStart.size()), expectedStart);
}

TEST(Program, TheNameIsTheWholeFirstLineWithoutItsLineEnd) {
  const std::pair<std::string, std::string> cases[] = {
      {"Ann Marie Smith\n", "Ann Marie Smith"},
      {"\n", ""},
      {"Ann\r\n", "Ann"},
      {"  Ann  \n", "  Ann  "},
  };
  for (const auto& [typed, name] : cases) {
    const std::string transcript = run(typed + "s\n1\n1\n2\nn\n");
    EXPECT_NE(transcript.find("welcome to the calculator " + name + ", I hope"), std::string::npos) << typed;
    EXPECT_NE(transcript.find("Thanks, " + name + ", Please enter"), std::string::npos) << typed;
  }
}

TEST(Program, TypedAheadTextAfterTheIntroChoiceAnswersTheNextQuestion) {
  // "S" and "x" on one line: the x meets the operations menu and is refused there.
  const std::string transcript = run("Ann\nSx\n");
  const std::string expectedEnd =
      OPERATIONS_MENU + "ERROR: You have entered an invalid operator, please enter a valid one!\n" + OPERATIONS_MENU;
  ASSERT_GE(transcript.size(), expectedEnd.size());
  EXPECT_EQ(transcript.substr(transcript.size() - expectedEnd.size()), expectedEnd);
}

TEST(Program, EndOfInputAtAnyQuestionEndsTheDialogueThere) {
  // Each script stops at a different question; the transcript must end with that question.
  const std::pair<std::string, std::string> cases[] = {
      {"", "Before we start, please enter your name: \n\n!!!!!Make you screen full screen!!!!!\n" + INTRO_BOX},
      {"Ann", "!!!!!Make you screen full screen!!!!!\n" + INTRO_BOX},
      {"Ann\n", INTRO_BOX},
      {"Ann\nq\n", "please enter a valid one!\n" + INTRO_BOX},
      {"Ann\ns\n", OPERATIONS_MENU},
      {"Ann\ns\n4\n", "{clear}Please enter a number, then press enter: "},
      {"Ann\ns\n4\n7\n", "Thanks, Ann, Please enter a second number, then press enter: "},
      {"Ann\ns\n4\n7 x\n",
       "ERROR: You have entered an invalid number, please enter a valid one!\n"
       "Thanks, Ann, Please enter a second number, then press enter: "},
      {"Ann\ns\n4\n7 2\n", ANOTHER_CALCULATION_MENU},
      {"Ann\ns\nh\n", OPERATIONS_MENU +
                          "Please enter a number corresponding to the operation which you would like to know "
                          "about from above: "},
      {"Ann\ns\nh\n1\n",
       "{252}___________________________\n|        OPTIONS          |\n|[C] Continue using help  |\n"
       "|[G] Go back to main menu |\n|_________________________|\n{249}Please enter option from above: "},
  };
  for (const auto& [script, expectedEnd] : cases) {
    const std::string transcript = run(script);
    ASSERT_GE(transcript.size(), expectedEnd.size()) << script;
    EXPECT_EQ(transcript.substr(transcript.size() - expectedEnd.size()), expectedEnd) << "script: " << script;
    EXPECT_EQ(transcript.find("{key}"), std::string::npos) << "no closing key wait after the input ended: " << script;
  }
}

TEST(Program, TheLastActIsTheKeyWaitOnAClearedScreen) {
  const std::string transcript = run("Ann\nS\n9\n-0.5\ny\n8\n2.1\nN\n");
  const std::string expectedEnd =
      "The result is = 3\n" + ANOTHER_CALCULATION_MENU + "{clear}Press any key to continue . . . {key}\n";
  ASSERT_GE(transcript.size(), expectedEnd.size());
  EXPECT_EQ(transcript.substr(transcript.size() - expectedEnd.size()), expectedEnd);
  EXPECT_NE(transcript.find("The result is = -1\n"), std::string::npos);
}

}  // namespace
