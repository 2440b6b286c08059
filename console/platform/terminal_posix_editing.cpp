#include "console/platform/terminal_posix_editing.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "console/ansi.h"
#include "console/platform/terminal_posix_signals.h"
#include "console/user_text.h"

namespace console::posix {

namespace {

using Clock = std::chrono::steady_clock;

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// The time the first question waits for the terminal's answers before it draws the keys typed ahead,
// and the time the program's end waits for them, so that none is left for the shell.
constexpr auto FIRST_ANSWERS_WAIT = std::chrono::milliseconds(KEY_TAIL_MS);
constexpr auto LAST_ANSWERS_WAIT = std::chrono::milliseconds(500);
// A terminal that does not say where its cursor is after a resize: the line is drawn anew all the same.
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
  keys.endOfInput = key(VEOF);
#ifdef VWERASE
  keys.wordErase = key(VWERASE);
#endif
#ifdef VLNEXT
  keys.literalNext = key(VLNEXT);
#endif
  return keys;
}

// The terminal's answers to the editor's questions, as they come among the keys (see the header).
struct Answer {
  enum class Kind : std::uint8_t { none, clusterMode, deviceAttributes, cursorPlace } kind = Kind::none;
  unsigned first = 0;
  unsigned second = 0;
};

// The numbers of "first;second" in the text, which must be nothing else.
bool twoNumbers(std::string_view text, unsigned& first, unsigned& second) {
  const char* const end = text.data() + text.size();
  const auto [afterFirst, firstError] = std::from_chars(text.data(), end, first);
  if (firstError != std::errc{} || afterFirst == end || *afterFirst != ';') return false;
  const auto [afterSecond, secondError] = std::from_chars(afterFirst + 1, end, second);
  return secondError == std::errc{} && afterSecond == end;
}

// `key` is a whole key. A cursor report looks like a key (Shift-F3 is ESC [ 1 ; 2 R), so it is one
// only where one is awaited.
Answer answerIn(std::string_view key, bool cursorAwaited) {
  if (key.size() < 4 || key[0] != '\x1b' || key[1] != '[') return {};
  Answer answer;
  std::string_view body = key.substr(2, key.size() - 3);
  const char final = key.back();
  if (body.front() == '?') {
    body.remove_prefix(1);
    if (final == 'c') return {Answer::Kind::deviceAttributes};
    if (final == 'y' && body.size() > 1 && body.back() == '$' &&
        twoNumbers(body.substr(0, body.size() - 1), answer.first, answer.second)) {
      answer.kind = Answer::Kind::clusterMode;
    }
    return answer;
  }
  if (final == 'R' && cursorAwaited && twoNumbers(body, answer.first, answer.second))
    answer.kind = Answer::Kind::cursorPlace;
  return answer;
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
  std::size_t next = answersScanned_;
  while (next < typed_.size()) {
    const void* const escape = std::memchr(typed_.data() + next, ESCAPE_BYTE, typed_.size() - next);
    if (escape == nullptr) {
      next = typed_.size();
      break;
    }
    next = static_cast<std::size_t>(static_cast<const char*>(escape) - typed_.data());
    const KeyLength key = keyLength(std::string_view(typed_).substr(next));
    if (!key.whole) break;  // maybe an answer whose rest is on its way
    const Answer answer =
        answerIn(std::string_view(typed_).substr(next, key.bytes), (resizing_ || startAsked_) && !cursorAnswer_);
    switch (answer.kind) {
      case Answer::Kind::none:
        next += key.bytes;
        continue;
      case Answer::Kind::clusterMode:
        if (answer.first == 2027) {
          clusterWidth_ =
              answer.second == 1 || answer.second == 3 ? ClusterWidth::firstCodePoint : ClusterWidth::perCodePoint;
        }
        break;
      case Answer::Kind::deviceAttributes:
        answers_.complete = true;
        break;
      case Answer::Kind::cursorPlace:
        cursorAnswer_ = ScreenCell{std::max(answer.first, 1U) - 1, std::max(answer.second, 1U) - 1};
        break;
    }
    typed_.erase(next, key.bytes);
  }
  answersScanned_ = next;
}

bool EditingTerminal::waitingForFirstAnswers() const {
  return answers_.asked && !answers_.complete && Clock::now() < answers_.deadline;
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
  const std::string_view written(text, count);
  if (const std::size_t lineEnd = written.rfind('\n'); lineEnd != std::string_view::npos) {
    lastRow_.assign(written.substr(lineEnd + 1));
  } else {
    lastRow_.append(written);
  }
  // A clear or a frame starts again from the top-left corner.
  if (const std::size_t home = lastRow_.rfind("\x1b[H"); home != std::string::npos) lastRow_.erase(0, home + 3);
  if (echo_.empty()) return writeAll(STDOUT_FILENO, text, count);
  echo_.append(text, count);
  const bool wrote = writeAll(STDOUT_FILENO, echo_.data(), echo_.size());
  echo_.clear();
  return wrote;
}

void EditingTerminal::flushEcho() {
  send(echo_);
  echo_.clear();
}

std::size_t EditingTerminal::read(char* into, std::size_t capacity) {
  if (readyTaken_ == ready_.size() && !ended_) readLine();
  const std::size_t count = std::min(capacity, ready_.size() - readyTaken_);
  std::memcpy(into, ready_.data() + readyTaken_, count);
  readyTaken_ += count;
  return count;
}

void EditingTerminal::readLine() {
  flushEcho();
  ready_.clear();
  readyTaken_ = 0;
  enterKeyMode();
  posix_signals::echoSignalKeys(true);
  if (!answers_.asked) {
    answers_.asked = true;
    answers_.deadline = Clock::now() + FIRST_ANSWERS_WAIT;
    std::string questions(ansi::ASK_CLUSTER_MODE);
    questions += ansi::ASK_DEVICE_ATTRIBUTES;
    send(questions);
  }
  // A resize or a resume while the program was busy changes nothing of a line not yet shown.
  static_cast<void>(posix_signals::wasResized());
  static_cast<void>(posix_signals::wasResumed());
  const ScreenSize size = windowSize();
  screen_.start(lastRow_, size, clusterWidth_);
  narrowest_ = size.columns;
  resizing_ = false;
  cursorAnswer_.reset();
  startAsked_ = screen_.startMayBeCountedOtherwise();
  if (startAsked_) {
    cursorDeadline_ = Clock::now() + CURSOR_ANSWER_WAIT;
    send(ansi::ASK_CURSOR_PLACE);
  }
  auto lastInput = Clock::now();

  for (;;) {
    takeAnswers();
    if (startAsked_ && cursorAnswer_) {
      screen_.startAt(cursorAnswer_->column);
      cursorAnswer_.reset();
      startAsked_ = false;
    }
    if (resizing_ && cursorAnswer_) {
      if (windowSize().columns == askedAtSize_.columns && windowSize().rows == askedAtSize_.rows) {
        followResize();
      } else {
        // Resized again since the terminal was asked: its answer may be of the size before.
        cursorAnswer_.reset();
        askedAtSize_ = windowSize();
        cursorDeadline_ = Clock::now() + CURSOR_ANSWER_WAIT;
        send(ansi::ASK_CURSOR_PLACE);
      }
    }

    const Typed typed = edit_.type(typed_, keyTailExpired_);
    typed_.erase(0, typed.used);
    answersScanned_ -= std::min(answersScanned_, typed.used);
    if (typed.handedOver) {
      const HandedOver& line = *typed.handedOver;
      std::string out;
      if (!line.endsInput) {
        const std::vector<std::uint32_t> ends = clusterEnds(line.text);
        screen_.finish({line.text, ends, ends.size()}, out);
        if (line.lineEnd) out += '\n';
      }
      // Written with what the program writes next, as the terminal's echo came with it: one write.
      echo_ = std::move(out);
      posix_signals::rememberLineEnd({});
      if (line.lineEnd) {
        lastRow_.clear();
      } else {
        lastRow_ += screen_.shownLine();
      }
      ready_ = line.text;
      if (line.lineEnd) ready_ += '\n';
      ended_ = line.endsInput;
      return;
    }
    if (!waitingForFirstAnswers() && !resizing_ && !startAsked_) {
      std::string out;
      draw(out);
      send(out);
    }

    // Whatever comes first: a key, the rest of a key cut short, an answer awaited, a resize, a resume.
    int timeoutMs = -1;
    const bool keyCutShort = !typed_.empty() && !keyTailExpired_;
    if (keyCutShort) timeoutMs = msUntil(lastInput + std::chrono::milliseconds(KEY_TAIL_MS));
    if (waitingForFirstAnswers())
      timeoutMs = timeoutMs < 0 ? msUntil(answers_.deadline) : std::min(timeoutMs, msUntil(answers_.deadline));
    if (resizing_ || startAsked_)
      timeoutMs = timeoutMs < 0 ? msUntil(cursorDeadline_) : std::min(timeoutMs, msUntil(cursorDeadline_));
    switch (wait(timeoutMs)) {
      case Woken::input:
        lastInput = Clock::now();
        keyTailExpired_ = false;
        break;
      case Woken::timeout:
        if (keyCutShort && Clock::now() >= lastInput + std::chrono::milliseconds(KEY_TAIL_MS)) keyTailExpired_ = true;
        if (resizing_ && Clock::now() >= cursorDeadline_) followResize();
        if (startAsked_ && Clock::now() >= cursorDeadline_) startAsked_ = false;  // by the count, then
        break;
      case Woken::wakeUp:
        break;
      case Woken::ended:
        ended_ = true;
        return;
    }
    if (posix_signals::wasResumed()) {
      // Back from a stop: the shell has written below the line, and may have changed the window.
      startAsked_ = false;
      std::string out;
      static_cast<void>(edit_.takeChangedFrom());
      screen_.resume(windowSize(), view(), out);
      send(out);
      posix_signals::rememberLineEnd(screen_.toLineEnd());
      narrowest_ = screen_.size().columns;
      static_cast<void>(posix_signals::wasResized());
      resizing_ = false;
    }
    if (posix_signals::wasResized()) {
      // The line is laid out anew at the new width, by the count.
      startAsked_ = false;
      const ScreenSize now = windowSize();
      narrowest_ = std::min(narrowest_, now.columns);
      if (!resizing_ || cursorAnswer_) {
        resizing_ = true;
        cursorAnswer_.reset();
        askedAtSize_ = now;
        cursorDeadline_ = Clock::now() + CURSOR_ANSWER_WAIT;
        send(ansi::ASK_CURSOR_PLACE);
      }
    }
  }
}

void EditingTerminal::draw(std::string& out) {
  if (screen_.clusterWidth() != clusterWidth_) {
    static_cast<void>(edit_.takeChangedFrom());
    screen_.changeClusterWidth(clusterWidth_, view(), out);
  } else {
    screen_.show(view(), edit_.takeChangedFrom(), out);
  }
  posix_signals::rememberLineEnd(screen_.toLineEnd());
}

void EditingTerminal::followResize() {
  const ScreenSize size = windowSize();
  std::string out;
  static_cast<void>(edit_.takeChangedFrom());
  screen_.resize(size, narrowest_, cursorAnswer_, view(), out);
  send(out);
  posix_signals::rememberLineEnd(screen_.toLineEnd());
  resizing_ = false;
  cursorAnswer_.reset();
  narrowest_ = size.columns;
}

// ---------------------------------------------------------------------------------------------
// The key wait, and the end.

bool EditingTerminal::waitForKey() {
  flushEcho();
  enterKeyMode();
  // The terminal never echoed the key wait's keys, nor a signal key pressed there.
  posix_signals::echoSignalKeys(false);
  bool keyCame = false;
  for (;;) {
    takeAnswers();
    if (!typed_.empty()) {
      const KeyLength key = keyLength(typed_);
      if (key.whole || keyTailExpired_) {
        typed_.erase(0, key.bytes);
        answersScanned_ -= std::min(answersScanned_, key.bytes);
        keyTailExpired_ = false;
        keyCame = true;
        break;
      }
    }
    // A byte at a time: keys typed after this one stay in the terminal, for the shell once the
    // program has ended.
    const Woken woken = wait(typed_.empty() ? -1 : KEY_TAIL_MS, 1);
    if (woken == Woken::ended) break;
    keyTailExpired_ = woken == Woken::timeout;
  }
  static_cast<void>(posix_signals::wasResized());
  static_cast<void>(posix_signals::wasResumed());
  posix_signals::echoSignalKeys(true);
  return keyCame;
}

void EditingTerminal::restore() {
  flushEcho();
  // Answers still on their way would reach the shell as if typed there.
  const auto lastWait = answers_.deadline - FIRST_ANSWERS_WAIT + LAST_ANSWERS_WAIT;
  while (answers_.asked && !answers_.complete && Clock::now() < lastWait) {
    if (wait(msUntil(lastWait)) == Woken::ended) break;
    takeAnswers();
  }
  posix_signals::echoSignalKeys(false);
  if (inKeyMode_) posix_signals::leaveKeyMode();
  inKeyMode_ = false;
}

}  // namespace console::posix
