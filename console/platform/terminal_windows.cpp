// The console on Windows, through the console functions of kernel32.
//
// Console calls made, and only on a standard handle that is a console:
//   GetConsoleMode              whether a standard handle is a console at all (fails on a pipe or file)
//   GetConsoleScreenBufferInfo  the attribute found at start, restored at the end; the size of the
//                               screen buffer and the current attribute for a clear; the window's
//                               visible rows and columns before each intro frame
//   FillConsoleOutputCharacterA start-up fill: 4000 spaces from (0,0); clear: every cell
//   FillConsoleOutputAttribute  start-up fill: 11200 cells of the attribute from (0,0); clear: every cell
//   SetConsoleTextAttribute     every colour change, and the attribute found at start at the end
//   SetConsoleCursorPosition    clear: cursor to the top-left corner
//   ReadConsoleW                the text typed, as UTF-16
//   WriteConsoleW               the dialogue's text, as UTF-16
//   ReadConsoleInputW           key wait: input events until a key goes down
//   PeekConsoleInputW           key wait: the second half of a character typed as a surrogate pair
//   SetConsoleCtrlHandler       Ctrl-C, Ctrl-Break, closing the window: the colours found at start back
// Besides them: GetStdHandle once per standard handle, ReadFile and WriteFile for the text of a pipe
// or file, Sleep for the timed waits. No command interpreter is started: the clear and the key wait
// are done here with the calls above. The results of the console calls are ignored, as a console
// that refuses one cannot be helped by the dialogue.
//
// NO_COLOR, set and not empty (no-color.org), is read once at start-up: the user asks for no colour.
// The console's attribute is then left as it was found: SetConsoleTextAttribute is never called,
// and the start-up fill gives its cells the attribute found rather than the program's colours. The
// fill, the clears and the key wait are as ever.
//
// The text is the dialogue's UTF-8, line ends as "\n", the same bytes as on Linux: a pipe or file gets
// exactly the dialogue through WriteFile, and the console gets the same text as UTF-16 and starts a
// new line at "\n" by itself. Input from a pipe or file comes through ReadFile as it is; from the
// console, its lines end in "\r\n", which the dialogue reads as line ends.
//
// Colours are not in the text on Windows but in calls beside it, so the text written before a
// colour change or a clear must reach the console before the call: the device flushes the output
// stream first. Where standard output is not a console, no console call is made and nothing is
// flushed early.

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/platform.h"
#include "console/utf16_text.h"

