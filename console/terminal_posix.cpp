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

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ios>
#include <string>
#include <string_view>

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

// A signal our caller chose to ignore (nohup, a job started in the background) stays ignored.
void handleUnlessIgnored(int signalNumber, void (*handler)(int)) {
  struct sigaction inherited {};
  if (sigaction(signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Suspend and resume. Ctrl-Z (SIGTSTP) stops the program wherever it stands: the shell that takes
// the terminal over must meet its own colours and its line mode. After `fg` (SIGCONT) the program's
// colour and, at the key wait, the single-key mode are applied again, so that the dialogue goes on
// where it stood. The handler runs on the dialogue's own thread, between any two of its steps;
// output still in the program's buffer then reaches the terminal after the resume, with the colour
// changes it carries.

// The escape sequence of the colour last applied. Two slots: the dialogue writes the one not in
// use and then switches, so the handler never reads a half-written sequence.
struct SgrSlot {
  std::array<char, 32> text{};
  std::size_t length = 0;
};
std::array<SgrSlot, 2> sgrSlotsForResume{};
volatile std::sig_atomic_t currentSgrSlot = 0;
termios keyModeForResume{};

void rememberColourForResume(std::string_view sgr) {
  const int next = 1 - currentSgrSlot;
  SgrSlot& slot = sgrSlotsForResume[next];
  slot.length = std::min(sgr.size(), slot.text.size());
  std::copy_n(sgr.data(), slot.length, slot.text.data());
  std::atomic_signal_fence(std::memory_order_release);
  currentSgrSlot = next;
}

void writeForRestore(const char* text, std::size_t length) {
  if (outputIsTerminalForRestore != 0) {
    [[maybe_unused]] const ssize_t ignored = write(STDOUT_FILENO, text, length);
  }
}

extern "C" void suspendAndResume(int signalNumber) {
  const int savedErrno = errno;
  const bool keyMode = keyModeActive != 0;
  if (keyMode) tcsetattr(STDIN_FILENO, TCSANOW, &lineModeForRestore);
  writeForRestore(SGR_RESET, sizeof SGR_RESET - 1);

  // Stop as the default action would: with it in place and the signal let through, raise stops
  // the process right here, until SIGCONT.
  struct sigaction ours {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(signalNumber, &stop, &ours);
  sigset_t suspendSignal;
  sigemptyset(&suspendSignal);
  sigaddset(&suspendSignal, signalNumber);
  sigprocmask(SIG_UNBLOCK, &suspendSignal, nullptr);
  raise(signalNumber);
  // Resumed. A second Ctrl-Z waits until the handler is back in place and this one has returned.
  sigprocmask(SIG_BLOCK, &suspendSignal, nullptr);
  sigaction(signalNumber, &ours, nullptr);

  if (keyMode) tcsetattr(STDIN_FILENO, TCSANOW, &keyModeForResume);
  const SgrSlot& colour = sgrSlotsForResume[currentSgrSlot];
  std::atomic_signal_fence(std::memory_order_acquire);
  writeForRestore(colour.text.data(), colour.length);
  errno = savedErrno;
}

// The terminal's mode and what the handlers know of it change together: Ctrl-Z waits meanwhile.
class SuspendHeldOff {
 public:
  SuspendHeldOff() {
    sigset_t suspendSignal;
    sigemptyset(&suspendSignal);
    sigaddset(&suspendSignal, SIGTSTP);
    sigprocmask(SIG_BLOCK, &suspendSignal, &previous_);
  }
  ~SuspendHeldOff() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SuspendHeldOff(const SuspendHeldOff&) = delete;
  SuspendHeldOff& operator=(const SuspendHeldOff&) = delete;

 private:
  sigset_t previous_{};
};

void installSignalHandlers() {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    handleUnlessIgnored(signalNumber, restoreTerminalAndReraise);
  handleUnlessIgnored(SIGTSTP, suspendAndResume);
}

// ---------------------------------------------------------------------------------------------
// Standard input and output over the file descriptors: no C stdio underneath, interrupted calls
// retried. Another process sharing the terminal or pipe may have left it non-blocking (a terminal's
// input and output are one open file, so its flag covers both); a read or write that would block
// then fails with EAGAIN, and the program waits for the descriptor with poll, as a blocking call
// would have waited. The flag itself is left alone: it belongs to the other process too.

// Waits until the descriptor is ready for `events`; false when the wait itself fails.
bool waitUntilReady(int fd, short events) {
  pollfd descriptor{fd, events, 0};
  int ready;
  do {
    ready = poll(&descriptor, 1, -1);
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

class FdInput final : public BufferedInput {
 public:
  explicit FdInput(int fd) : fd_(fd) {}

 protected:
  std::size_t readRaw(char* into, std::size_t capacity) override {
    const ssize_t count = readWaiting(fd_, into, capacity);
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
        if (errno == EINTR || (wouldBlock(errno) && waitUntilReady(fd_, POLLOUT))) continue;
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
    if (!outputIsTerminal_) return;
    applyAttribute(attribute);
    output_ << "\x1b[2J";
  }
  void applyAttribute(std::uint16_t attribute) override {
    if (!outputIsTerminal_) return;
    const std::string sgr = sgrForAttribute(attribute);
    output_ << sgr;
    rememberColourForResume(sgr);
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
    keyMode.c_cc[VMIN] = 1;                                    // return as soon as one byte is there
    keyMode.c_cc[VTIME] = 0;                                   // and wait for it as long as it takes
    {
      const SuspendHeldOff held;
      lineModeForRestore = lineMode;
      keyModeForResume = keyMode;
      keyModeActive = 1;
      // TCSANOW, not TCSAFLUSH: whatever was typed ahead stays typed.
      tcsetattr(STDIN_FILENO, TCSANOW, &keyMode);
    }
    readOneKey();
    const SuspendHeldOff held;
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
    const ssize_t count = readWaiting(STDIN_FILENO, &key, 1);
    // Keys such as the arrows send an escape sequence; its tail arrives with its head and belongs to
    // the same key press, so take it too rather than leave it for the next question.
    if (count == 1 && key == '\x1b') {
      // A resume in between would put back the waiting mode, and the tail's read would wait.
      const SuspendHeldOff held;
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
// A plain `new Parts` is what make_unique_for_overwrite does, and the libc++ of LLVM 14 lacks that.
SystemConsole::SystemConsole() : parts_(new Parts) {
  parts_->output.exceptions(std::ios::badbit);
  outputIsTerminalForRestore = parts_->terminal.outputIsTerminal() ? 1 : 0;
  installSignalHandlers();
}

SystemConsole::~SystemConsole() {
  // The program's last words, then the terminal as it was found. Write errors no longer matter.
  std::ostream& output = parts_->output;
  output.exceptions(std::ios::goodbit);
  if (parts_->terminal.outputIsTerminal()) {
    // Input that ended mid-question (Ctrl-D) leaves the cursor after the question; the shell's
    // prompt belongs on a line of its own.
    const bool midLine = parts_->outputBuffer.endsMidLine();
    rememberColourForResume("");  // a resume from now on leaves the terminal's own colours
    output << SGR_RESET;
    if (midLine) output << '\n';
  }
  output.flush();
}

std::streambuf& SystemConsole::input() { return parts_->inputBuffer; }
std::ostream& SystemConsole::output() { return parts_->output; }
ConsoleDevice& SystemConsole::device() { return parts_->terminal; }

}  // namespace console
