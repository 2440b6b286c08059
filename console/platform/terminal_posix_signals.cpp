// The POSIX terminal's signal handlers and the state they read. Everything a handler touches is
// either a sig_atomic_t or published behind one with a signal fence, and every call it makes is
// async-signal-safe.

#include "console/platform/terminal_posix_signals.h"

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
volatile std::sig_atomic_t pastesBracketed = 0;

void writeToTerminal(const char* text, std::size_t length) {
  if (length > 0) {
    [[maybe_unused]] const ssize_t ignored = write(STDOUT_FILENO, text, length);
  }
}

// The program's keyboard mode (the key wait's, or the line editor's from its first question on):
// while `keyModeActive`, the terminal is in `keyMode` and must be put back into `lineMode` before the
// shell sees it. The modes are written before the flag is
// raised, with a fence between.
volatile std::sig_atomic_t keyModeActive = 0;
termios lineMode{};
termios keyMode{};

// Text a handler writes that the program changes as it goes: two copies, and the program writes the
// one not in use and then switches, so that a handler never reads a half-written text. Text longer
// than the slot is not kept: the slot is then empty.
template <std::size_t Capacity>
class TextSlots {
 public:
  void remember(std::string_view text) {
    const int next = 1 - current_;
    Slot& slot = slots_[static_cast<std::size_t>(next)];
    slot.length = text.size() <= Capacity ? text.size() : 0;
    std::copy_n(text.data(), slot.length, slot.text.data());
    std::atomic_signal_fence(std::memory_order_release);
    current_ = next;
  }
  // For a handler.
  void write() const {
    const Slot& slot = slots_[static_cast<std::size_t>(current_)];
    std::atomic_signal_fence(std::memory_order_acquire);
    writeToTerminal(slot.text.data(), slot.length);
  }

 private:
  struct Slot {
    std::array<char, Capacity> text{};
    std::size_t length = 0;
  };
  std::array<Slot, 2> slots_{};
  volatile std::sig_atomic_t current_ = 0;
};

// The escape sequence of the colour last applied.
TextSlots<32> colourSlots;
// The moves from the cursor to the end of the line being typed (CR, a few rows down, a few columns
// right, or a full row's last character printed again).
TextSlots<96> lineEndSlots;
volatile std::sig_atomic_t signalKeysEchoed = 0;

// The wake-ups of a wait on the keyboard.
volatile std::sig_atomic_t wakeUpDescriptor = -1;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t resumed = 0;

// Every signal whose default action ends the program and that a program can catch (SIGKILL it
// cannot): whatever ends the program, the shell must find the terminal as it was. Each is caught
// only to restore the terminal; the program then ends by the signal's default action all the same.
// clang-format off
constexpr std::array ENDING_SIGNALS{
    // Asked for: Ctrl-C, Ctrl-\, kill's default, the terminal closed or its shell gone.
    SIGINT, SIGQUIT, SIGTERM, SIGHUP,
    // The program's own failures: an abort (std::terminate), the crashes, a trap instruction (how
    // some processors stop at __builtin_trap), a system call a sandbox refuses.
    SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS,
    // Limits met by the program's output or time: the reader of a pipe gone, a file grown past
    // `ulimit -f`, the CPU time of `ulimit -t` spent.
    SIGPIPE, SIGXFSZ, SIGXCPU,
    // Only ever sent by others (`kill -USR1`, `timeout -s ALRM`): the program sets no timer and
    // uses neither of the user's signals.
    SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
#ifdef SIGPOLL  // obsolescent, and missing on macOS and the BSDs
    SIGPOLL,
#endif
};
// clang-format on
// Left at their default: the real-time signals, a range of thirty whose first ones the C library
// keeps for its threads, and Linux's SIGSTKFLT and SIGPWR, none of which anything sends to a program
// that has not asked for it; taking each over would cost system calls at every start.

// An alternate stack for the handlers: a crash from a stack overflow leaves no room on the program's
// own stack for the handler that restores the terminal. Left untouched until a handler runs on it.
alignas(16) std::array<char, 64 * 1024> alternateStack;

void writeColourToTerminal(std::string_view text) {
  if (writesColours != 0) writeToTerminal(text.data(), text.size());
}

// The terminal's mode as found, if the program had changed it; true when it had.
bool putLineModeBack() {
  if (keyModeActive == 0) return false;
  std::atomic_signal_fence(std::memory_order_acquire);
  tcsetattr(STDIN_FILENO, TCSANOW, &lineMode);
  return true;
}

// Mode 2004 off, where the line editor had it on; whether it was.
bool stopBracketingPastes() {
  if (pastesBracketed == 0) return false;
  writeToTerminal(ansi::STOP_BRACKETING_PASTES.data(), ansi::STOP_BRACKETING_PASTES.size());
  return true;
}

void wakeUp() {
  if (wakeUpDescriptor >= 0) {
    [[maybe_unused]] const ssize_t ignored = write(wakeUpDescriptor, "!", 1);
  }
}

// The signals that have a handler of ours: while one handler runs, the others wait.
sigset_t handledSignals() {
  sigset_t handled;
  sigemptyset(&handled);
  for (const int signalNumber : ENDING_SIGNALS) sigaddset(&handled, signalNumber);
  sigaddset(&handled, SIGTSTP);
  return handled;
}