namespace console {

namespace {

// What the start-up fill covers, whatever the real size of the screen buffer.
constexpr DWORD STARTUP_FILL_CHARACTERS = 4000;
constexpr DWORD STARTUP_FILL_ATTRIBUTES = 11200;

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// ---------------------------------------------------------------------------------------------
// Emergency restore. Ctrl-C, Ctrl-Break and closing the window run the handler on a thread of its
// own while the dialogue goes on; it puts back the attribute found at start and ends the process
// with the status Windows' own handler gives (STATUS_CONTROL_C_EXIT). It ends the process itself
// rather than pass the event on, because wine's own handler ends it with status 0, which would tell
// a caller that the dialogue was finished. Every colour call of the device holds the same lock, and
// the handler keeps it to the end, so no colour change of the dialogue can land between the restore
// and the end of the process. Where no colour was ever set (NO_COLOR), there is nothing to restore,
// and the handler only ends the process, for the status.

SRWLOCK consoleCallsLock = SRWLOCK_INIT;
HANDLE outputForRestore = nullptr;
WORD attributeForRestore = 0;

BOOL WINAPI restoreColoursAndEnd(DWORD) {
  AcquireSRWLockExclusive(&consoleCallsLock);
  if (outputForRestore != nullptr) SetConsoleTextAttribute(outputForRestore, attributeForRestore);
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

class ConsoleCallsGuard {
 public:
  ConsoleCallsGuard() { AcquireSRWLockExclusive(&consoleCallsLock); }
  ~ConsoleCallsGuard() { ReleaseSRWLockExclusive(&consoleCallsLock); }
  ConsoleCallsGuard(const ConsoleCallsGuard&) = delete;
  ConsoleCallsGuard& operator=(const ConsoleCallsGuard&) = delete;
};

// ---------------------------------------------------------------------------------------------
// Standard input and output over the handles: no C runtime stdio underneath and so no text-mode
// translation. A pipe or a file carries the dialogue's bytes as they are. The console carries
// UTF-16 through its wide calls, converted from and to the program's UTF-8 here: the console's code
// pages then play no part, so a name in any script survives whatever they are (through ReadFile and
// WriteFile, the code page decides, and a character outside it comes back as "?"; under the UTF-8
// code page, Windows' console reads each non-ASCII character as a NUL).

// The wide calls take wchar_t, which is UTF-16 on Windows; the conversion's text is char16_t.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

constexpr char16_t CTRL_Z = 0x1A;

class HandleStreams final : public PlatformStreams {
 public:
  HandleStreams()
      : input_(GetStdHandle(STD_INPUT_HANDLE)),
        output_(GetStdHandle(STD_OUTPUT_HANDLE)),
        inputIsConsole_(isConsole(input_)),
        outputIsConsole_(isConsole(output_)) {}

  // A character the text left unfinished at its very end still shows, as U+FFFD.
  ~HandleStreams() override {
    if (!outputIsConsole_) return;
    unitsToWrite_.clear();
    toConsole_.finish(unitsToWrite_);
    writeConsole(unitsToWrite_);
  }

  HandleStreams(const HandleStreams&) = delete;
  HandleStreams& operator=(const HandleStreams&) = delete;

  std::size_t read(char* into, std::size_t capacity) override {
    if (!inputIsConsole_) return readFile(into, capacity);
    // What a console read gave may be more than fits, and a character may be cut where it stops:
    // the rest is handed out by the next calls.
    if (handedOut_ == readText_.size() && !readConsole()) return 0;
    const std::size_t count = std::min(capacity, readText_.size() - handedOut_);
    std::memcpy(into, readText_.data() + handedOut_, count);
    handedOut_ += count;
    return count;
  }

  bool write(const char* text, std::size_t count) override {
    if (!outputIsConsole_) return writeFile(text, count);
    unitsToWrite_.clear();
    toConsole_.convert(std::string_view(text, count), unitsToWrite_);
    return writeConsole(unitsToWrite_);
  }

 private:
  [[nodiscard]] std::size_t readFile(char* into, std::size_t capacity) const {
    DWORD count = 0;
    // A pipe at its end fails with ERROR_BROKEN_PIPE.
    if (ReadFile(input_, into, static_cast<DWORD>(std::min<std::size_t>(capacity, MAXDWORD)), &count, nullptr) == 0) {
      return 0;
    }
    return count;
  }

  bool writeFile(const char* text, std::size_t count) const {
    while (count > 0) {
      DWORD written = 0;
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(count, MAXDWORD));
      if (WriteFile(output_, text, chunk, &written, nullptr) == 0 || written == 0) return false;
      text += written;
      count -= written;
    }
    return true;
  }

  // Reads the next of what was typed (a line, or as much of it as the read takes) into readText_ as
  // UTF-8. Gives false at the end of the input, which stays ended.
  bool readConsole() {
    readText_.clear();
    handedOut_ = 0;
    while (readText_.empty() && !inputEnded_) {
      DWORD count = 0;
      BOOL read = FALSE;
      for (;;) {
        SetLastError(ERROR_SUCCESS);
        read = ReadConsoleW(input_, reinterpret_cast<wchar_t*>(unitsRead_.data()),
                            static_cast<DWORD>(unitsRead_.size()), &count, nullptr);
        // Ctrl-C cuts a console read short with nothing read; the handler is ending the process, so
        // this is no end of input (the counterpart of EINTR).
        if (read != 0 && count == 0 && GetLastError() == ERROR_OPERATION_ABORTED) continue;
        break;
      }
      const std::u16string_view units(unitsRead_.data(), read == 0 ? 0 : count);
      // Ctrl-Z at the start of a line is the keyboard's end of input, as Ctrl-D is on POSIX.
      if (units.empty() || (atLineStart_ && units.front() == CTRL_Z)) {
        inputEnded_ = true;
        fromConsole_.finish(readText_);  // a high surrogate whose low one never came
        break;
      }
      atLineStart_ = units.back() == u'\n';
      // A read that stops between the two halves of a pair gives nothing yet: read on for the rest.
      fromConsole_.convert(units, readText_);
    }
    return !readText_.empty();
  }

  bool writeConsole(std::u16string_view units) const {
    while (!units.empty()) {
      std::size_t chunk = std::min(units.size(), LARGEST_CONSOLE_WRITE);
      // The two halves of a pair go to the console in one call.
      if (chunk < units.size() && isHighSurrogate(units[chunk - 1])) --chunk;
      DWORD written = 0;
      if (WriteConsoleW(output_, reinterpret_cast<const wchar_t*>(units.data()), static_cast<DWORD>(chunk), &written,
                        nullptr) == 0 ||
          written == 0) {
        return false;
      }
      units.remove_prefix(written);
    }
    return true;
  }

  // Old consoles refuse a read beyond a small buffer, and fail a single write of much more than this.
  static constexpr std::size_t LARGEST_CONSOLE_READ = 4096;
  static constexpr std::size_t LARGEST_CONSOLE_WRITE = 8192;

  HANDLE input_;
  HANDLE output_;
  bool inputIsConsole_;
  bool outputIsConsole_;

  // The console's input: the units of one read, their UTF-8 and how much of it was handed out.
  std::array<char16_t, LARGEST_CONSOLE_READ> unitsRead_;
  Utf16ToUtf8 fromConsole_;
  std::string readText_;
  std::size_t handedOut_ = 0;
  bool atLineStart_ = true;
  bool inputEnded_ = false;

  // The console's output: the units of one write, and the start of a character cut at its end.
  Utf8ToUtf16 toConsole_;
  std::u16string unitsToWrite_;
};

// ---------------------------------------------------------------------------------------------
// The screen operations.

class WindowsConsole final : public PlatformDevice {
 public:
  WindowsConsole(BufferedOutput& output, bool coloursShown)
      : output_(output),
        inputHandle_(GetStdHandle(STD_INPUT_HANDLE)),
        outputHandle_(GetStdHandle(STD_OUTPUT_HANDLE)),
        inputIsConsole_(isConsole(inputHandle_)),
        outputIsConsole_(isConsole(outputHandle_)),
        coloursShown_(coloursShown),
        attributeKnown_(readCurrentAttribute(attributeFoundAtStart_)) {
    if (attributeKnown_) {
      attributeForRestore = attributeFoundAtStart_;
      if (coloursShown_) outputForRestore = outputHandle_;
      SetConsoleCtrlHandler(restoreColoursAndEnd, TRUE);
    }
  }

