// The console on a POSIX terminal: ANSI escape sequences (console/ansi.h) for the screen, termios
// for the keyboard, the file descriptors for the text.
//
// The window's size is asked with ioctl(TIOCGWINSZ) on standard output, before each intro frame.
// Where standard input and output are both a terminal that takes escape sequences, every question
// reads its line through the program's own line editor, and the key waits take their keys from the
// same keyboard (console/terminal_posix_editing.h). Otherwise standard input is read as it comes: a
// terminal in its own line mode (TERM=dumb, or the output elsewhere), which only the key wait
// switches to single keys, for the one key it waits for. What the signal handlers need to know of
// the colour and the mode is kept by terminal_posix_signals.cpp.
//
// Two settings of the user's are honoured, read once at start-up:
//   NO_COLOR   set and not empty (no-color.org): no colour is set and none is reset; the screen is
//              still cleared and redrawn, in the terminal's own colours
//   TERM       unset (or empty) or "dumb": the terminal understands no escape sequence (Emacs' shell
//              buffer, some editors' output panes): it gets what a pipe gets, not one escape byte,
//              and its size is not asked; the key wait still takes a single key, and a name's
//              control characters are shown in caret notation, as on any terminal

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "console/ansi.h"
#include "console/platform.h"
#include "console/platform/terminal_posix_editing.h"
#include "console/platform/terminal_posix_signals.h"
#include "console/user_text.h"

namespace console {

namespace {

// ---------------------------------------------------------------------------------------------
// Standard input and output over the file descriptors: no C stdio underneath, interrupted calls
// retried, and a descriptor another process left non-blocking waited on (console/terminal_posix_editing.h).

using posix::readWaiting;
using posix::waitUntilReady;
using posix::writeAll;

class DescriptorStreams final : public PlatformStreams {
 public:
  std::size_t read(char* into, std::size_t capacity) override {
    const long count = readWaiting(STDIN_FILENO, into, capacity);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
  }

  bool write(const char* text, std::size_t count) override { return writeAll(STDOUT_FILENO, text, count); }
};

// ---------------------------------------------------------------------------------------------
// The key wait, the timed wait and the window, beside the escape sequences.

class PosixTerminal final : public AnsiDevice {
 public:
  PosixTerminal(BufferedOutput& output, bool inputIsTerminal, bool outputIsTerminal, bool outputTakesEscapes,
                Colours colours, posix::EditingTerminal* editing)
      : AnsiDevice(output, outputTakesEscapes, colours),
        inputIsTerminal_(inputIsTerminal),
        outputIsTerminal_(outputIsTerminal),
        editing_(editing) {}

  // A terminal that takes no escape sequence (TERM=dumb) still acts on a name's control characters:
  // ESC [ 2 J clears it, Ctrl-H moves its cursor.
  [[nodiscard]] bool actsOnControlCharacters() const override { return outputIsTerminal_; }
  [[nodiscard]] bool showsTypedLines() const override { return inputIsTerminal_ && outputIsTerminal_; }

  bool waitForKey() override {
    // A script has no keyboard: there is nothing to wait for, and its input is not ours to take.
    if (!inputIsTerminal_) return true;
    if (editing_ != nullptr) return editing_->waitForKey();
    termios lineMode{};
    if (tcgetattr(STDIN_FILENO, &lineMode) != 0) return false;
    termios keyMode = lineMode;
    keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // one key, not a line; not shown
    keyMode.c_cc[VMIN] = 1;                                    // return as soon as one byte is there
    keyMode.c_cc[VTIME] = 0;                                   // and wait for it as long as it takes
    posix_signals::enterKeyMode(lineMode, keyMode);
    const bool keyCame = readOneKey();
    posix_signals::leaveKeyMode();
    return keyCame;
  }

  void sleepMs(unsigned milliseconds) override {
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
  }

  WindowSize windowSize() override {
    winsize size{};
    if (!outputIsTerminal() || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
    return {size.ws_row, size.ws_col};
  }

  bool restoreConsole() override {
    if (editing_ != nullptr) editing_->restore();
    posix_signals::rememberColour({});  // a resume from now on leaves the terminal's own colours
    return AnsiDevice::restoreConsole();
  }

 protected:
  void colourWritten(std::string_view sgr) override { posix_signals::rememberColour(sgr); }

 private:
  // One key press (console/user_text.h): é or 日 as a whole UTF-8 character, an arrow or F1 as its
  // whole escape sequence, whose tail belongs to the same press and must not be left for the next
  // question, or for the shell after the program has ended. The bytes are read one at a time, so
  // that keys typed after this one stay in the terminal; a key whose next byte does not come in time
  // is what has come (an ESC alone was the Escape key). A malformed key, which no keyboard sends,
  // takes the byte that showed it malformed with it: that byte has been read. Gives false when the
  // terminal has no key to give: it is gone (a hang-up reads as the end of the input, or fails).
  static bool readOneKey() {
    std::array<char, LONGEST_KEY> key{};
    if (readWaiting(STDIN_FILENO, key.data(), 1) != 1) return false;
    for (std::size_t held = 1; !keyLength({key.data(), held}).whole; ++held) {
      assert(held < key.size());  // keyLength calls every key of LONGEST_KEY bytes whole
      if (!waitUntilReady(STDIN_FILENO, POLLIN, KEY_TAIL_MS) || readWaiting(STDIN_FILENO, &key[held], 1) != 1) break;
    }
    return true;
  }

  bool inputIsTerminal_;
  bool outputIsTerminal_;
  posix::EditingTerminal* editing_;
};

// ---------------------------------------------------------------------------------------------
// What the user has set (see the top of this file).

bool userAsksForNoColour() {
  const char* noColour = std::getenv("NO_COLOR");
  return noColour != nullptr && *noColour != '\0';
}

bool terminalTypeTakesEscapes() {
  const char* type = std::getenv("TERM");
  return type != nullptr && *type != '\0' && std::string_view(type) != "dumb";
}

// The streams are opened first and outlive the device, which takes its key waits from them when they
// edit lines.
posix::EditingTerminal* editingTerminal = nullptr;

}  // namespace

std::unique_ptr<PlatformStreams> openPlatformStreams() {
  if (isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1 && terminalTypeTakesEscapes()) {
    auto editing = std::make_unique<posix::EditingTerminal>();
    editingTerminal = editing.get();
    return editing;
  }
  return std::make_unique<DescriptorStreams>();
}

std::unique_ptr<PlatformDevice> openPlatformDevice(BufferedOutput& output) {
  const bool outputIsTerminal = isatty(STDOUT_FILENO) == 1;
  const bool outputTakesEscapes = outputIsTerminal && terminalTypeTakesEscapes();
  const Colours colours = userAsksForNoColour() ? Colours::none : Colours::shown;
  const bool inputIsTerminal = isatty(STDIN_FILENO) == 1;
  const bool writesColours = outputTakesEscapes && colours == Colours::shown;
  // With neither a key wait's mode nor a colour to put back (a script, a pipe), every signal keeps
  // the system's own handling, and the start costs no system call for it.
  if (inputIsTerminal || writesColours) posix_signals::install(writesColours);
  return std::make_unique<PosixTerminal>(output, inputIsTerminal, outputIsTerminal, outputTakesEscapes, colours,
                                         editingTerminal);
}

}  // namespace console
