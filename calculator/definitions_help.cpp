/*
 * Loops over topic question, definition and continuation question, passing an ended input up as
 * false.
 */
#include "calculator/definitions_help.h"

#include "calculator/operations_menu.h"
#include "console/console_colour.h"

namespace calculator {

bool runDefinitionsHelp(console::Dialogue& dialogue) {
  for (;;) {
    const auto topic = console::askChoicePosition(HELP_TOPIC_CHOICE, dialogue);
    if (!topic) return false;
    // Unchecked index: the choice's keys must follow the table's row order, so position 2 gives
    // Multiplication.
    const Operation& operation = OPERATIONS[*topic];
    dialogue.console.setForeground(console::DEFINITION_COLOUR);
    dialogue.output << operation.name << ": \n" << operation.definition;
    const auto next = console::askChoice(console::HELP_CONTINUATION_CHOICE, dialogue);
    if (!next) return false;
    // Any other accepted answer asks for another topic.
    if (*next == 'G' || *next == 'g') return true;
  }
}

}  // namespace calculator