// ---------------------------------------------------------------------------------------------
// Emergency restore. An ending signal can arrive at any moment, also during the key wait with the
// terminal in single-key mode; the handler must then leave the terminal as it was found and let the
// signal end the program as it would have without the handler: the same status, and the same core
// dump where the default action writes one.
//
// The handler runs once (SA_RESETHAND): the default action is back in place as it starts, so that a
// fault inside it, or a crash that repeats, ends the program instead of looping. The signal raised
// again waits, blocked, until the handler returns; it then ends the program where the first one was
// caught, and a crash's core dump shows the faulting instruction and its stack. The handler runs on
// the alternate stack (SA_ONSTACK), so that a stack overflow can still restore.

// A signal key's echo, as the terminal's own echo would have shown it, where the line editor keeps the
// terminal from echoing: not for a signal another process sent.
void echoSignalKey(int signalNumber, const siginfo_t* info) {
  if (signalKeysEchoed == 0 || (info != nullptr && (info->si_code == SI_USER || info->si_code == SI_QUEUE))) return;
  const char* echo = nullptr;
  if (signalNumber == SIGINT) echo = "^C";
  if (signalNumber == SIGQUIT) echo = "^\\";
  if (signalNumber == SIGTSTP) echo = "^Z";
  if (echo == nullptr) return;
  lineEndSlots.write();
  writeToTerminal(echo, 2);
}

extern "C" void restoreTerminalAndReraise(int signalNumber, siginfo_t* info, void* /*context*/) {
  echoSignalKey(signalNumber, info);
  putLineModeBack();
  stopBracketingPastes();
  writeColourToTerminal(SGR_RESET);
  raise(signalNumber);
}

// ---------------------------------------------------------------------------------------------
// Suspend and resume. Ctrl-Z (SIGTSTP) stops the program wherever it stands: the shell that takes
// the terminal over must meet its own colours and its line mode. After `fg` (SIGCONT) the program's
// colour and, at the key wait, the single-key mode are applied again, so that the dialogue goes on
// where it stood. The handler runs on the dialogue's own thread, between any two of its steps;
// output still in the program's buffer then reaches the terminal after the resume, with the colour
// changes it carries.

extern "C" void suspendAndResume(int signalNumber, siginfo_t* info, void* /*context*/) {
  const int savedErrno = errno;
  echoSignalKey(signalNumber, info);
  const bool wasInKeyMode = putLineModeBack();
  const bool wasBracketingPastes = stopBracketingPastes();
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
  if (wasBracketingPastes) writeToTerminal(ansi::BRACKET_PASTES.data(), ansi::BRACKET_PASTES.size());
  if (writesColours != 0) colourSlots.write();
  resumed = 1;
  wakeUp();
  errno = savedErrno;
}

extern "C" void noteResize(int /*signalNumber*/) {
  const int savedErrno = errno;
  resized = 1;
  wakeUp();
  errno = savedErrno;
}

// Only a signal at its default action is taken over. One our caller chose to ignore (nohup, a job
// started in the background) stays ignored; one that a runtime linked into the program took before
// main (a sanitizer's crash report, a profiler's clock) stays the runtime's.
void handleIfDefault(int signalNumber, void (*handler)(int, siginfo_t*, void*), const sigset_t& heldOff, int flags) {
  struct sigaction inherited {};
  if (sigaction(signalNumber, nullptr, &inherited) != 0) return;
  if ((inherited.sa_flags & SA_SIGINFO) != 0 || inherited.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_mask = heldOff;
  action.sa_flags = flags | SA_SIGINFO;
  sigaction(signalNumber, &action, nullptr);
}

// The handlers' stack, unless a runtime (a sanitizer) has already given the program one.
void provideAlternateStack() {
  stack_t ours{};
  ours.ss_sp = alternateStack.data();
  ours.ss_size = alternateStack.size();
  stack_t previous{};
  if (sigaltstack(&ours, &previous) == 0 && (previous.ss_flags & SS_DISABLE) == 0) sigaltstack(&previous, nullptr);
}

// The terminal's mode and what the handlers know of it change together: the signals wait meanwhile.
class SignalsHeldOff {
 public:
  SignalsHeldOff() {
    const sigset_t handled = handledSignals();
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
  provideAlternateStack();
  const sigset_t handled = handledSignals();
  for (const int signalNumber : ENDING_SIGNALS) {
    handleIfDefault(signalNumber, restoreTerminalAndReraise, handled, SA_RESETHAND | SA_ONSTACK);
  }
  // Ctrl-Z's handler holds nothing off: a signal that ends the program while it stands stopped there
  // ends it as soon as it is continued, before the dialogue's mode and colour are put back.
  sigset_t nothingHeldOff;
  sigemptyset(&nothingHeldOff);
  handleIfDefault(SIGTSTP, suspendAndResume, nothingHeldOff, 0);
}

void rememberColour(std::string_view sgr) { colourSlots.remember(sgr); }

void rememberPastesBracketed(bool on) { pastesBracketed = on ? 1 : 0; }

void echoSignalKeys(bool on) { signalKeysEchoed = on ? 1 : 0; }

void rememberLineEnd(std::string_view toLineEnd) { lineEndSlots.remember(toLineEnd); }

void wakeOnResizeAndResume(int descriptor) {
  wakeUpDescriptor = descriptor;
  // Only a resize at its default action (ignored): one the caller handles or ignores stays so.
  struct sigaction inherited {};
  if (sigaction(SIGWINCH, nullptr, &inherited) != 0 || (inherited.sa_flags & SA_SIGINFO) != 0 ||
      inherited.sa_handler != SIG_DFL) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = noteResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
}

bool wasResized() {
  const bool was = resized != 0;
  resized = 0;
  return was;
}

bool wasResumed() {
  const bool was = resumed != 0;
  resumed = 0;
  return was;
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
