// The console on a POSIX terminal: ANSI escape sequences (console/ansi.h) for the screen, termios
// for the key wait, the file descriptors for the text.
//
// The window's size is asked with ioctl(TIOCGWINSZ) on standard output, before each intro frame.
// Standard input is read in the terminal's normal line mode; only the key wait switches it to
// single keys, for the one key it waits for. What the signal handlers need to know of the colour
// and the mode is kept by terminal_posix_signals.cpp.
//
// Two settings of the user's are honoured, read once at start-up:
//   NO_COLOR   set and not empty (no-color.org): no colour is set and none is reset; the screen is
//              still cleared and redrawn, in the terminal's own colours
//   TERM       unset (or empty) or "dumb": the terminal understands no escape sequence (Emacs' shell
//              buffer, some editors' output panes): it gets what a pipe gets, not one escape byte,
//              and its size is not asked; the key wait still takes a single key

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
#include "console/terminal_posix_signals.h"
#include "console/user_text.h"

namespace console {

namespace {

// ---------------------------------------------------------------------------------------------
// Standard input and output over the file descriptors: no C stdio underneath, interrupted calls
// retried. Another process sharing the terminal or pipe may have left it non-blocking (a terminal's
// input and output are one open file, so its flag covers both); a read or write that would block
// then fails with EAGAIN, and the program waits for the descriptor with poll, as a blocking call
// would have waited. The flag itself is left alone: it belongs to the other process too.

// Waits until the descriptor is ready for `events`, at most `timeoutMs` (-1: as long as it takes);
// false when the time ran out or the wait itself failed.
bool waitUntilReady(int fd, short events, int timeoutMs = -1) {
  pollfd descriptor{fd, events, 0};
  int ready;
  do {
    ready = poll(&descriptor, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// read(2), but waiting for input where the descriptor is non-blocking, and retried when interrupted.
ssize_t readWaiting(int fd, void* into, std::size_t capacity) {
  for (;;) {
    const ssize_t count = read(fd, into, capacity);
    if (count >= 0) return count;
    if (errno == EINTR) continue;
    if (!wouldBlock(errno) || !waitUntilReady(fd, POLLIN)) return count;
  }
}

class DescriptorStreams final : public PlatformStreams {
 public:
  std::size_t read(char* into, std::size_t capacity) override {
    const ssize_t count = readWaiting(STDIN_FILENO, into, capacity);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
  }

  bool write(const char* text, std::size_t count) override {
    while (count > 0) {
      const ssize_t written = ::write(STDOUT_FILENO, text, count);
      if (written < 0) {
        if (errno == EINTR || (wouldBlock(errno) && waitUntilReady(STDOUT_FILENO, POLLOUT))) continue;
        return false;
      }
      text += written;
      count -= static_cast<std::size_t>(written);
    }
    return true;
  }
};

// ---------------------------------------------------------------------------------------------
// The key wait, the timed wait and the window, beside the escape sequences.

// How long the next byte of a key may take to follow the one before. Keys such as the arrows, and
// every character beyond ASCII, send several bytes at once, but a slow link (ssh over a bad line)
// may deliver them apart; terminal editors wait about this long before they take an ESC for the
// Escape key alone.
constexpr int KEY_TAIL_MS = 100;

class PosixTerminal final : public AnsiDevice {
 public:
  PosixTerminal(BufferedOutput& output, bool inputIsTerminal, bool outputTakesEscapes, Colours colours)
      : AnsiDevice(output, outputTakesEscapes, colours), inputIsTerminal_(inputIsTerminal) {}

  bool waitForKey() override {
    // A script has no keyboard: there is nothing to wait for, and its input is not ours to take.
    if (!inputIsTerminal_) return true;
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

}  // namespace

std::unique_ptr<PlatformStreams> openPlatformStreams() { return std::make_unique<DescriptorStreams>(); }

std::unique_ptr<PlatformDevice> openPlatformDevice(BufferedOutput& output) {
  const bool outputTakesEscapes = isatty(STDOUT_FILENO) == 1 && terminalTypeTakesEscapes();
  const Colours colours = userAsksForNoColour() ? Colours::none : Colours::shown;
  const bool inputIsTerminal = isatty(STDIN_FILENO) == 1;
  const bool writesColours = outputTakesEscapes && colours == Colours::shown;
  // With neither a key wait's mode nor a colour to put back (a script, a pipe), every signal keeps
  // the system's own handling, and the start costs no system call for it.
  if (inputIsTerminal || writesColours) posix_signals::install(writesColours);
  return std::make_unique<PosixTerminal>(output, inputIsTerminal, outputTakesEscapes, colours);
}

}  // namespace console
