#pragma once
// A console device that acts on nothing and sleeps never: it writes a marker for every screen
// operation into the dialogue's own output, so one string shows the text and, in their exact
// places, the colour changes, clears, frames, waits and key waits.
//
//   {fill 249}  start-up fill     {249}  colour change     {clear}  clear
//   {redraw}    the lines after it replace the screen's contents
//   {key}       key wait          {wait 200}  timed wait   {frame} {/frame}  a whole update

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "support/memory_output.h"
#include "support/piecewise_input.h"

#include "console/choice_prompt.h"
#include "console/console_colour.h"
#include "console/console_device.h"
#include "console/dialogue.h"
#include "console/dialogue_input.h"

namespace testing_support {

class RecordingDevice final : public console::ConsoleDevice {
 public:
  explicit RecordingDevice(console::BufferedOutput& output) : output_(output) {}

  void fillScreen(std::uint16_t attribute) override { output_ << "{fill " << std::to_string(attribute) << '}'; }
  void applyAttribute(std::uint16_t attribute) override { output_ << '{' << std::to_string(attribute) << '}'; }
  void clearScreen() override { output_ << "{clear}"; }
  void redrawScreen(std::string_view lines) override { output_ << "{redraw}" << lines; }
  bool waitForKey() override {
    output_ << "{key}";
    return !keyboardEnded;
  }
  void sleepMs(unsigned milliseconds) override {
    output_ << "{wait " << std::to_string(milliseconds) << '}';
    sleptMs += milliseconds;
  }
  [[nodiscard]] bool actsOnControlCharacters() const override { return actsOnControls; }
  void beginFrame() override { output_ << "{frame}"; }
  void endFrame() override { output_ << "{/frame}"; }
  // The window is not recorded as a marker: asking its size changes nothing on the screen.
  console::WindowSize windowSize() override {
    if (windowSizes.empty()) return {};
    const console::WindowSize size = windowSizes[std::min(sizeQueries, windowSizes.size() - 1)];
    ++sizeQueries;
    return size;
  }

  // A screen that acts on control characters (a terminal), or one that takes text as it is (a pipe).
  bool actsOnControls = false;
  unsigned long long sleptMs = 0;
  // The key waits meet the end of the keyboard's input instead of a key (the terminal is gone).
  bool keyboardEnded = false;
  // What the window reports when asked, one entry per question and the last one from then on (a
  // user who resizes the window); none: a window of unknown size.
  std::vector<console::WindowSize> windowSizes;
  std::size_t sizeQueries = 0;

 private:
  console::BufferedOutput& output_;
};

// A whole dialogue wired to a scripted input and a string output.
struct ScriptedDialogue {
  // `pieceSize`: the script arrives in pieces of this size, as from a pipe (see PiecewiseInput).
  explicit ScriptedDialogue(std::string script, std::size_t pieceSize = 0) : input(std::move(script), pieceSize) {}

  // Everything written, markers included.
  [[nodiscard]] std::string transcript() {
    output.flush();
    return sink.written;
  }
  // What a pipe would have received: the text alone.
  [[nodiscard]] std::string text() {
    static const std::regex marker(R"(\{(fill \d+|\d+|clear|redraw|key|wait \d+|frame|/frame)\})");
    return std::regex_replace(transcript(), marker, "");
  }

  PiecewiseInput input;
  StringSink sink;
  console::BufferedOutput output{sink};
  RecordingDevice device{output};
  console::Console console{device, output};
  console::DialogueInput dialogueInput{input.buffer, output};
  console::Dialogue dialogue{dialogueInput, output, console};
};

}  // namespace testing_support
