#pragma once
// The three things every step of the dialogue talks to.

#include "console/console_colour.h"
#include "console/dialogue_input.h"
#include "console/dialogue_output.h"

namespace console {

struct Dialogue {
  DialogueInput& input;
  DialogueOutput output;
  Console& console;
};

}  // namespace console
