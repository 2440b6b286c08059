// The one-character question: what it accepts, what it refuses and what it leaves in the input.

#include <gtest/gtest.h>

#include "support/recording_console.h"

namespace {

using console::askChoice;
using testing_support::ScriptedDialogue;

const std::string INTRO_BOX_RED =
    "{252}___________________\n"
    "|     OPTIONS     |\n"
    "|[I] See Intro    |\n"
    "|[S] Skip Intro   |\n"
    "|_________________|\n"
    "{249}";

TEST(ChoicePrompt, AcceptsAnAnswerAfterSpacesAndEmptyLines) {
  ScriptedDialogue session("\n\n   \t s\n");
  EXPECT_EQ(askChoice(console::INTRO_CHOICE, session.dialogue), 's');
  EXPECT_EQ(session.transcript(), INTRO_BOX_RED + "Enter a choice from above: ");
}

TEST(ChoicePrompt, RefusalWritesTheErrorLineThenTheWholeBoxAgain) {
  ScriptedDialogue session("x\nI\n");
  EXPECT_EQ(askChoice(console::INTRO_CHOICE, session.dialogue), 'I');
  EXPECT_EQ(session.transcript(), INTRO_BOX_RED +
                                      "Enter a choice from above: " + std::string(console::INVALID_CHOICE_MESSAGE) +
                                      INTRO_BOX_RED + "Enter a choice from above: ");
}

TEST(ChoicePrompt, TakesOnlyTheFirstCharacterAndLeavesTheRest) {
  ScriptedDialogue session("10\n");
  EXPECT_EQ(askChoice(console::OPERATION_CHOICE, session.dialogue), '1');
  EXPECT_EQ(session.dialogueInput.get(), '0');
  EXPECT_EQ(session.dialogueInput.get(), '\n');
}

TEST(ChoicePrompt, AcceptsExactlyTheListedCharacters) {
  struct Case {
    const console::ChoicePrompt* prompt;
    std::string accepted;
    std::string refused;
  };
  const Case cases[] = {
      {&console::INTRO_CHOICE, "IiSs", "xX1"},
      {&console::OPERATION_CHOICE, "1234567890hH", "aq-+."},
      {&console::HELP_TOPIC_CHOICE, "1234567890", "hHx"},
      {&console::HELP_CONTINUATION_CHOICE, "CcGg", "yYN"},
      {&console::ANOTHER_CALCULATION_CHOICE, "YyNn", "eEs"},
  };
  for (const Case& c : cases) {
    for (char answer : c.accepted) {
      ScriptedDialogue session(std::string(1, answer));
      EXPECT_EQ(askChoice(*c.prompt, session.dialogue), answer) << c.prompt->prompt;
    }
    for (char answer : c.refused) {
      ScriptedDialogue session(std::string{answer, '\n', c.accepted[0]});
      EXPECT_EQ(askChoice(*c.prompt, session.dialogue), c.accepted[0]) << answer;
      EXPECT_NE(session.text().find(console::INVALID_CHOICE_MESSAGE), std::string::npos) << answer;
    }
  }
}

TEST(ChoicePrompt, QuestionWithoutBoxChangesNoColour) {
  ScriptedDialogue session("h\n4\n");
  EXPECT_EQ(askChoice(console::HELP_TOPIC_CHOICE, session.dialogue), '4');
  const std::string prompt(console::HELP_TOPIC_CHOICE.prompt);
  EXPECT_EQ(session.transcript(), prompt + std::string(console::INVALID_CHOICE_MESSAGE) + prompt);
}

TEST(ChoicePrompt, EndOfInputEndsTheQuestionInsteadOfRepeatingIt) {
  for (const char* script : {"", "  \n\n", "x\n"}) {
    ScriptedDialogue session(script);
    EXPECT_EQ(askChoice(console::INTRO_CHOICE, session.dialogue), std::nullopt) << script;
  }
}

TEST(ChoicePrompt, BoxLinesOfOneBoxShareAWidth) {
  for (const auto* prompt : {&console::INTRO_CHOICE, &console::OPERATION_CHOICE, &console::HELP_CONTINUATION_CHOICE,
                             &console::ANOTHER_CALCULATION_CHOICE}) {
    for (std::string_view line : prompt->box) EXPECT_EQ(line.size(), prompt->box.front().size()) << line;
  }
  EXPECT_EQ(console::INTRO_CHOICE.box.front().size(), 19U);
  EXPECT_EQ(console::OPERATION_CHOICE.box.front().size(), 24U);
  EXPECT_EQ(console::HELP_CONTINUATION_CHOICE.box.front().size(), 27U);
  EXPECT_EQ(console::ANOTHER_CALCULATION_CHOICE.box.front().size(), 28U);
}

}  // namespace
