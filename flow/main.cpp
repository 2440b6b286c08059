// The program's entry: the real console wired to the dialogue.

#include "console/console_colour.h"
#include "console/dialogue.h"
#include "console/system_console.h"
#include "flow/program.h"

int main() {
  console::SystemConsole system;
  console::Console screen(system.device(), system.output());
  console::DialogueInput input(system.input(), system.output());
  console::Dialogue dialogue{input, system.output(), screen};
  try {
    flow::runProgram(dialogue);
    system.output().flush();
  } catch (const console::OutputFailed&) {
    // The output cannot be written (a full disk, or a closed pipe where SIGPIPE is ignored): nobody
    // can see the dialogue any more.
    return 1;
  }
  return 0;
}
