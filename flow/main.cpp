// The program's entry: the real console wired to the dialogue.

#include <cstdio>

#include "console/console_colour.h"
#include "console/dialogue.h"
#include "console/platform/system_console.h"
#include "flow/program.h"

int main() {
  return flow::exitStatusOf(
      [] {
        console::SystemConsole system;
        console::Console screen(system.device(), system.output());
        console::DialogueInput input(system.input(), system.output());
        if (system.device().showsTypedLines()) input.showLineRests();
        console::Dialogue dialogue{input, system.output(), screen};
        flow::runProgram(dialogue);
        system.output().flush();
        return 0;
      },
      stderr);
}
