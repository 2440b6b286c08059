#include "calculator/definitions_help.h"

#include <array>
#include <span>
#include <string_view>

#include "calculator/operations.h"
#include "console/choice_prompt.h"
#include "console/console_colour.h"

namespace calculator {

namespace {

// The lines under each operation's heading, in the order of the operation table. Trailing spaces
// are part of the text.
constexpr std::array<std::string_view, 1> ADDITION{
    "The arithmetic operation of summing; calculating the sum of two or more numbers"};
constexpr std::array<std::string_view, 1> SUBTRACTION{
    "The operation or process of finding the difference between two numbers or quantities"};
constexpr std::array<std::string_view, 2> MULTIPLICATION{
    "A mathematical operation, symbolized by a x b, a * b, or ab, and signifying, when a and b are positive "
    "integers, that a is to be added to itself as many times as there are units in b",
    "The addition of a number to itself as often as is indicated by another number, as in 2x3 or 5x10. "};
constexpr std::array<std::string_view, 3> DIVISION{
    "The operation inverse to multiplication",
    "The finding of a quantity, the quotient, that when multiplied by a given quantity, the divisor, gives "
    "another given quantity, the dividend",
    "The process of ascertaining how many times one number or quantity is contained in another. "};
constexpr std::array<std::string_view, 1> MODULUS{"Displays the remainder of 2 digits using long division "};
constexpr std::array<std::string_view, 1> ABSOLUTE_VALUE{
    "Tells you how far away from 0 your number is that you entered "};
constexpr std::array<std::string_view, 1> SQUARE_ROOT{"A quantity of which a given quantity is the square "};
constexpr std::array<std::string_view, 1> CEILING{
    "Tells you smallest integral value not less than the number you enterd."};
constexpr std::array<std::string_view, 1> FLOOR{
    "Tells you the largest integral value that is not greater than the number you enterd"};
constexpr std::array<std::string_view, 1> POWER{
    "Shows you the product obtained by multiplying the first number you enter by itself, indicated by the "
    "second number:  "};

const std::array<std::span<const std::string_view>, OPERATIONS.size()> DEFINITIONS{
    ADDITION, SUBTRACTION, MULTIPLICATION, DIVISION, MODULUS, ABSOLUTE_VALUE, SQUARE_ROOT, CEILING, FLOOR, POWER,
};

}  // namespace

bool runDefinitionsHelp(console::Dialogue& dialogue) {
  for (;;) {
    const auto topic = askChoice(console::HELP_TOPIC_CHOICE, dialogue);
    if (!topic) return false;
    const Operation* operation = findOperation(*topic);
    const auto row = static_cast<std::size_t>(operation - OPERATIONS.data());
    dialogue.console.setForeground(console::DEFINITION_COLOUR);
    dialogue.output << operation->name << ": \n";
    for (std::string_view line : DEFINITIONS[row]) dialogue.output << line << '\n';
    const auto next = askChoice(console::HELP_CONTINUATION_CHOICE, dialogue);
    if (!next) return false;
    if (*next == 'G' || *next == 'g') return true;
  }
}

}  // namespace calculator
