#include "console/choice_prompt.h"

#include <array>

#include "console/console_colour.h"

namespace console {

namespace {

// Each box is written here as it shows on the screen, one row a line.
// clang-format off
constexpr std::array<std::string_view, 5> INTRO_BOX{
    "___________________",
    "|     OPTIONS     |",
    "|[I] See Intro    |",
    "|[S] Skip Intro   |",
    "|_________________|",
};

constexpr std::array<std::string_view, 14> OPERATION_BOX{
    "________________________",
    "|       OPTIONS        |",
    "|[1] for addition      |",
    "|[2] for subraction    |",
    "|[3] for multiplication|",
    "|[4] for division      |",
    "|[5] for modulus       |",
    "|[6] for absolute value|",
    "|[7] for sqaure root   |",
    "|[8] for ceiling       |",
    "|[9] for floor         |",
    "|[0] for power         |",
    "|[h] for definitions   |",
    "|______________________|",
};

constexpr std::array<std::string_view, 5> HELP_CONTINUATION_BOX{
    "___________________________",
    "|        OPTIONS          |",
    "|[C] Continue using help  |",
    "|[G] Go back to main menu |",
    "|_________________________|",
};

constexpr std::array<std::string_view, 5> ANOTHER_CALCULATION_BOX{
    "____________________________",
    "|         OPTIONS          |",
    "|[Y] Do another calculation|",
    "|[N] Exit Calculator       |",
    "|__________________________|",
};
// clang-format on

void writeBox(std::span<const std::string_view> box, Dialogue& dialogue) {
  dialogue.console.setForeground(BOX_COLOUR);
  for (std::string_view line : box) dialogue.output << line << '\n';
  dialogue.console.setForeground(TEXT_COLOUR);
}

}  // namespace

const ChoicePrompt INTRO_CHOICE{INTRO_BOX, "Enter a choice from above: ", "IiSs"};
const ChoicePrompt OPERATION_CHOICE{OPERATION_BOX, "Please enter an option or operation from above: ", "1234567890hH"};
const ChoicePrompt HELP_TOPIC_CHOICE{
    {},
    "Please enter a number corresponding to the operation which you would like to know about from above: ",
    "1234567890"};
const ChoicePrompt HELP_CONTINUATION_CHOICE{HELP_CONTINUATION_BOX, "Please enter option from above: ", "CcGg"};
const ChoicePrompt ANOTHER_CALCULATION_CHOICE{ANOTHER_CALCULATION_BOX, "Enter an option from above: ", "YyNn"};

std::optional<char> askChoice(const ChoicePrompt& choice, Dialogue& dialogue) {
  for (;;) {
    if (!choice.box.empty()) writeBox(choice.box, dialogue);
    dialogue.output << choice.prompt;
    const auto answer = dialogue.input.readNonSpaceChar();
    if (!answer || choice.accepted.find(*answer) != std::string_view::npos) return answer;
    dialogue.output << INVALID_CHOICE_MESSAGE;
  }
}

}  // namespace console
