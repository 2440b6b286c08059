#pragma once
// The two questions whose answers name an operation. Their keys, and the operations box, are drawn
// from the operation table, so every accepted answer stands for a row of it: an answer's place
// among the accepted keys is the row's place in the table.

#include "calculator/operations.h"
#include "console/choice_prompt.h"

namespace calculator {

// The operations menu: its box lists the table's rows, then the help's. It accepts the table's
// keys in the table's order, then the help's "h" and "H": a place past the table asks for the help.
extern const console::ChoicePrompt OPERATION_CHOICE;

// The help's question, without a box: it accepts the table's keys, in the table's order.
extern const console::ChoicePrompt HELP_TOPIC_CHOICE;

}  // namespace calculator
