#include "console/choice_prompt.h"

#include "console/console_colour.h"

namespace console {

namespace {

// Each box is written here as it shows on the screen, one row a line.
constexpr std::string_view INTRO_BOX =
    "___________________\n"
    "|     OPTIONS     |\n"
    "|[I] See Intro    |\n"
    "|[S] Skip Intro   |\n"
    "|_________________|\n";

constexpr std::string_view HELP_CONTINUATION_BOX =
    "___________________________\n"
    "|        OPTIONS          |\n"
    "|[C] Continue using help  |\n"
    "|[G] Go back to main menu |\n"
    "|_________________________|\n";

constexpr std::string_view ANOTHER_CALCULATION_BOX =
    "____________________________\n"
    "|         OPTIONS          |\n"
    "|[Y] Do another calculation|\n"
    "|[N] Exit Calculator       |\n"
    "|__________________________|\n";

}  // namespace

const ChoicePrompt INTRO_CHOICE{INTRO_BOX, "Enter a choice from above: ", "IiSs"};
const ChoicePrompt HELP_CONTINUATION_CHOICE{HELP_CONTINUATION_BOX, "Please enter option from above: ", "CcGg"};
const ChoicePrompt ANOTHER_CALCULATION_CHOICE{ANOTHER_CALCULATION_BOX, "Enter an option from above: ", "YyNn"};

std::optional<std::size_t> askChoicePosition(const ChoicePrompt& choice, Dialogue& dialogue) {
  for (;;) {
    if (!choice.box.empty()) {
      dialogue.console.setForeground(BOX_COLOUR);
      dialogue.output << choice.box;
      dialogue.console.setForeground(TEXT_COLOUR);
    }
    dialogue.output << choice.prompt;
    // One key is one answer: é, or an arrow key's whole escape sequence, is one wrong answer. A key of
    // several bytes starts with ESC or a byte above ASCII, which no question accepts.
    const auto answer = dialogue.input.readNonSpaceKey();
    if (!answer) return std::nullopt;
    if (const auto position = choice.accepted.find(answer->front()); position != std::string_view::npos) {
      return position;
    }
    dialogue.output << INVALID_CHOICE_MESSAGE;
  }
}

std::optional<char> askChoice(const ChoicePrompt& choice, Dialogue& dialogue) {
  const auto position = askChoicePosition(choice, dialogue);
  if (!position) return std::nullopt;
  return choice.accepted[*position];
}

}  // namespace console
