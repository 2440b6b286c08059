#pragma once

#include "console/dialogue.h"

namespace flow {

// The intro film: the music player's menu scrolling to its calculator entry, frame by frame.
void runIntro(console::Dialogue& dialogue);

}  // namespace flow
