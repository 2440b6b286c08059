#pragma once
// The POSIX terminal's keyboard when the program edits its own lines: every question reads its line
// through the line editor (console/line_edit.h for the keys, console/line_screen.h for the screen),
// and the key waits take their keys from the same keyboard. Used when standard input and output are
// both a terminal that takes escape sequences; console/terminal_posix.cpp decides.
//
// From the first question on, the keyboard stays in the program's own mode until the program ends
// (or is stopped): no echo and no line of the terminal's, the signal keys still the terminal's.
// Keys typed while the program is busy (its intro, its waits) so stay unshown while it draws, and
// the next question shows them on its line, editable, before Enter takes them. Keys typed ahead of
// one question's Enter are kept for the next.
//
// The terminal is asked, once, as the first question starts to read, whether it keeps grapheme
// clusters together (DECRQM 2027), and what it is (DA1), whose answer every terminal gives after any
// other: the answers are taken out of the keys wherever keys are read, the key waits too, and never
// taken for a key or left for the shell (console/user_text.h reads them; an answer's start waits for
// its rest). The first question waits for them (KEY_TAIL_MS at most) before it draws the keys typed
// ahead. After a resize the whole window is drawn anew from what the program wrote since its last
// clear (LineScreen::repaint), whatever the terminal kept of it.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/line_edit.h"
#include "console/line_screen.h"
#include "console/platform.h"
#include "console/user_text.h"

namespace console::posix {

// Descriptors: interrupted calls retried; one another process left non-blocking is waited on with
// poll, as a blocking call would have waited.
// Waits until the descriptor is ready for `events`, at most `timeoutMs` (-1: as long as it takes);
// false when the time ran out or the wait itself failed.
bool waitUntilReady(int fd, short events, int timeoutMs = -1);
// read(2), but waiting for input where the descriptor is non-blocking, and retried when interrupted.
long readWaiting(int fd, void* into, std::size_t capacity);
// Writes all of the text, or gives false.
bool writeAll(int fd, const char* text, std::size_t count);

class EditingTerminal final : public PlatformStreams {
 public:
  EditingTerminal();
  ~EditingTerminal() override;
  EditingTerminal(const EditingTerminal&) = delete;
  EditingTerminal& operator=(const EditingTerminal&) = delete;

  // A question's line, read through the editor: at most `capacity` bytes of it at a time, the line
  // end included; 0 once the input has ended.
  std::size_t read(char* into, std::size_t capacity) override;
  // The program's output, whose last row the editor must know. Before a read, it waits for the
  // read's own first write, whose system call it shares.
  bool write(const char* text, std::size_t count) override;
  bool writeBeforeRead(const char* text, std::size_t count) override;

  // One key press, typed ahead or the next, a character beyond ASCII with the rest of its cluster:
  // false when the keyboard's input has ended.
  bool waitForKey();
  // The terminal as it was found, for the shell; after any answer still on its way has come.
  void restore();

 private:
  enum class Woken { input, timeout, wakeUp, ended };
  struct Answers {
    bool asked = false;
    std::chrono::steady_clock::time_point deadline;
  };

  // Where the terminal was asked for its cursor while a line is read: nothing of the line is drawn
  // until it says, or the wait for its answer is over.
  enum class CursorAsked {
    no,
    // Where the line starts, its question holding a character the terminal may count otherwise.
    lineStart,
  };

  void enterKeyMode();
  void readLine();
  void startLine();
  // Whether the line's drawing waits for the terminal's answers.
  [[nodiscard]] bool lineHeld() const;
  // Whether the keys end in one cut short, its rest still in time.
  [[nodiscard]] bool keyRestAwaited() const;
  void followCursorAnswer();
  void giveUpCursorAnswer();
  void handOver(const HandedOver& line);
  // A resume after a stop, and a resize.
  void followSignals();
  // Waits for the keyboard (reading at most `longest` bytes of what it has), a wake-up, or the time.
  Woken wait(int timeoutMs, std::size_t longest = 4096);
  void takeAnswers();
  void askCursorPlace();
  // The keys typed and not yet taken: typed_ up to an answer whose rest is still to come.
  [[nodiscard]] std::string_view keys() const;
  void keysUsed(std::size_t count);
  // How long bytes held as the start of an answer may wait for its rest (-1: as long as it takes).
  [[nodiscard]] int answerHeldMs() const;
  [[nodiscard]] bool waitingForFirstAnswers() const;
  [[nodiscard]] int msUntil(std::chrono::steady_clock::time_point moment) const;
  void keepWritten(std::string_view written);
  void keepRows(std::string_view rows);
  void draw(std::string& out);
  bool send(std::string_view bytes);
  void flushEcho();
  // Mode 2004 off, written with the echo; the signal handlers are told once it is written.
  void stopBracketingPastes();
  void echoWritten();
  // The line as the screen shows it, a search's prompt before it.
  [[nodiscard]] LineView view() {
    return shownLine_.view(edit_.searchPrompt(), {edit_.text(), edit_.ends(), edit_.cursor()});
  }
  [[nodiscard]] ScreenSize windowSize() const;

  // The bytes read from the keyboard and not yet taken; the terminal's answers among them are taken
  // out up to `answersScanned_`.
  std::string typed_;
  std::size_t answersScanned_ = 0;
  std::size_t keysEnd_ = std::string::npos;
  AwaitedAnswers awaited_;
  std::chrono::steady_clock::time_point cursorAwaitedUntil_;
  // Whether the bytes at the end of typed_ may be a key cut short whose rest is late.
  bool keyTailExpired_ = false;

  // The line read and not yet given to the program; the input's end.
  std::string ready_;
  std::size_t readyTaken_ = 0;
  bool ended_ = false;

  bool prepared_ = false;
  bool inKeyMode_ = false;
  int wakeUpRead_ = -1;
  int wakeUpWrite_ = -1;
  EditKeys keys_;
  LineEdit edit_;
  LineScreen screen_;
  SearchPromptedLine shownLine_;
  ClusterWidth clusterWidth_ = ClusterWidth::perCodePoint;
  Answers answers_;
  CursorAsked cursorAsked_ = CursorAsked::no;
  // The terminal's answer to where its cursor is.
  std::optional<ScreenCell> cursorAnswer_;
  std::chrono::steady_clock::time_point cursorDeadline_;
  // What the program wrote since its last line end: the question's last row.
  std::string lastRow_;
  // What it wrote before that since its last clear, up to a line end (text and colours, at most
  // KEPT_ROWS lines and KEPT_BYTES of it, and as many again), and the colour it cleared the screen
  // in: what a repaint after a resize draws.
  static constexpr std::size_t KEPT_ROWS = 1000;
  static constexpr std::size_t KEPT_BYTES = 1U << 20;
  std::string sinceClear_;
  std::size_t keptRows_ = 0;
  std::string clearColour_;
  bool repaintDue_ = false;
  // The line handed over, as the screen shows it, with its line end, and the output a read follows:
  // written with the program's next output or the next read's opening, or before the next wait for
  // a key.
  std::string echo_;
  // Whether echo_ holds output that a read follows; a write that failed, told at the program's next
  // write.
  bool outputHeld_ = false;
  bool outputFailed_ = false;
  // The echo turns bracketed paste off, for the program's output and the shell after it.
  bool echoStopsBracketing_ = false;
};

}  // namespace console::posix
