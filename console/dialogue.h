#pragma once
// The three things every step of the dialogue talks to.

#include "console/buffered_streams.h"
#include "console/console_colour.h"
#include "console/dialogue_input.h"

namespace console {

struct Dialogue {
  DialogueInput& input;
  BufferedOutput& output;
  Console& console;
};

}  // namespace console
