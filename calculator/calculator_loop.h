#pragma once

#include <string_view>

#include "calculator/operations.h"
#include "console/dialogue.h"

namespace calculator {

// Greets the user, then runs menu cycles (help, or one calculation and the another-calculation
// question) until the user declines another calculation; returns on a cleared screen. Gives false
// when the input ended before that, wherever it did: the dialogue stops there.
[[nodiscard]] bool runCalculator(console::Dialogue& dialogue, std::string_view userName);

// One calculation: the operand questions, the echo of the operation and operands, the result line.
// Gives false when the input ended at an operand question.
[[nodiscard]] bool runCalculation(console::Dialogue& dialogue, const Operation& operation, std::string_view userName);

inline constexpr std::string_view INVALID_NUMBER_MESSAGE =
    "ERROR: You have entered an invalid number, please enter a valid one!\n";

}  // namespace calculator
