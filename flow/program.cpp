#include "flow/program.h"

#include <string>

#include "calculator/calculator_loop.h"
#include "console/choice_prompt.h"
#include "console/console_colour.h"
#include "flow/intro.h"

namespace flow {

namespace {

void runCourse(console::Dialogue& dialogue, std::string& userName) {
  dialogue.console.initConsole();
  dialogue.output << "Before we start, please enter your name: ";
  // Input that ends here leaves the name as typed so far; the next question then meets the end.
  dialogue.input.readLine(userName);
  dialogue.output << "\n\n!!!!!Make you screen full screen!!!!!\n";

  const char introAnswer = askChoice(console::INTRO_CHOICE, dialogue);
  if (introAnswer == 'I' || introAnswer == 'i') {
    dialogue.output << "Please make DOS Full Screen, then press enter\n";
    dialogue.console.pauseForKey();
    runIntro(dialogue);
  }
  dialogue.console.setForeground(console::TEXT_COLOUR);
  dialogue.console.clearScreen();

  calculator::runCalculator(dialogue, userName);
  dialogue.console.pauseForKey();
}

}  // namespace

void runProgram(console::Dialogue& dialogue) {
  std::string userName;
  try {
    runCourse(dialogue, userName);
  } catch (const console::EndOfInput&) {
    // Nobody is left to answer: the dialogue ends where it stands.
  }
  dialogue.output.flush();
}

}  // namespace flow
