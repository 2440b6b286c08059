// The console of the program compiled to WebAssembly (Emscripten): a terminal in a web page
// (xterm.js), or node's standard input and output.
//
// The screen is drawn with the ANSI escape sequences every terminal gets (console/ansi.h). What
// differs lies in JavaScript, in the host object the page or node's launcher hands to the program as
// Module.calculatorHost (web/page/host.js, web/node/launcher.cjs):
//   inputIsTerminal     the keyboard is there: the key wait waits for it
//   outputIsTerminal    the output is a screen that takes escape sequences
//   noColour            the user asked for no colour (node: NO_COLOR set and not empty)
//   read(capacity)      a Promise of at most `capacity` bytes; none at the end of the input. The
//                       page's terminal reads in line mode: a whole line once Enter is pressed,
//                       typed and edited with echo, and Ctrl-D ends the input (web/page/line_mode.js)
//   write(bytes)        false when the output cannot take them
//   waitForKey()        a Promise settled by one key press, which is not shown; settled with
//                       false when the keyboard's input has ended instead
//   sleep(milliseconds) a Promise settled that much later
//   windowSize()        [rows, columns], or [0, 0] when the size is not known
// Reading and waiting suspend the WebAssembly program (Asyncify) until the Promise is settled: the
// page goes on drawing, taking keys and resizing meanwhile, as a terminal does while a program waits.
//
// The page also keeps the dialogue as text for screen readers (web/page/transcript.js), from what is
// written and read. It knows the intro's frames by the synchronized output around each (beginFrame
// and endFrame, console/ansi.h), and has them announced as one sentence rather than row by row: the
// intro is the only update drawn as frames.

#include <emscripten.h>

#include <memory>

#include "console/ansi.h"
#include "console/platform.h"

namespace console {

namespace {

// clang-format off
EM_ASYNC_JS(int, hostRead, (char* into, int capacity), {
  const bytes = await Module.calculatorHost.read(capacity);
  // Read only now: the memory may have grown, and its view been replaced, since the call.
  HEAPU8.set(bytes, into);
  return bytes.length;
});

EM_JS(int, hostWrite, (const char* text, int count), {
  // A copy: the page's terminal draws later, when the program's memory holds other things.
  return Module.calculatorHost.write(HEAPU8.slice(text, text + count)) ? 1 : 0;
});

EM_ASYNC_JS(int, hostWaitForKey, (), {
  return (await Module.calculatorHost.waitForKey()) === false ? 0 : 1;
});

EM_ASYNC_JS(void, hostSleep, (int milliseconds), {
  await Module.calculatorHost.sleep(milliseconds);
});

// Rows in the high half, columns in the low half.
EM_JS(int, hostWindowSize, (), {
  const [rows, columns] = Module.calculatorHost.windowSize();
  return (Math.min(rows, 0xffff) << 16) | Math.min(columns, 0xffff);
});

EM_JS(int, hostInputIsTerminal, (), { return Module.calculatorHost.inputIsTerminal ? 1 : 0; });
EM_JS(int, hostOutputIsTerminal, (), { return Module.calculatorHost.outputIsTerminal ? 1 : 0; });
EM_JS(int, hostNoColour, (), { return Module.calculatorHost.noColour ? 1 : 0; });
// clang-format on

class HostStreams final : public PlatformStreams {
 public:
  std::size_t read(char* into, std::size_t capacity) override {
    const int count = hostRead(into, static_cast<int>(capacity));
    return count > 0 ? static_cast<std::size_t>(count) : 0;
  }

  bool write(const char* text, std::size_t count) override { return hostWrite(text, static_cast<int>(count)) != 0; }
};

class HostTerminal final : public AnsiDevice {
 public:
  HostTerminal(BufferedOutput& output, bool inputIsTerminal, bool outputIsTerminal, Colours colours)
      : AnsiDevice(output, outputIsTerminal, colours), inputIsTerminal_(inputIsTerminal) {}

  // The page's terminal, like the node launcher's, shows each line as it is typed.
  [[nodiscard]] bool showsTypedLines() const override { return inputIsTerminal_ && outputIsTerminal(); }

  bool waitForKey() override {
    // A script has no keyboard: there is nothing to wait for, and its input is not ours to take.
    return !inputIsTerminal_ || hostWaitForKey() != 0;
  }

  void sleepMs(unsigned milliseconds) override { hostSleep(static_cast<int>(milliseconds)); }

  WindowSize windowSize() override {
    if (!outputIsTerminal()) return {};
    const auto packed = static_cast<unsigned>(hostWindowSize());
    return {packed >> 16, packed & 0xffffU};
  }

 private:
  bool inputIsTerminal_;
};

}  // namespace

std::unique_ptr<PlatformStreams> openPlatformStreams() { return std::make_unique<HostStreams>(); }

std::unique_ptr<PlatformDevice> openPlatformDevice(BufferedOutput& output) {
  return std::make_unique<HostTerminal>(output, hostInputIsTerminal() != 0, hostOutputIsTerminal() != 0,
                                        hostNoColour() != 0 ? Colours::none : Colours::shown);
}

}  // namespace console
