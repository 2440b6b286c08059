#pragma once
// The one-character question behind every menu: an option box, a prompt, and the answers it takes.

#include <cstddef>
#include <optional>
#include <string_view>

#include "console/dialogue.h"

namespace console {

struct ChoicePrompt {
  std::string_view box;       // written as it is, each line with its line end, in the box colour; may be empty
  std::string_view prompt;    // written without a line end: the answer goes on the same line
  std::string_view accepted;  // the characters that end the question, both cases listed
};

inline constexpr std::string_view INVALID_CHOICE_MESSAGE =
    "ERROR: You have entered an invalid operator, please enter a valid one!\n";

extern const ChoicePrompt INTRO_CHOICE;
extern const ChoicePrompt HELP_CONTINUATION_CHOICE;
extern const ChoicePrompt ANOTHER_CALCULATION_CHOICE;

// Asks until an accepted character is typed and gives back its place in `choice.accepted`. Each
// answer is one key (console/user_text.h), white space before it skipped; everything typed after it
// stays in the input. Gives nothing when the input ends first: nobody is left to answer.
[[nodiscard]] std::optional<std::size_t> askChoicePosition(const ChoicePrompt& choice, Dialogue& dialogue);

// The same, giving back the character typed.
[[nodiscard]] std::optional<char> askChoice(const ChoicePrompt& choice, Dialogue& dialogue);

}  // namespace console
