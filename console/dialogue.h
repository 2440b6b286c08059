#pragma once
// The three things every step of the dialogue talks to.

#include <ostream>

#include "console/console_colour.h"
#include "console/dialogue_input.h"

namespace console {

struct Dialogue {
  DialogueInput& input;
  std::ostream& output;
  Console& console;
};

}  // namespace console
