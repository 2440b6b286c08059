// The console on a POSIX terminal, through ANSI escape sequences and termios.
//
// Escape sequences written, and only when standard output is a terminal:
//   ESC [ <fg> ; <bg> m   SGR: colours of the text that follows (see ansi.h for the mapping)
//   ESC [ 2 J             ED: erase the whole screen in the current background; the cursor stays
//   ESC [ H               CUP: cursor to the top-left corner
//   ESC [ K               EL: erase from the cursor to the end of its row, in the current background
//   ESC [ J               ED: erase from the cursor to the end of the screen, likewise
//   ESC [ ? 2026 h / l    synchronized output on / off: the terminal shows an update only once it is
//                         whole; terminals that do not know the mode ignore it
//   ESC [ 0 m             SGR reset: the terminal's own colours again, when the program ends
// The window's size is asked with ioctl(TIOCGWINSZ) on standard output, before each intro frame.
// Nothing else is needed: the screen is ours only in colour and content, never in mode, so there
// is no alternate screen to leave and no cursor to show again. When standard output is not a
// terminal, not one escape byte is written and the output is exactly the dialogue.
//
// Standard input is read in the terminal's normal line mode; only the key wait switches it to
// single keys, for the one key it waits for.

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ios>

#include "console/ansi.h"
#include "console/buffered_streams.h"
#include "console/system_console.h"

