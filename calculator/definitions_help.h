#pragma once

#include "console/dialogue.h"

namespace calculator {

// The help mode: the user names operations by key and reads their definitions, in green, until
// choosing to go back to the operations menu. Never clears the screen itself.
void runDefinitionsHelp(console::Dialogue& dialogue);

}  // namespace calculator