  void fillScreen(std::uint16_t attribute) override {
    if (!outputIsConsole_) return;
    output_.flush();
    const ConsoleCallsGuard guard;
    DWORD filled = 0;
    FillConsoleOutputCharacterA(outputHandle_, ' ', STARTUP_FILL_CHARACTERS, COORD{0, 0}, &filled);
    if (!coloursShown_ && !attributeKnown_) return;
    const WORD fill = coloursShown_ ? attribute : attributeFoundAtStart_;
    FillConsoleOutputAttribute(outputHandle_, fill, STARTUP_FILL_ATTRIBUTES, COORD{0, 0}, &filled);
  }

  void applyAttribute(std::uint16_t attribute) override {
    if (!outputIsConsole_ || !coloursShown_) return;
    output_.flush();
    const ConsoleCallsGuard guard;
    SetConsoleTextAttribute(outputHandle_, attribute);
  }

  void clearScreen() override {
    if (!outputIsConsole_) return;
    output_.flush();
    const ConsoleCallsGuard guard;
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (GetConsoleScreenBufferInfo(outputHandle_, &screen) == 0) return;
    // The whole buffer, not just the window: the lines scrolled out of sight go too.
    const DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
    DWORD filled = 0;
    FillConsoleOutputCharacterA(outputHandle_, ' ', cells, COORD{0, 0}, &filled);
    FillConsoleOutputAttribute(outputHandle_, screen.wAttributes, cells, COORD{0, 0}, &filled);
    SetConsoleCursorPosition(outputHandle_, COORD{0, 0});
  }

  // The console keeps no scrollback apart from its buffer, which a clear empties whole.
  void redrawScreen(std::string_view lines) override {
    clearScreen();
    output_ << lines;
  }

