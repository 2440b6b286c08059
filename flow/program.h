#pragma once

#include "console/dialogue.h"

namespace flow {

// The whole run, from the start-up fill to the closing key wait. Returns when the user has left the
// calculator and pressed a key, or as soon as the input ends where an answer was needed.
void runProgram(console::Dialogue& dialogue);

}  // namespace flow
