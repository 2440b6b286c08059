#include "flow/intro.h"

namespace flow {

void runIntro(console::Dialogue& /*dialogue*/) {}

}  // namespace flow
