#pragma once
// The one-character question behind every menu: an option box, a prompt, and the answers it takes.

#include <optional>
#include <span>
#include <string_view>

#include "console/dialogue.h"

namespace console {

struct ChoicePrompt {
  std::span<const std::string_view> box;  // written line by line in the box colour; may be empty
  std::string_view prompt;                // written without a line end: the answer goes on the same line
  std::string_view accepted;              // the characters that end the question, both cases listed
};

inline constexpr std::string_view INVALID_CHOICE_MESSAGE =
    "ERROR: You have entered an invalid operator, please enter a valid one!\n";

extern const ChoicePrompt INTRO_CHOICE;
extern const ChoicePrompt OPERATION_CHOICE;
extern const ChoicePrompt HELP_TOPIC_CHOICE;
extern const ChoicePrompt HELP_CONTINUATION_CHOICE;
extern const ChoicePrompt ANOTHER_CALCULATION_CHOICE;

// Asks until an accepted character is typed and gives it back; everything typed after it stays in
// the input. Gives nothing when the input ends first: nobody is left to answer.
std::optional<char> askChoice(const ChoicePrompt& choice, Dialogue& dialogue);

}  // namespace console
