// The calculator loop, one calculation per operation, and the definitions help, as whole dialogues.

#include <string>

#include <gtest/gtest.h>

#include "calculator/calculator_loop.h"
#include "support/expected_texts.h"
#include "support/recording_console.h"

namespace {

using testing_support::ANOTHER_CALCULATION_MENU;
using testing_support::FIRST_NUMBER_QUESTION;
using testing_support::HELP_CONTINUATION_MENU;
using testing_support::INVALID_CHOICE;
using testing_support::INVALID_NUMBER;
using testing_support::OPERATIONS_MENU;
using testing_support::OPERATIONS_QUESTION;
using testing_support::ScriptedDialogue;
using testing_support::SECOND_NUMBER_QUESTION;
using testing_support::TOPIC_QUESTION;
using testing_support::WELCOME;

// Plays a whole script for a user named Ann and returns what was recorded, with screen clears and
// colour changes as marks in braces. The loop's own result is dropped here;
// TellsWhetherTheUserLeftOrTheInputEnded checks it.
std::string runCalculator(const std::string& script) {
  ScriptedDialogue session(script);
  static_cast<void>(calculator::runCalculator(session.dialogue, "Ann"));
  return session.transcript();
}

// The text between the clear after the operations answer and the another-calculation box.
std::string calculationOf(const std::string& transcript) {
  // Each search starts where the one before it ended, so marks written before the operations
  // question are passed over. The script has to reach the another-calculation box, because the
  // colour mark in front of that box ends the slice.
  const auto start = transcript.find(OPERATIONS_QUESTION);
  const auto clear = transcript.find("{clear}", start);
  const auto end = transcript.find("{252}", clear);
  // 7 is the length of "{clear}", so neither mark is part of the result.
  return transcript.substr(clear + 7, end - clear - 7);
}

TEST(Calculation, EachOperationAsksEchoesAndAnswers) {
  struct Case {
    std::string typed;  // operation key, then the operands
    std::string dialogue;
  };
  // Both questions come before the echo, since the operation is named only once its operands have
  // been read.
  const auto twoOperands = [](const std::string& name, const std::string& a, const std::string& b,
                              const std::string& result) {
    return FIRST_NUMBER_QUESTION + SECOND_NUMBER_QUESTION + "You chose the operation: " + name +
           "\nYour first number: " + a + "\nYour second number: " + b + "\nThe result is = " + result + "\n";
  };
  const auto oneOperand = [](const std::string& name, const std::string& a, const std::string& result) {
    return FIRST_NUMBER_QUESTION + "You chose the operation: " + name + "\nYour number: " + a +
           "\nThe result is = " + result + "\n";
  };
  // The values sit at the edges of single precision: 1e20 times 1e20 passes its range and gives
  // inf, and 1e39 is already inf when read. Modulus drops the fractions first, so 7.9 and 2.9 give
  // 7 % 2 = 1, while 0.5 becomes 0 and gives nan. Its result takes the sign of the first number,
  // yet -4 and 2 must show 0 and not -0. The pair -2147483648 and -1 would overflow a 32-bit
  // division, and 1e10 does not fit 32 bits at all.
  const Case cases[] = {
      {"1\n0.1\n0.2\n", twoOperands("Addition", "0.1", "0.2", "0.3")},
      {"2\n5\n7.5\n", twoOperands("Subraction", "5", "7.5", "-2.5")},
      {"3\n1e20\n1e20\n", twoOperands("Multiplication", "1e+20", "1e+20", "inf")},
      {"4\n7\n2\n", twoOperands("Division", "7", "2", "3.5")},
      {"4\n-1\n0\n", twoOperands("Division", "-1", "0", "-inf")},
      {"5\n7.9\n2.9\n", twoOperands("Modulus", "7.9", "2.9", "1")},
      {"5\n-7\n2\n", twoOperands("Modulus", "-7", "2", "-1")},
      {"5\n-4\n2\n", twoOperands("Modulus", "-4", "2", "0")},
      {"5\n5\n0.5\n", twoOperands("Modulus", "5", "0.5", "nan")},
      {"5\n-2147483648\n-1\n", twoOperands("Modulus", "-2.14748e+09", "-1", "0")},
      {"5\n1e10\n7\n", twoOperands("Modulus", "1e+10", "7", "4")},
      {"6\n-0\n", oneOperand("Absolute Value", "-0", "0")},
      {"7\n2\n", oneOperand("Square Root", "2", "1.41421")},
      {"8\n2.1\n", oneOperand("Ceiling", "2.1", "3")},
      {"9\n-0.5\n", oneOperand("Floor", "-0.5", "-1")},
      {"0\n2\n10\n", twoOperands("Power", "2", "10", "1024")},
      {"0\n2\n0.5\n", twoOperands("Power", "2", "0.5", "1.41421")},
      {"1\n16777217\n0\n", twoOperands("Addition", "1.67772e+07", "0", "1.67772e+07")},
      {"2\n-1e400\n1e39\n", twoOperands("Subraction", "-inf", "inf", "-inf")},
  };
  for (const Case& c : cases) {
    // The added n declines another calculation, so every script reaches the box that calculationOf
    // needs as its end.
    EXPECT_EQ(calculationOf(runCalculator(c.typed + "n\n")), c.dialogue) << c.typed;
  }
}

// Reading 7 leaves the rest of its line in the input. The second question is still written, and
// the waiting 2 answers it at once.
TEST(Calculation, BothNumbersOnOneLineAnswerBothQuestions) {
  EXPECT_EQ(
      calculationOf(runCalculator("4\n7 2\nn\n")),
      FIRST_NUMBER_QUESTION + SECOND_NUMBER_QUESTION +
          "You chose the operation: Division\nYour first number: 7\nYour second number: 2\nThe result is = 3.5\n");
}

// Four refusals are expected. "abc 5" goes as a whole line, so its 5 is not taken as a number; the
// empty line is passed over without an error and x is refused; then 3 is accepted. For the second
// number "- 4" fails because the sign stands apart from the digit, and its 4 goes with the line;
// "." has no digit; the last 4 is accepted.
TEST(Calculation, TextThatIsNotANumberIsDroppedWithItsLineAndTheQuestionAskedAgain) {
  EXPECT_EQ(calculationOf(runCalculator("1\nabc 5\n\n  x\n3\n- 4\n.\n4\nn\n")),
            FIRST_NUMBER_QUESTION + INVALID_NUMBER + FIRST_NUMBER_QUESTION + INVALID_NUMBER + FIRST_NUMBER_QUESTION +
                SECOND_NUMBER_QUESTION + INVALID_NUMBER + SECOND_NUMBER_QUESTION + INVALID_NUMBER +
                SECOND_NUMBER_QUESTION +
                "You chose the operation: Addition\nYour first number: 3\nYour second number: 4\nThe result is = 7\n");
}

// With an empty script the input ends at the first menu. Everything before the first box colour
// must equal the welcome, so any extra output or missing pause in between shows up here.
TEST(CalculatorLoop, WelcomesByNameAndWaitsASecondBeforeTheFirstMenu) {
  const std::string transcript = runCalculator("");
  EXPECT_EQ(transcript.substr(0, transcript.find("{252}")), WELCOME);
}

// The menu takes one character, the 1. The 0 left on the line is then read as the first number and
// 5 as the second, which gives 0 + 5 = 5.
TEST(CalculatorLoop, TenAtTheMenuChoosesAdditionAndTheZeroIsTheFirstNumber) {
  EXPECT_EQ(calculationOf(runCalculator("10\n5\nn\n")),
            FIRST_NUMBER_QUESTION + SECOND_NUMBER_QUESTION +
                "You chose the operation: Addition\nYour first number: 0\nYour second number: 5\nThe result is = 5\n");
}

// After the y, one key is dropped, here the e. The s is then an answer to the operations menu,
// which refuses it and asks again until the input ends.
TEST(CalculatorLoop, YesIsAcceptedAsYItsEIsDroppedAndItsSMeetsTheMenu) {
  const std::string transcript = runCalculator("6\n-3\nyes\n");
  const std::string afterAnswer =
      transcript.substr(transcript.find(ANOTHER_CALCULATION_MENU) + ANOTHER_CALCULATION_MENU.size());
  // A cleared screen holding only the menu, which refuses the s and is shown again.
  EXPECT_EQ(afterAnswer, "{clear}" + OPERATIONS_MENU + INVALID_CHOICE + OPERATIONS_MENU);
}

// The first calculation takes the absolute value of -3 and the second that of -2, so the result 2
// in the expected text can only come from the second round. A script whose 6 was dropped or
// refused would not produce this text.
TEST(CalculatorLoop, ExactlyOneKeyAfterTheAnotherAnswerIsDropped) {
  // Whatever follows the "y" goes, a digit included, a character beyond ASCII or an arrow whole;
  // the key after it answers the menu.
  const std::string absoluteValueOfMinusTwo = OPERATIONS_QUESTION + "{clear}" + FIRST_NUMBER_QUESTION +
                                              "You chose the operation: Absolute Value\nYour number: -2\n"
                                              "The result is = 2\n" +
                                              ANOTHER_CALCULATION_MENU + "{clear}";
  // The literal is split after \xa9 because a hex escape takes in every hex digit that follows,
  // and the 6 would become part of it.
  for (const char* typed : {"y5\n6\n-2\n", "y56\n-2\n", "y\n6\n-2\n", "y 6\n-2\n",
                            "y\xc3\xa9"
                            "6\n-2\n",
                            "y\x1b[A6\n-2\n", "y\r\n6\n-2\n"}) {
    const std::string transcript = runCalculator(std::string("6\n-3\n") + typed + "n\n");
    // The search starts at the another-calculation box, since the first operations question stands
    // before it.
    const auto secondMenu = transcript.find(OPERATIONS_QUESTION, transcript.find(ANOTHER_CALCULATION_MENU));
    // Stops here when there is no second menu: substr with npos as its start would throw.
    ASSERT_NE(secondMenu, std::string::npos) << typed;
    EXPECT_EQ(transcript.substr(secondMenu), absoluteValueOfMinusTwo) << typed;
  }
}

// The bare "n" is followed directly by more text, which shows that the answer needs no line end.
// The transcript must end with the clear, so nothing is asked or written after the refusal.
TEST(CalculatorLoop, NoEndsTheLoopOnAClearedScreen) {
  for (const char* answer : {"n\n", "N\n", "n"}) {
    const std::string transcript = runCalculator(std::string("6\n-3\n") + answer + "this is never read\n");
    const std::string expectedEnd = ANOTHER_CALCULATION_MENU + "{clear}";
    // Guards the subtraction below, which would wrap around for a transcript shorter than the
    // expected end.
    ASSERT_GE(transcript.size(), expectedEnd.size()) << answer;
    EXPECT_EQ(transcript.substr(transcript.size() - expectedEnd.size()), expectedEnd) << answer;
  }
}

// True means that the user declined another calculation, even when the N is the very last byte.
// The false cases end the input at each place that waits for an answer: the operations menu, the
// first number, the second number, the another-calculation question, the help topic and the help
// continuation.
TEST(CalculatorLoop, TellsWhetherTheUserLeftOrTheInputEnded) {
  const std::pair<std::string, bool> cases[] = {
      {"6\n-3\nn\n", true}, {"h\n1\ng\n6\n1\nN", true}, {"", false},    {"6\n", false},
      {"1\n2\n", false},    {"6\n-3\n", false},         {"h\n", false}, {"h\n1\n", false},
  };
  for (const auto& [script, userLeft] : cases) {
    ScriptedDialogue session(script);
    EXPECT_EQ(calculator::runCalculator(session.dialogue, "Ann"), userLeft) << script;
  }
}

TEST(DefinitionsHelp, ShowsTheDefinitionInGreenThenTheContinuationBox) {
  const std::string transcript = runCalculator("h\n4\n");
  // The comparison runs to the end of the transcript, so it also shows that help opens without
  // clearing the screen and that nothing follows the continuation box when the input ends there.
  const std::string afterMenu = transcript.substr(transcript.find(OPERATIONS_QUESTION) + OPERATIONS_QUESTION.size());
  EXPECT_EQ(afterMenu,
            TOPIC_QUESTION +
                "{242}Division: \n"
                "The operation inverse to multiplication\n"
                "The finding of a quantity, the quotient, that when multiplied by a given quantity, the divisor, "
                "gives another given quantity, the dividend\n"
                "The process of ascertaining how many times one number or quantity is contained in another. \n" +
                HELP_CONTINUATION_MENU);
}

// Topic 4 is left out because the test above covers it.
TEST(DefinitionsHelp, EveryTopicHasItsHeadingAndLines) {
  const std::pair<char, std::string> cases[] = {
      {'1', "Addition: \nThe arithmetic operation of summing; calculating the sum of two or more numbers\n"},
      {'2', "Subraction: \nThe operation or process of finding the difference between two numbers or quantities\n"},
      {'3',
       "Multiplication: \nA mathematical operation, symbolized by a x b, a * b, or ab, and signifying, when a and b "
       "are positive integers, that a is to be added to itself as many times as there are units in b\nThe "
       "addition of a number to itself as often as is indicated by another number, as in 2x3 or 5x10. \n"},
      {'5', "Modulus: \nDisplays the remainder of 2 digits using long division \n"},
      {'6', "Absolute Value: \nTells you how far away from 0 your number is that you entered \n"},
      {'7', "Square Root: \nA quantity of which a given quantity is the square \n"},
      {'8', "Ceiling: \nTells you smallest integral value not less than the number you enterd.\n"},
      {'9', "Floor: \nTells you the largest integral value that is not greater than the number you enterd\n"},
      {'0',
       "Power: \nShows you the product obtained by multiplying the first number you enter by itself, indicated "
       "by the second number:  \n"},
  };
  for (const auto& [key, definition] : cases) {
    const std::string transcript = runCalculator(std::string("h\n") + key + "\n");
    // Searching for the joined text requires question, colour, definition and box to follow each
    // other with nothing in between.
    EXPECT_NE(transcript.find(TOPIC_QUESTION + "{242}" + definition + HELP_CONTINUATION_MENU), std::string::npos)
        << key;
  }
}

// 8 shows a definition and c asks for another topic. The h, valid in the operations menu, is
// refused here like the x, and 9 is accepted. After each refusal only the topic question returns,
// not the continuation box.
TEST(DefinitionsHelp, ContinuingAsksOnlyTheTopicAgainAndRefusalsRepeatItWithoutABox) {
  const std::string transcript = runCalculator("h\n8\nc\nh\nx\n9\n");
  const std::string expectedEnd = HELP_CONTINUATION_MENU + TOPIC_QUESTION + INVALID_CHOICE + TOPIC_QUESTION +
                                  INVALID_CHOICE + TOPIC_QUESTION + "{242}Floor: \n";
  // 8 is the length of "Floor: \n", so this is the position just after the heading, where the
  // expected text ends as well.
  const auto floorEnd = transcript.find("Floor: \n") + 8;
  EXPECT_EQ(transcript.substr(floorEnd - expectedEnd.size(), expectedEnd.size()), expectedEnd);
}

// The g answer brings back the operations menu directly. No calculation was made, so the
// another-calculation question must not appear anywhere.
TEST(DefinitionsHelp, GoingBackLeadsToAClearedScreenWithAFreshMenu) {
  for (const char* back : {"G", "g"}) {
    const std::string transcript = runCalculator(std::string("h\n1\n") + back + "\n");
    const std::string expectedEnd = HELP_CONTINUATION_MENU + "{clear}" + OPERATIONS_MENU;
    EXPECT_NE(transcript.find(expectedEnd), std::string::npos) << back;
    EXPECT_EQ(transcript.find(ANOTHER_CALCULATION_MENU), std::string::npos) << back;
  }
}

}  // namespace