namespace console {

namespace {

// ---------------------------------------------------------------------------------------------
// Emergency restore. Ctrl-C and SIGTERM can arrive at any moment, also during the key wait with
// the terminal in single-key mode; the handler must then leave the terminal as it was found,
// using async-signal-safe calls only, and end the program with the signal's usual status.

constexpr char SGR_RESET[] = "\x1b[0m";

volatile std::sig_atomic_t outputIsTerminalForRestore = 0;
volatile std::sig_atomic_t keyModeActive = 0;
termios lineModeForRestore{};

extern "C" void restoreTerminalAndReraise(int signalNumber) {
  if (keyModeActive != 0) tcsetattr(STDIN_FILENO, TCSANOW, &lineModeForRestore);
  if (outputIsTerminalForRestore != 0) {
    [[maybe_unused]] const ssize_t ignored = write(STDOUT_FILENO, SGR_RESET, sizeof SGR_RESET - 1);
  }
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

void installEmergencyRestore() {
  struct sigaction action {};
  action.sa_handler = restoreTerminalAndReraise;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // A signal our caller chose to ignore (nohup, a job started in the background) stays ignored.
    struct sigaction inherited {};
    if (sigaction(signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaction(signalNumber, &action, nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// Standard input and output over the file descriptors: no C stdio underneath, interrupted calls
// retried.

class FdInput final : public BufferedInput {
 public:
  explicit FdInput(int fd) : fd_(fd) {}

 protected:
  std::size_t readRaw(char* into, std::size_t capacity) override {
    ssize_t count;
    do {
      count = read(fd_, into, capacity);
    } while (count < 0 && errno == EINTR);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
  }

 private:
  int fd_;
};

class FdOutput final : public BufferedOutput {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}

 protected:
  bool writeRaw(const char* text, std::size_t count) override {
    while (count > 0) {
      const ssize_t written = write(fd_, text, count);
      if (written < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      text += written;
      count -= static_cast<std::size_t>(written);
    }
    return true;
  }

 private:
  int fd_;
};

// ---------------------------------------------------------------------------------------------
// The screen operations.

class PosixTerminal final : public ConsoleDevice {
 public:
  PosixTerminal(std::ostream& output, bool inputIsTerminal, bool outputIsTerminal)
      : output_(output), inputIsTerminal_(inputIsTerminal), outputIsTerminal_(outputIsTerminal) {}

  void fillScreen(std::uint16_t attribute) override {
    if (outputIsTerminal_) output_ << sgrForAttribute(attribute) << "\x1b[2J";
  }
  void applyAttribute(std::uint16_t attribute) override {
    if (outputIsTerminal_) output_ << sgrForAttribute(attribute);
  }
  void clearScreen() override {
    if (outputIsTerminal_) output_ << "\x1b[H\x1b[2J";
  }
  void redrawScreen(std::string_view lines) override {
    if (!outputIsTerminal_) {
      output_ << lines;
      return;
    }
    // Each row is erased as the cursor reaches its start, then written, and the rows below the
    // last line are erased; erasing after the text instead would take the last character of a line
    // that fills the row. Nothing is cleared at once, so the old screen is not scrolled off.
    output_ << "\x1b[H";
    std::size_t start = 0;
    while (start < lines.size()) {
      const std::size_t end = std::min(lines.find('\n', start), lines.size() - 1);
      output_ << "\x1b[K" << lines.substr(start, end + 1 - start);
      start = end + 1;
    }
    output_ << "\x1b[J";
  }
  void beginFrame() override {
    if (outputIsTerminal_) output_ << "\x1b[?2026h";
  }
  void endFrame() override {
    if (outputIsTerminal_) output_ << "\x1b[?2026l";
  }

  void waitForKey() override {
    // A script has no keyboard: there is nothing to wait for, and its input is not ours to take.
    if (!inputIsTerminal_) return;
    termios lineMode{};
    if (tcgetattr(STDIN_FILENO, &lineMode) != 0) return;
    termios keyMode = lineMode;
    keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // one key, not a line; not shown
    keyMode.c_cc[VMIN] = 1;                                     // return as soon as one byte is there
    keyMode.c_cc[VTIME] = 0;                                    // and wait for it as long as it takes
    lineModeForRestore = lineMode;
    keyModeActive = 1;
    // TCSANOW, not TCSAFLUSH: whatever was typed ahead stays typed.
    tcsetattr(STDIN_FILENO, TCSANOW, &keyMode);
    readOneKey();
    tcsetattr(STDIN_FILENO, TCSANOW, &lineMode);
    keyModeActive = 0;
  }

  void sleepMs(unsigned milliseconds) override {
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
  }

  WindowSize windowSize() override {
    winsize size{};
    if (!outputIsTerminal_ || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
    return {size.ws_row, size.ws_col};
  }

  [[nodiscard]] bool outputIsTerminal() const { return outputIsTerminal_; }

 private:
  static void readOneKey() {
    char key = 0;
    ssize_t count;
    do {
      count = read(STDIN_FILENO, &key, 1);
    } while (count < 0 && errno == EINTR);
    // Keys such as the arrows send an escape sequence; its tail arrives with its head and belongs to
    // the same key press, so take it too rather than leave it for the next question.
    if (count == 1 && key == '\x1b') {
      termios tailMode{};
      tcgetattr(STDIN_FILENO, &tailMode);
      tailMode.c_cc[VMIN] = 0;
      tailMode.c_cc[VTIME] = 0;
      tcsetattr(STDIN_FILENO, TCSANOW, &tailMode);
      std::array<char, 16> tail{};
      while (read(STDIN_FILENO, tail.data(), tail.size()) > 0) {
      }
    }
  }

  std::ostream& output_;
  bool inputIsTerminal_;
  bool outputIsTerminal_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

struct SystemConsole::Parts {
  FdInput inputBuffer{STDIN_FILENO};
  FdOutput outputBuffer{STDOUT_FILENO};
  std::ostream output{&outputBuffer};
  PosixTerminal terminal{output, isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1};
};

// Not make_unique: that would zero the two stream buffers, touching all their pages at start-up
// (about 0.4 ms and 100 KiB on a 2-core VM); left as they are, only the pages used are touched.
SystemConsole::SystemConsole() : parts_(std::make_unique_for_overwrite<Parts>()) {
  parts_->output.exceptions(std::ios::badbit);
  outputIsTerminalForRestore = parts_->terminal.outputIsTerminal() ? 1 : 0;
  installEmergencyRestore();
}

SystemConsole::~SystemConsole() {
  // The program's last words, then the terminal as it was found. Write errors no longer matter.
  std::ostream& output = parts_->output;
  output.exceptions(std::ios::goodbit);
  if (parts_->terminal.outputIsTerminal()) {
    // Input that ended mid-question (Ctrl-D) leaves the cursor after the question; the shell's
    // prompt belongs on a line of its own.
    const bool midLine = parts_->outputBuffer.endsMidLine();
    output << SGR_RESET;
    if (midLine) output << '\n';
  }
  output.flush();
}

std::streambuf& SystemConsole::input() { return parts_->inputBuffer; }
std::ostream& SystemConsole::output() { return parts_->output; }
ConsoleDevice& SystemConsole::device() { return parts_->terminal; }

}  // namespace console
