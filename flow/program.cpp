#include "flow/program.h"

#include <string>
#include <utility>

#include "calculator/calculator_loop.h"
#include "console/choice_prompt.h"
#include "console/console_colour.h"
#include "console/user_text.h"
#include "flow/intro.h"

namespace flow {

void runProgram(console::Dialogue& dialogue) {
  dialogue.console.initConsole();
  dialogue.output << "Before we start, please enter your name: ";
  // Input that ends here leaves the name as typed so far; the next question then meets the end.
  std::string typedName;
  dialogue.input.readLine(typedName, console::LONGEST_LINE);
  // Shown in the welcome and in every second-number question: made fit for the screen once.
  const std::string userName = dialogue.console.shownUserText(std::move(typedName));
  dialogue.output << "\n\n!!!!!Make you screen full screen!!!!!\n";

  // Wherever the input ends, nobody is left to answer: the dialogue ends where it stands.
  const auto introAnswer = askChoice(console::INTRO_CHOICE, dialogue);
  if (!introAnswer) return;
  if (*introAnswer == 'I' || *introAnswer == 'i') {
    dialogue.output << "Please make DOS Full Screen, then press enter\n";
    if (!dialogue.console.pauseForKey()) return;
    runIntro(dialogue);
  }
  dialogue.console.setForeground(console::TEXT_COLOUR);
  dialogue.console.clearScreen();

  if (!calculator::runCalculator(dialogue, userName)) return;
  // The last act: whether a key came or the input ended, the dialogue is over.
  static_cast<void>(dialogue.console.pauseForKey());
}

}  // namespace flow
