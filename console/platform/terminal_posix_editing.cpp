#include "console/platform/terminal_posix_editing.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "console/ansi.h"
#include "console/platform/terminal_posix_signals.h"
#include "console/question_row.h"
#include "console/user_text.h"

namespace console::posix {

namespace {

using Clock = std::chrono::steady_clock;

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// The sooner of two waits in milliseconds, -1 being no end.
int sooner(int first, int second) { return first < 0 ? second : second < 0 ? first : std::min(first, second); }

// The time the first question waits for the terminal's answers before it draws the keys typed ahead,
// and the time the program's end waits for an answer from when it was asked, so that none is left
// for the shell. A cursor report is awaited as long, and is a key after that.
constexpr auto FIRST_ANSWERS_WAIT = std::chrono::milliseconds(KEY_TAIL_MS);
constexpr auto LATE_ANSWER_LIMIT = std::chrono::milliseconds(500);
// A terminal that does not say where its cursor is: the line is drawn by the count all the same.
constexpr auto CURSOR_ANSWER_WAIT = std::chrono::milliseconds(250);

// The user's keys for a terminal's line (stty), where set.
EditKeys userKeysOf(const termios& mode) {
  const auto key = [&mode](std::size_t index) {
    const cc_t value = mode.c_cc[index];
    return value == _POSIX_VDISABLE ? static_cast<unsigned char>(0) : static_cast<unsigned char>(value);
  };
  EditKeys keys;
  keys.erase = key(VERASE);
  keys.kill = key(VKILL);
  keys.eof = key(VEOF);
#ifdef VWERASE
  keys.werase = key(VWERASE);
#endif
#ifdef VLNEXT
  keys.lnext = key(VLNEXT);
#endif
  return keys;
}

}  // namespace

bool waitUntilReady(int fd, short events, int timeoutMs) {
  pollfd descriptor{fd, events, 0};
  int ready;
  do {
    ready = poll(&descriptor, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

long readWaiting(int fd, void* into, std::size_t capacity) {
  for (;;) {
    const ssize_t count = read(fd, into, capacity);
    if (count >= 0) return count;
    if (errno == EINTR) continue;
    if (!wouldBlock(errno) || !waitUntilReady(fd, POLLIN)) return count;
  }
}

bool writeAll(int fd, const char* text, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, text, count);
    if (written < 0) {
      if (errno == EINTR || (wouldBlock(errno) && waitUntilReady(fd, POLLOUT))) continue;
      return false;
    }
    text += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

EditingTerminal::EditingTerminal() = default;

EditingTerminal::~EditingTerminal() {
  if (wakeUpRead_ >= 0) {
    posix_signals::wakeOnResizeAndResume(-1);
    close(wakeUpRead_);
    close(wakeUpWrite_);
  }
}

// ---------------------------------------------------------------------------------------------
// The keyboard's mode and what comes from it.

void EditingTerminal::enterKeyMode() {
  if (inKeyMode_) return;
  termios found{};
  if (tcgetattr(STDIN_FILENO, &found) != 0) return;
  if (!prepared_) {
    // The first time: the user's keys, and the wake-ups of a wait on the keyboard.
    prepared_ = true;
    edit_ = LineEdit(userKeysOf(found));
    std::array<int, 2> wakeUp{};
    if (pipe(wakeUp.data()) == 0) {
      for (const int end : wakeUp) {
        fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
        fcntl(end, F_SETFD, FD_CLOEXEC);
      }
      wakeUpRead_ = wakeUp[0];
      wakeUpWrite_ = wakeUp[1];
      posix_signals::wakeOnResizeAndResume(wakeUpWrite_);
    }
  }
  termios keyMode = found;
  // Keys one by one as they come (no line of the terminal's, nor its extensions such as Ctrl-V),
  // not echoed; the signal keys stay the terminal's.
  keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  keyMode.c_cc[VMIN] = 1;
  keyMode.c_cc[VTIME] = 0;
  posix_signals::enterKeyMode(found, keyMode);
  inKeyMode_ = true;
}

EditingTerminal::Woken EditingTerminal::wait(int timeoutMs, std::size_t longest) {
  std::array<pollfd, 2> descriptors{{{STDIN_FILENO, POLLIN, 0}, {wakeUpRead_, POLLIN, 0}}};
  const int ready = poll(descriptors.data(), wakeUpRead_ >= 0 ? 2 : 1, timeoutMs);
  if (ready < 0) return errno == EINTR ? Woken::wakeUp : Woken::ended;
  if (ready == 0) return Woken::timeout;
  if ((descriptors[1].revents & POLLIN) != 0) {
    std::array<char, 64> drained{};
    while (::read(wakeUpRead_, drained.data(), drained.size()) > 0) {
    }
  }
  if ((descriptors[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return Woken::wakeUp;
  std::array<char, 4096> bytes;  // only what read() fills is used
  const ssize_t count = ::read(STDIN_FILENO, bytes.data(), std::min(longest, bytes.size()));
  if (count > 0) {
    typed_.append(bytes.data(), static_cast<std::size_t>(count));
    return Woken::input;
  }
  if (count < 0 && (errno == EINTR || wouldBlock(errno))) return Woken::wakeUp;
  // A hang-up: the terminal is gone, and no key will come.
  return Woken::ended;
}

// Takes the terminal's answers out of the keys typed, as far as they are whole.
void EditingTerminal::takeAnswers() {
  if (awaited_.cursorPlaces > 0 && Clock::now() >= cursorAwaitedUntil_) awaited_.cursorPlaces = 0;
  const AnswersTaken taken = console::takeAnswers(typed_, answersScanned_, awaited_);
  std::optional<ScreenCell> cursor;
  for (const TerminalAnswer& answer : taken.answers) {
    switch (answer.kind) {
      case TerminalAnswer::Kind::clusterMode:
        if (answer.first == 2027) clusterWidth_ = clusterWidthOf(answer.second);
        break;
      case TerminalAnswer::Kind::deviceAttributes:
        break;
      case TerminalAnswer::Kind::cursorPlace:
        cursor = ScreenCell{std::max(answer.first, 1U) - 1, std::max(answer.second, 1U) - 1};
        break;
    }
  }
  awaited_ = taken.awaited;
  // Only the answer to the last question asked says where the cursor is now.
  if (cursor && awaited_.cursorPlaces == 0 && cursorAsked_ != CursorAsked::no) cursorAnswer_ = cursor;
  answersScanned_ = taken.scanned;
  keysEnd_ = taken.answerCutShort ? taken.scanned : std::string::npos;
}

void EditingTerminal::askCursorPlace() {
  ++awaited_.cursorPlaces;
  cursorAwaitedUntil_ = Clock::now() + LATE_ANSWER_LIMIT;
  cursorDeadline_ = Clock::now() + CURSOR_ANSWER_WAIT;
  send(ansi::ASK_CURSOR_PLACE);
}

int EditingTerminal::answerHeldMs() const {
  return keysEnd_ != std::string::npos && awaited_.cursorPlaces > 0 ? msUntil(cursorAwaitedUntil_) : -1;
}

std::string_view EditingTerminal::keys() const { return std::string_view(typed_).substr(0, keysEnd_); }

void EditingTerminal::keysUsed(std::size_t count) {
  typed_.erase(0, count);
  answersScanned_ -= std::min(answersScanned_, count);
  if (keysEnd_ != std::string::npos) keysEnd_ -= count;
}

bool EditingTerminal::waitingForFirstAnswers() const {
  return answers_.asked && awaited_.deviceAttributes && Clock::now() < answers_.deadline;
}

int EditingTerminal::msUntil(Clock::time_point moment) const {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(moment - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

bool EditingTerminal::send(std::string_view bytes) { return writeAll(STDOUT_FILENO, bytes.data(), bytes.size()); }

ScreenSize EditingTerminal::windowSize() const {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return {};
  return {size.ws_col, size.ws_row};
}

// ---------------------------------------------------------------------------------------------
// The program's side.

bool EditingTerminal::write(const char* text, std::size_t count) {
  keepWritten(std::string_view(text, count));
  if (outputFailed_) return false;
  if (echo_.empty()) return writeAll(STDOUT_FILENO, text, count);
  echo_.append(text, count);
  const bool wrote = writeAll(STDOUT_FILENO, echo_.data(), echo_.size());
  echo_.clear();
  outputHeld_ = false;
  echoWritten();
  return wrote;
}

bool EditingTerminal::writeBeforeRead(const char* text, std::size_t count) {
  keepWritten(std::string_view(text, count));
  echo_.append(text, count);
  outputHeld_ = true;
  return !outputFailed_;
}

// What the dialogue wrote since its last clear, for a repaint: its rows up to the last line end
// (their text and colours) and the row after it, the question's last row; a clear or a frame starts
// again from the top-left corner.
void EditingTerminal::keepWritten(std::string_view written) {
  std::string rows = lastRow_;
  rows += written;
  const std::size_t fill = rows.rfind("\x1b[2J");
  const std::size_t home = rows.rfind("\x1b[H");
  const std::size_t homeCut = home == std::string::npos ? 0 : home + 3;
  std::size_t clearCut = homeCut;
  if (fill != std::string::npos) {
    clearCut = std::max(clearCut, fill + 4);
    // The fill's colour: the last one set before it.
    const std::size_t sgrEnd = fill == 0 ? std::string::npos : rows.rfind('m', fill - 1);
    const std::size_t sgrStart = sgrEnd == std::string::npos ? std::string::npos : rows.rfind("\x1b[", sgrEnd);
    if (sgrStart != std::string::npos) clearColour_.assign(rows, sgrStart, sgrEnd + 1 - sgrStart);
  }
  if (fill != std::string::npos || home != std::string::npos) {
    sinceClear_.clear();
    keptRows_ = 0;
  }
  const std::size_t lineEnd = rows.rfind('\n');
  if (lineEnd != std::string::npos && lineEnd >= clearCut) {
    keepRows(std::string_view(rows).substr(clearCut, lineEnd + 1 - clearCut));
  }
  // The question's last row keeps the colour set before a fill, which a resume writes again.
  lastRow_.assign(rows, lineEnd == std::string::npos ? homeCut : std::max(lineEnd + 1, homeCut));
}

// Rows ending in a line end; the oldest go once there are more than a window could show, or more
// bytes than a few of the longest lines hold.
void EditingTerminal::keepRows(std::string_view rows) {
  sinceClear_ += questionColoursAndText(rows);
  keptRows_ += static_cast<std::size_t>(std::count(rows.begin(), rows.end(), '\n'));
  if (keptRows_ <= 2 * KEPT_ROWS && sinceClear_.size() <= 2 * KEPT_BYTES) return;
  std::size_t cut = 0;
  while (keptRows_ > 1 && (keptRows_ > KEPT_ROWS || sinceClear_.size() - cut > KEPT_BYTES)) {
    cut = sinceClear_.find('\n', cut) + 1;
    --keptRows_;
  }
  // The colour the rows that stay start in.
  const std::size_t sgrEnd = sinceClear_.rfind('m', cut);
  std::string colour;
  if (sgrEnd != std::string::npos) {
    const std::size_t sgrStart = sinceClear_.rfind("\x1b[", sgrEnd);
    if (sgrStart != std::string::npos) colour.assign(sinceClear_, sgrStart, sgrEnd + 1 - sgrStart);
  }
  sinceClear_.replace(0, cut, colour);
}

void EditingTerminal::flushEcho() {
  if (!send(echo_)) outputFailed_ = true;
  echo_.clear();
  outputHeld_ = false;
  echoWritten();
}

// A paste is the editor's only while it reads a line: at a key wait, in the program's output and in
// the shell after it, pasted text is as typed.
void EditingTerminal::stopBracketingPastes() {
  echo_.insert(0, ansi::STOP_BRACKETING_PASTES);
  echoStopsBracketing_ = true;
}

void EditingTerminal::echoWritten() {
  if (!echoStopsBracketing_) return;
  echoStopsBracketing_ = false;
  posix_signals::rememberPastesBracketed(false);
}

std::size_t EditingTerminal::read(char* into, std::size_t capacity) {
  if (readyTaken_ == ready_.size() && !ended_) {
    readLine();
  } else if (outputHeld_) {
    // No line is read, and so nothing written that the output held could go with.
    flushEcho();
  }
  const std::size_t count = std::min(capacity, ready_.size() - readyTaken_);
  std::memcpy(into, ready_.data() + readyTaken_, count);
  readyTaken_ += count;
  return count;
}

// A line is read in a few states: held until the terminal's first answers have come (the first
// question only) and until it says where its cursor is (CursorAsked: where the line starts), then
// edited, drawn as each key comes; all the while a key cut short waits for its
// rest (keyRestAwaited), and an answer cut short for its own (answerHeldMs). Every turn takes the
// answers out of what was typed, follows what they say, lets the editor type what is whole, and
// then waits for whichever of these comes first.
void EditingTerminal::readLine() {
  startLine();
  auto lastInput = Clock::now();
  for (;;) {
    takeAnswers();
    followCursorAnswer();
    const Typed typed = edit_.type(keys(), keyTailExpired_ || keysEnd_ != std::string::npos);
    keysUsed(typed.end);
    if (edit_.takeClearAsked()) {
      // Ctrl-L: the window drawn anew from an empty screen; what was written before is gone from it.
      sinceClear_.clear();
      keptRows_ = 0;
      repaintDue_ = true;
    }
    if (typed.handedOver) {
      handOver(*typed.handedOver);
      return;
    }
    if (!lineHeld()) {
      std::string out;
      draw(out);
      send(out);
    }
    const bool restAwaited = keyRestAwaited();
    int timeoutMs = answerHeldMs();
    if (restAwaited) timeoutMs = sooner(timeoutMs, msUntil(lastInput + std::chrono::milliseconds(KEY_TAIL_MS)));
    if (waitingForFirstAnswers()) timeoutMs = sooner(timeoutMs, msUntil(answers_.deadline));
    if (cursorAsked_ != CursorAsked::no) timeoutMs = sooner(timeoutMs, msUntil(cursorDeadline_));
    switch (wait(timeoutMs)) {
      case Woken::input:
        lastInput = Clock::now();
        keyTailExpired_ = false;
        break;
      case Woken::timeout:
        if (restAwaited && Clock::now() >= lastInput + std::chrono::milliseconds(KEY_TAIL_MS)) keyTailExpired_ = true;
        if (cursorAsked_ != CursorAsked::no && Clock::now() >= cursorDeadline_) giveUpCursorAnswer();
        break;
      case Woken::wakeUp:
        break;
      case Woken::ended:
        ended_ = true;
        stopBracketingPastes();
        return;
    }
    followSignals();
  }
}

// The opening of a line: bracketed paste on, the terminal's first questions the first time, and the
// screen laid out from the question's last row.
void EditingTerminal::startLine() {
  // The first time, the question shows before the keyboard's mode changes, as it always did.
  if (!inKeyMode_) flushEcho();
  ready_.clear();
  readyTaken_ = 0;
  enterKeyMode();
  posix_signals::echoSignalKeys(true);
  std::string opening(ansi::BRACKET_PASTES);
  if (!answers_.asked) {
    answers_.asked = true;
    answers_.deadline = Clock::now() + FIRST_ANSWERS_WAIT;
    awaited_.clusterMode = true;
    awaited_.deviceAttributes = true;
    // A parser that does not know DECRQM may print some of it (Terminal.app prints its p): the
    // cursor is put back where the question ends, and whatever was printed there erased.
    opening += ansi::SAVE_CURSOR;
    opening += ansi::ASK_CLUSTER_MODE;
    opening += ansi::ASK_DEVICE_ATTRIBUTES;
    opening += ansi::RESTORE_CURSOR;
    opening += ansi::ERASE_TO_ROW_END;
  }
  // The last line's echo, the question and the opening in one write, which ends with pastes
  // bracketed: the handlers are told so before it (what is pasted into the line is text, see
  // console/line_edit.h), and the echo's stop is never told. The line is laid out after it, while
  // the terminal shows the question.
  echoStopsBracketing_ = false;
  posix_signals::rememberPastesBracketed(true);
  echo_ += opening;
  flushEcho();
  // A resize or a resume while the program was busy changes nothing of a line not yet shown.
  static_cast<void>(posix_signals::wasResized());
  static_cast<void>(posix_signals::wasResumed());
  const ScreenSize size = windowSize();
  screen_.start(lastRow_, size, clusterWidth_);
  repaintDue_ = false;
  cursorAnswer_.reset();
  cursorAsked_ = CursorAsked::no;
  if (screen_.startMayBeCountedOtherwise()) {
    cursorAsked_ = CursorAsked::lineStart;
    askCursorPlace();
  }
}

bool EditingTerminal::lineHeld() const { return waitingForFirstAnswers() || cursorAsked_ != CursorAsked::no; }

bool EditingTerminal::keyRestAwaited() const {
  return !keys().empty() && keysEnd_ == std::string::npos && !keyTailExpired_;
}

void EditingTerminal::followCursorAnswer() {
  if (!cursorAnswer_) return;
  switch (cursorAsked_) {
    case CursorAsked::no:
      break;
    case CursorAsked::lineStart:
      screen_.startAt(cursorAnswer_->column);
      cursorAnswer_.reset();
      cursorAsked_ = CursorAsked::no;
      break;
  }
}

// The terminal said nothing of its cursor in time: the line is laid out by the count.
void EditingTerminal::giveUpCursorAnswer() { cursorAsked_ = CursorAsked::no; }

void EditingTerminal::handOver(const HandedOver& line) {
  std::string out;
  if (!line.endsInput) {
    const std::vector<std::uint32_t> ends = clusterEnds(line.text);
    screen_.finish({line.text, ends, ends.size()}, out);
    if (line.lineEnd) out += '\n';
  }
  // Written with what the program writes next, as the terminal's echo came with it: one write.
  echo_ = std::move(out);
  stopBracketingPastes();
  posix_signals::rememberLineEnd({});
  if (line.lineEnd) {
    keepRows(lastRow_ + screen_.shownLine() + '\n');
    lastRow_.clear();
  } else {
    lastRow_ += screen_.shownLine();
  }
  ready_ = line.text;
  if (line.lineEnd) ready_ += '\n';
  ended_ = line.endsInput;
}

void EditingTerminal::followSignals() {
  if (posix_signals::wasResumed()) {
    // Back from a stop: the shell has written below the line, and may have changed the window.
    std::string out;
    static_cast<void>(edit_.takeChangedFrom());
    screen_.resume(windowSize(), view(), out);
    send(out);
    posix_signals::rememberLineEnd(screen_.toLineEnd());
    static_cast<void>(posix_signals::wasResized());
  }
  // The whole window drawn anew, once the line may be drawn.
  if (posix_signals::wasResized()) repaintDue_ = true;
}

void EditingTerminal::draw(std::string& out) {
  if (repaintDue_) {
    repaintDue_ = false;
    static_cast<void>(edit_.takeChangedFrom());
    if (screen_.clusterWidth() != clusterWidth_) screen_.start(lastRow_, screen_.size(), clusterWidth_);
    screen_.repaint(windowSize(), sinceClear_, clearColour_, view(), out);
  } else if (screen_.clusterWidth() != clusterWidth_) {
    static_cast<void>(edit_.takeChangedFrom());
    screen_.changeClusterWidth(clusterWidth_, view(), out);
  } else {
    screen_.show(view(), edit_.takeChangedFrom(), out);
  }
  posix_signals::rememberLineEnd(screen_.toLineEnd());
}

// ---------------------------------------------------------------------------------------------
// The key wait, and the end.

bool EditingTerminal::waitForKey() {
  flushEcho();
  enterKeyMode();
  // The terminal never echoed the key wait's keys, nor a signal key pressed there.
  posix_signals::echoSignalKeys(false);
  // The key: one character as a person sees it. After a character beyond ASCII the rest of its
  // cluster (the second half of a flag, an accent, a skin tone) is waited for as a key's rest is;
  // after any other key nothing more is read, so that keys typed after it stay for the shell.
  std::string key;
  for (;;) {
    takeAnswers();
    const KeyLength next = keyLength(keys());
    if (!keys().empty() && (next.whole || keyTailExpired_ || keysEnd_ != std::string::npos)) {
      const std::string_view bytes = keys().substr(0, next.bytes);
      if (!key.empty() && clusterEnds(key + std::string(bytes)).size() != 1) break;  // the next reader's
      key += bytes;
      keysUsed(next.bytes);
      keyTailExpired_ = false;
      if (static_cast<unsigned char>(key.front()) < 0x80) break;
      continue;
    }
    if (!key.empty() && keys().empty() && keyTailExpired_) break;
    // A byte at a time, for the same reason.
    const bool waitingForARest = !keys().empty() || !key.empty();
    const Woken woken = wait(waitingForARest ? KEY_TAIL_MS : answerHeldMs(), 1);
    if (woken == Woken::ended) break;
    keyTailExpired_ = woken == Woken::timeout;
    if (posix_signals::wasResumed()) {
      // Back from Ctrl-Z and fg: the prompt again, below what the shell wrote.
      std::string out;
      screen_.start(lastRow_, windowSize(), clusterWidth_);
      screen_.resume(windowSize(), LineView{}, out);
      send(out);
    }
  }
  keyTailExpired_ = false;
  static_cast<void>(posix_signals::wasResized());
  static_cast<void>(posix_signals::wasResumed());
  posix_signals::echoSignalKeys(true);
  return !key.empty();
}

void EditingTerminal::restore() {
  flushEcho();
  // Answers still on their way would reach the shell as if typed there. Read a byte at a time, so
  // that keys typed after them stay for it.
  for (;;) {
    takeAnswers();
    auto until = Clock::time_point::min();
    if (awaited_.deviceAttributes) until = answers_.deadline - FIRST_ANSWERS_WAIT + LATE_ANSWER_LIMIT;
    if (awaited_.cursorPlaces > 0) until = std::max(until, cursorAwaitedUntil_);
    if (Clock::now() >= until || wait(msUntil(until), 1) == Woken::ended) break;
  }
  posix_signals::echoSignalKeys(false);
  if (inKeyMode_) posix_signals::leaveKeyMode();
  inKeyMode_ = false;
}

}  // namespace console::posix
