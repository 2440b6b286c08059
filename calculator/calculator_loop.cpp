#include "calculator/calculator_loop.h"

#include <optional>

#include "calculator/definitions_help.h"
#include "calculator/number_io.h"
#include "calculator/operations_menu.h"

namespace calculator {

namespace {

using console::Dialogue;

constexpr unsigned WELCOME_PAUSE_MS = 1000;

// Asks until a number is typed; nothing when the input ends first. Text that does not start a
// number is dropped with the rest of its line, so the question is asked once per line of such text
// and never spins on it.
std::optional<float> askNumber(Dialogue& dialogue, std::string_view question, std::string_view userName,
                               std::string_view questionEnd) {
  for (;;) {
    dialogue.output << question << userName << questionEnd;
    if (dialogue.input.skipWhitespace() == console::DialogueInput::END) return std::nullopt;
    if (const auto number = readNumber(dialogue.input)) return number;
    dialogue.input.discardLine();
    dialogue.output << INVALID_NUMBER_MESSAGE;
  }
}

void writeNumberLine(Dialogue& dialogue, std::string_view label, float value) {
  dialogue.output << label << NumberText(value).view() << '\n';
}

}  // namespace

bool runCalculation(Dialogue& dialogue, const Operation& operation, std::string_view userName) {
  const auto first = askNumber(dialogue, "Please enter a number, then press enter: ", {}, {});
  if (!first) return false;
  std::optional<float> second = 0.0F;
  if (operation.operandCount == 2) {
    second = askNumber(dialogue, "Thanks, ", userName, ", Please enter a second number, then press enter: ");
    if (!second) return false;
  }
  dialogue.output << "You chose the operation: " << operation.name << '\n';
  if (operation.operandCount == 2) {
    writeNumberLine(dialogue, "Your first number: ", *first);
    writeNumberLine(dialogue, "Your second number: ", *second);
  } else {
    writeNumberLine(dialogue, "Your number: ", *first);
  }
  writeNumberLine(dialogue, "The result is = ", operation.compute(*first, *second));
  return true;
}

bool runCalculator(Dialogue& dialogue, std::string_view userName) {
  dialogue.output << "Hello, and welcome to the calculator " << userName << ", I hope you enjoy your time with me.\n"
                  << " - Your Computer\n\n";
  dialogue.console.waitMs(WELCOME_PAUSE_MS);
  for (;;) {
    const auto answer = console::askChoicePosition(OPERATION_CHOICE, dialogue);
    if (!answer) return false;
    if (*answer >= OPERATIONS.size()) {  // the help's keys, accepted after the table's
      if (!runDefinitionsHelp(dialogue)) return false;
      dialogue.console.clearScreen();
      continue;
    }
    dialogue.console.clearScreen();
    if (!runCalculation(dialogue, OPERATIONS[*answer], userName)) return false;
    const auto again = console::askChoice(console::ANOTHER_CALCULATION_CHOICE, dialogue);
    if (!again) return false;
    // The answer's line end, or whatever else follows the answer: exactly one key goes, so that the
    // drop never leaves half a character (the second byte of "yé") to answer the menu.
    dialogue.input.discardKey();
    dialogue.console.clearScreen();
    if (*again == 'N' || *again == 'n') return true;
  }
}

}  // namespace calculator
