// The one-character question: what it accepts, what it refuses and what it leaves in the input.

#include <gtest/gtest.h>

#include "calculator/operations_menu.h"
#include "support/expected_texts.h"
#include "support/recording_console.h"

namespace {

using console::askChoice;
using testing_support::INTRO_MENU;
using testing_support::INVALID_CHOICE;
using testing_support::ScriptedDialogue;
using testing_support::TOPIC_QUESTION;

// Spaces, tabs and line ends before the answer are skipped without an error, so the box is written
// just once.
TEST(ChoicePrompt, AcceptsAnAnswerAfterSpacesAndEmptyLines) {
  ScriptedDialogue session("\n\n   \t s\n");
  EXPECT_EQ(askChoice(console::INTRO_CHOICE, session.dialogue), 's');
  EXPECT_EQ(session.transcript(), INTRO_MENU);
}

// The line end after the refused x is skipped like other blank input and does not cost a second
// error. The answer comes back in the case it was typed in.
TEST(ChoicePrompt, RefusalWritesTheErrorLineThenTheWholeBoxAgain) {
  ScriptedDialogue session("x\nI\n");
  EXPECT_EQ(askChoice(console::INTRO_CHOICE, session.dialogue), 'I');
  EXPECT_EQ(session.transcript(), INTRO_MENU + INVALID_CHOICE + INTRO_MENU);
}

// The 0 and the line end must stay readable: the calculator loop takes its first number from what
// is left here.
TEST(ChoicePrompt, TakesOnlyTheFirstCharacterAndLeavesTheRest) {
  ScriptedDialogue session("10\n");
  EXPECT_EQ(askChoice(calculator::OPERATION_CHOICE, session.dialogue), '1');
  EXPECT_EQ(session.dialogueInput.get(), '0');
  EXPECT_EQ(session.dialogueInput.get(), '\n');
}

TEST(ChoicePrompt, EachKeyIsOneAnswerHoweverManyBytesItTakes) {
  // A character beyond ASCII, an arrow, F1 or Alt-x is one wrong answer: one error line and one box,
  // whatever pieces the input arrives in. What follows the key on its line answers the next round.
  const std::pair<std::string, const char*> keys[] = {
      {"\xc3\xa9", "é"},  {"\xe6\x97\xa5", "日"},         {"\xf0\x9f\x98\x80", "😀"},
      {"\x1b[A", "Up"},   {"\x1b[1;5C", "Ctrl-Right"},    {"\x1bOP", "F1"},
      {"\x1bx", "Alt-x"}, {"\x1b", "Escape, then Enter"}, {"\xc3", "a lead byte alone"},
  };
  for (const auto& [key, name] : keys) {
    const std::string script = key + "\ns\n";
    // Pieces of one byte split a key between all its bytes, and the largest size delivers the
    // whole script at once. The outcome must not depend on where a read happens to stop.
    for (std::size_t pieceSize = 1; pieceSize <= script.size(); ++pieceSize) {
      ScriptedDialogue session(script, pieceSize);
      EXPECT_EQ(askChoice(console::INTRO_CHOICE, session.dialogue), 's') << name << " in pieces of " << pieceSize;
      EXPECT_EQ(session.transcript(), INTRO_MENU + INVALID_CHOICE + INTRO_MENU)
          << name << " in pieces of " << pieceSize;
    }
  }
}

// The incomplete key is refused once and the box is shown again; that second round meets the end
// of the input and returns nullopt without another error.
TEST(ChoicePrompt, AKeyCutShortByTheEndOfTheInputIsOneLastWrongAnswer) {
  for (const char* script : {"\xe6\x97", "\x1b[1;", "\x1b"}) {
    ScriptedDialogue session(script);
    EXPECT_EQ(askChoice(console::INTRO_CHOICE, session.dialogue), std::nullopt) << script;
    EXPECT_EQ(session.transcript(), INTRO_MENU + INVALID_CHOICE + INTRO_MENU) << script;
  }
}

// Three refusals are expected: the lead byte \xc3, then z, which cannot continue it and so counts
// by itself, then the stray \x80. The space is skipped and s is accepted.
TEST(ChoicePrompt, MalformedBytesAreOneWrongAnswerEach) {
  // A lead byte that nothing continues is a key alone; the byte after it is the next key.
  ScriptedDialogue session("\xc3z\x80 s\n");
  EXPECT_EQ(askChoice(console::INTRO_CHOICE, session.dialogue), 's');
  EXPECT_EQ(session.transcript(),
            INTRO_MENU + INVALID_CHOICE + INTRO_MENU + INVALID_CHOICE + INTRO_MENU + INVALID_CHOICE + INTRO_MENU);
}

TEST(ChoicePrompt, AcceptsExactlyTheListedCharacters) {
  struct Case {
    const console::ChoicePrompt* prompt;
    std::string accepted;
    std::string refused;
  };
  const Case cases[] = {
      {&console::INTRO_CHOICE, "IiSs", "xX1"},
      {&calculator::OPERATION_CHOICE, "1234567890hH", "aq-+."},
      {&calculator::HELP_TOPIC_CHOICE, "1234567890", "hHx"},
      {&console::HELP_CONTINUATION_CHOICE, "CcGg", "yYN"},
      {&console::ANOTHER_CALCULATION_CHOICE, "YyNn", "eEs"},
  };
  for (const Case& c : cases) {
    for (char answer : c.accepted) {
      // The script is the single character with no line end, so an answer has to count as soon as
      // it is read.
      ScriptedDialogue session(std::string(1, answer));
      EXPECT_EQ(askChoice(*c.prompt, session.dialogue), answer) << c.prompt->prompt;
    }
    for (char answer : c.refused) {
      // The accepted character after the refused one lets the question finish, and getting it back
      // proves that the first one was not taken.
      ScriptedDialogue session(std::string{answer, '\n', c.accepted[0]});
      EXPECT_EQ(askChoice(*c.prompt, session.dialogue), c.accepted[0]) << answer;
      EXPECT_NE(session.text().find(INVALID_CHOICE), std::string::npos) << answer;
    }
  }
}

// The refused h brings back only the question text; a prompt without a box must add no colour
// marks to the transcript.
TEST(ChoicePrompt, QuestionWithoutBoxChangesNoColour) {
  ScriptedDialogue session("h\n4\n");
  EXPECT_EQ(askChoice(calculator::HELP_TOPIC_CHOICE, session.dialogue), '4');
  EXPECT_EQ(session.transcript(), TOPIC_QUESTION + INVALID_CHOICE + TOPIC_QUESTION);
}

// The last script is refused once before the input runs out, so the end has to be noticed in a
// repeated round as well as in the first.
TEST(ChoicePrompt, EndOfInputEndsTheQuestionInsteadOfRepeatingIt) {
  for (const char* script : {"", "  \n\n", "x\n"}) {
    ScriptedDialogue session(script);
    EXPECT_EQ(askChoice(console::INTRO_CHOICE, session.dialogue), std::nullopt) << script;
  }
}

TEST(ChoicePrompt, BoxLinesOfOneBoxShareAWidthAndEachEndsTheLine) {
  const std::pair<const console::ChoicePrompt*, std::size_t> cases[] = {
      {&console::INTRO_CHOICE, 19},
      {&calculator::OPERATION_CHOICE, 24},
      {&console::HELP_CONTINUATION_CHOICE, 27},
      {&console::ANOTHER_CALCULATION_CHOICE, 28},
  };
  for (const auto& [prompt, width] : cases) {
    const std::string_view box = prompt->box;
    // Both assertions protect what follows: back() needs a box that is not empty, and without a
    // final line end find would return npos, end + 1 would wrap to 0 and the loop would start over
    // for ever.
    ASSERT_FALSE(box.empty());
    ASSERT_EQ(box.back(), '\n');
    for (std::size_t start = 0; start < box.size();) {
      const std::size_t end = box.find('\n', start);
      EXPECT_EQ(end - start, width) << box.substr(start, end - start);
      start = end + 1;
    }
  }
}

}  // namespace
