// The POSIX terminal's signal handlers and the state they read. Everything a handler touches is
// either a sig_atomic_t or published behind one with a signal fence, and every call it makes is
// async-signal-safe.

#include "console/terminal_posix_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "console/ansi.h"

namespace console::posix_signals {

namespace {

volatile std::sig_atomic_t writesColours = 0;

// The single-key mode of the key wait: while `keyModeActive`, the terminal is in `keyMode` and must
// be put back into `lineMode` before the shell sees it. The modes are written before the flag is
// raised, with a fence between.
volatile std::sig_atomic_t keyModeActive = 0;
termios lineMode{};
termios keyMode{};

// The escape sequence of the colour last applied. Two slots: the dialogue writes the one not in
// use and then switches, so the handler never reads a half-written sequence.
struct SgrSlot {
  std::array<char, 32> text{};
  std::size_t length = 0;
};
std::array<SgrSlot, 2> sgrSlots{};
volatile std::sig_atomic_t currentSgrSlot = 0;

constexpr std::array HANDLED_SIGNALS{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void writeColourToTerminal(const char* text, std::size_t length) {
  if (writesColours != 0) {
    [[maybe_unused]] const ssize_t ignored = write(STDOUT_FILENO, text, length);
  }
}

void writeColourToTerminal(std::string_view text) { writeColourToTerminal(text.data(), text.size()); }

// The terminal's line mode, if the key wait had changed it; true when it had.
bool putLineModeBack() {
  if (keyModeActive == 0) return false;
  std::atomic_signal_fence(std::memory_order_acquire);
  tcsetattr(STDIN_FILENO, TCSANOW, &lineMode);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Emergency restore. Ctrl-C and SIGTERM can arrive at any moment, also during the key wait with
// the terminal in single-key mode; the handler must then leave the terminal as it was found and
// end the program with the signal's usual status.

extern "C" void restoreTerminalAndReraise(int signalNumber) {
  putLineModeBack();
  writeColourToTerminal(SGR_RESET);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// ---------------------------------------------------------------------------------------------
// Suspend and resume. Ctrl-Z (SIGTSTP) stops the program wherever it stands: the shell that takes
// the terminal over must meet its own colours and its line mode. After `fg` (SIGCONT) the program's
// colour and, at the key wait, the single-key mode are applied again, so that the dialogue goes on
// where it stood. The handler runs on the dialogue's own thread, between any two of its steps;
// output still in the program's buffer then reaches the terminal after the resume, with the colour
// changes it carries.

extern "C" void suspendAndResume(int signalNumber) {
  const int savedErrno = errno;
  const bool wasInKeyMode = putLineModeBack();
  writeColourToTerminal(SGR_RESET);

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

  if (wasInKeyMode) tcsetattr(STDIN_FILENO, TCSANOW, &keyMode);
  const SgrSlot& colour = sgrSlots[static_cast<std::size_t>(currentSgrSlot)];
  std::atomic_signal_fence(std::memory_order_acquire);
  writeColourToTerminal(colour.text.data(), colour.length);
  errno = savedErrno;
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

// The terminal's mode and what the handlers know of it change together: the signals wait meanwhile.
class SignalsHeldOff {
 public:
  SignalsHeldOff() {
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signalNumber : HANDLED_SIGNALS) sigaddset(&handled, signalNumber);
    sigprocmask(SIG_BLOCK, &handled, &previous_);
  }
  ~SignalsHeldOff() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeldOff(const SignalsHeldOff&) = delete;
  SignalsHeldOff& operator=(const SignalsHeldOff&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace

void install(bool colours) {
  writesColours = colours ? 1 : 0;
  for (const int signalNumber : HANDLED_SIGNALS) {
    handleUnlessIgnored(signalNumber, signalNumber == SIGTSTP ? suspendAndResume : restoreTerminalAndReraise);
  }
}

void rememberColour(std::string_view sgr) {
  const int next = 1 - currentSgrSlot;
  SgrSlot& slot = sgrSlots[static_cast<std::size_t>(next)];
  slot.length = std::min(sgr.size(), slot.text.size());
  std::copy_n(sgr.data(), slot.length, slot.text.data());
  std::atomic_signal_fence(std::memory_order_release);
  currentSgrSlot = next;
}

void enterKeyMode(const termios& line, const termios& key) {
  const SignalsHeldOff held;
  lineMode = line;
  keyMode = key;
  std::atomic_signal_fence(std::memory_order_release);
  keyModeActive = 1;
  // TCSANOW, not TCSAFLUSH: whatever was typed ahead stays typed.
  tcsetattr(STDIN_FILENO, TCSANOW, &keyMode);
}

void leaveKeyMode() {
  const SignalsHeldOff held;
  tcsetattr(STDIN_FILENO, TCSANOW, &lineMode);
  keyModeActive = 0;
}

}  // namespace console::posix_signals