  bool waitForKey() override {
    // A script has no keyboard: there is nothing to wait for, and its input is not ours to take.
    if (!inputIsConsole_) return true;
    INPUT_RECORD event{};
    DWORD count = 0;
    while (ReadConsoleInputW(inputHandle_, &event, 1, &count) != 0 && count == 1) {
      if (!isKeyPress(event)) continue;
      if (isHighSurrogate(event.Event.KeyEvent.uChar.UnicodeChar)) takeLowSurrogate();
      return true;
    }
    return false;  // the console is gone
  }

  void sleepMs(unsigned milliseconds) override { Sleep(milliseconds); }

  WindowSize windowSize() override {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (!outputIsConsole_ || GetConsoleScreenBufferInfo(outputHandle_, &screen) == 0) return {};
    const int rows = screen.srWindow.Bottom - screen.srWindow.Top + 1;
    // The console moves the cursor to the next row as soon as a character lands in the last column
    // (a terminal waits for the next character); a line filling the whole width would then be
    // followed by a blank row. One column less keeps every line end on the line's own row.
    const int columns = screen.srWindow.Right - screen.srWindow.Left;
    if (rows <= 0 || columns <= 0) return {};
    return {static_cast<unsigned>(rows), static_cast<unsigned>(columns)};
  }

  // The colours found at start, where the program changed them. A line the console scrolls in
  // takes the colours current then, so they are restored before the line left open is ended.
  bool restoreConsole() override {
    if (!attributeKnown_) return false;
    if (coloursShown_) {
      output_.flush();
      const ConsoleCallsGuard guard;
      SetConsoleTextAttribute(outputHandle_, attributeFoundAtStart_);
    }
    SetConsoleCtrlHandler(restoreColoursAndEnd, FALSE);
    return true;
  }

 private:
  // The attribute the console had before the program touched it.
  [[nodiscard]] bool readCurrentAttribute(WORD& attribute) const {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (!outputIsConsole_ || GetConsoleScreenBufferInfo(outputHandle_, &screen) == 0) return false;
    attribute = screen.wAttributes;
    return true;
  }

  // A character beyond U+FFFF comes as two key presses, one for each half of its surrogate pair.
  // One key is one character: the second half goes with the first, rather than into the next
  // answer as half a character. Both come at once, so only events already there are looked at.
  void takeLowSurrogate() {
    std::array<INPUT_RECORD, 4> pending{};
    DWORD count = 0;
    if (PeekConsoleInputW(inputHandle_, pending.data(), static_cast<DWORD>(pending.size()), &count) == 0) return;
    for (DWORD index = 0; index < count; ++index) {
      if (!isKeyPress(pending[index])) continue;  // the first half's release
      if (isLowSurrogate(pending[index].Event.KeyEvent.uChar.UnicodeChar)) {
        ReadConsoleInputW(inputHandle_, pending.data(), index + 1, &count);
      }
      return;
    }
  }

  // A key going down, other than a key that only modifies others: what makes a key wait go on.
  // Key releases (the Enter that ended the last answer is released after it was read), mouse,
  // focus and window events do not count, nor Shift, Ctrl or Alt pressed alone: they type nothing.
  static bool isKeyPress(const INPUT_RECORD& event) {
    if (event.EventType != KEY_EVENT || event.Event.KeyEvent.bKeyDown == 0) return false;
    switch (event.Event.KeyEvent.wVirtualKeyCode) {
      case VK_SHIFT:
      case VK_CONTROL:
      case VK_MENU:
      case VK_LWIN:
      case VK_RWIN:
      case VK_CAPITAL:
      case VK_NUMLOCK:
      case VK_SCROLL:
        return false;
      default:
        return true;
    }
  }

  BufferedOutput& output_;
  HANDLE inputHandle_;
  HANDLE outputHandle_;
  bool inputIsConsole_;
  bool outputIsConsole_;
  bool coloursShown_;
  WORD attributeFoundAtStart_ = 0;
  bool attributeKnown_;
};

// NO_COLOR, set and not empty: see the top of this file.
bool userAsksForNoColour() {
  const char* noColour = std::getenv("NO_COLOR");
  return noColour != nullptr && *noColour != '\0';
}

}  // namespace

std::unique_ptr<PlatformStreams> openPlatformStreams() { return std::make_unique<HandleStreams>(); }

std::unique_ptr<PlatformDevice> openPlatformDevice(BufferedOutput& output) {
  return std::make_unique<WindowsConsole>(output, !userAsksForNoColour());
}

}  // namespace console
