#pragma once

#include "console/dialogue.h"

namespace calculator {

// The help mode: the user names operations by key and reads their definitions, in green, until
// choosing to go back to the operations menu. Never clears the screen itself. Gives false when the
// input ended instead.
[[nodiscard]] bool runDefinitionsHelp(console::Dialogue& dialogue);

}  // namespace calculator
