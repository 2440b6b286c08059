// The Windows console layer over pipes, as when the program is piped or scripted: the real
// SystemConsole on the standard handles, which the tests point at pipes of their own. And the same
// layer on a real console, where the tests run in one: the text that crosses the console's calls.

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/platform.h"
#include "console/platform/system_console.h"

namespace {

// The console's parts take the standard handles when they are made: made while these are the
// standard input and output.
template <typename Open>
auto openOnStandardHandles(HANDLE input, HANDLE output, Open open) {
  const HANDLE standardInput = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE standardOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, input);
  SetStdHandle(STD_OUTPUT_HANDLE, output);
  auto opened = open();
  SetStdHandle(STD_INPUT_HANDLE, standardInput);
  SetStdHandle(STD_OUTPUT_HANDLE, standardOutput);
  return opened;
}

// A SystemConsole whose standard input and output are pipes: a thread feeds the input the given
// text and then closes it, another collects what the console writes, so that neither side ever
// blocks on a full pipe.
class PipedSystemConsole {
 public:
  explicit PipedSystemConsole(std::string input) : input_(std::move(input)) {
    HANDLE inputWrite = nullptr;
    CreatePipe(&inputRead_, &inputWrite, nullptr, 0);
    CreatePipe(&outputRead_, &outputWrite_, nullptr, 0);
    feeder_ = std::thread([this, inputWrite] {
      DWORD written = 0;
      WriteFile(inputWrite, input_.data(), static_cast<DWORD>(input_.size()), &written, nullptr);
      CloseHandle(inputWrite);
    });
    collector_ = std::thread([this] {
      std::array<char, 4096> chunk{};
      DWORD count = 0;
      while (ReadFile(outputRead_, chunk.data(), static_cast<DWORD>(chunk.size()), &count, nullptr) != 0 && count > 0) {
        written_.append(chunk.data(), count);
      }
    });

    console_ =
        openOnStandardHandles(inputRead_, outputWrite_, [] { return std::make_unique<console::SystemConsole>(); });
  }

  ~PipedSystemConsole() { finish(); }

  PipedSystemConsole(const PipedSystemConsole&) = delete;
  PipedSystemConsole& operator=(const PipedSystemConsole&) = delete;

  console::SystemConsole& console() { return *console_; }

  // Ends the console as the program's end does and gives everything it wrote.
  const std::string& finish() {
    if (console_ == nullptr) return written_;
    console_.reset();
    CloseHandle(outputWrite_);
    collector_.join();
    CloseHandle(outputRead_);
    // The input may not have been read to its end: closing its read end lets the feeder finish.
    CloseHandle(inputRead_);
    feeder_.join();
    return written_;
  }

 private:
  std::string input_;
  std::string written_;
  HANDLE inputRead_ = nullptr;
  HANDLE outputRead_ = nullptr;
  HANDLE outputWrite_ = nullptr;
  std::thread feeder_;
  std::thread collector_;
  std::unique_ptr<console::SystemConsole> console_;
};

std::string readAll(console::BufferedInput& input) {
  std::string text;
  while (input.held() > 0 || input.readMore()) {
    text.append(input.heldBegin(), input.held());
    input.take(input.held());
  }
  return text;
}

// Text reaches a pipe byte for byte: no "\r" added to line ends, nothing for the screen operations,
// no line end added at the end even though the text stops mid-line.
TEST(WindowsConsoleOverPipes, OutputIsExactlyTheTextWritten) {
  PipedSystemConsole piped("");
  console::BufferedOutput& output = piped.console().output();
  console::ConsoleDevice& device = piped.console().device();
  output << "first line\n" << std::string_view{};
  device.fillScreen(249);
  output << "text\r\nbox";
  device.applyAttribute(252);
  device.clearScreen();
  device.beginFrame();
  output << '\n';
  device.endFrame();
  device.redrawScreen("frame\n");
  EXPECT_TRUE(device.waitForKey());
  device.sleepMs(0);
  output << "question: ";
  EXPECT_FALSE(device.windowSize().known());
  EXPECT_EQ(piped.finish(), "first line\ntext\r\nbox\nframe\nquestion: ");
}

// Output larger than the stream's buffer and than one write arrives whole and in order.
TEST(WindowsConsoleOverPipes, LongOutputArrivesWholeAndInOrder) {
  PipedSystemConsole piped("");
  std::string expected;
  for (int line = 0; line < 20000; ++line) expected += "line " + std::to_string(line) + "\n";
  console::BufferedOutput& output = piped.console().output();
  const std::string_view text = expected;
  output << text.substr(0, 1000) << text.substr(1000);
  EXPECT_EQ(piped.finish(), expected);
}

// Piped input arrives as it was sent: Windows line ends kept for the dialogue to read, a Ctrl-Z byte
// is data (only the keyboard's Ctrl-Z ends the input), the key wait takes nothing, and the end of
// the pipe is the end of the input for good.
TEST(WindowsConsoleOverPipes, InputArrivesAsSentAndEndsAtTheEndOfThePipe) {
  const std::string sent = std::string("Ann Lee\r\n\x1a after\r\n") + std::string(100000, 'x') + "\nlast";
  PipedSystemConsole piped(sent);
  EXPECT_TRUE(piped.console().device().waitForKey());
  console::BufferedInput& input = piped.console().input();
  EXPECT_EQ(readAll(input), sent);
  EXPECT_FALSE(input.readMore());
  EXPECT_EQ(piped.finish(), "");
}

// ---------------------------------------------------------------------------------------------
// On a real console: what is typed reaches the program as UTF-8, and what the program writes reaches
// the console's cells as the same UTF-16, whatever the console's code pages. The keys are put into
// the console's input as the keyboard would (WriteConsoleInputW), and the cells are read back
// (ReadConsoleOutputCharacterW): the test sees the program's side of the console calls, not a
// terminal's drawing of them.
//
// They need a console: wine_console_test.py runs them under wine in a pseudo-terminal, with
// CALCULATOR_IN_CONSOLE set, where a missing console fails them; elsewhere (ctest behind pipes)
// they are skipped.

constexpr char16_t CTRL_Z = 0x1A;

// A name of every length of character, a surrogate pair among them, in UTF-16 and in UTF-8.
constexpr std::u16string_view TYPED_NAME = u"Zo\u00EB \u65E5\u672C\u8A9E \u03A9\u03BC\u03AD\u03B3\u03B1 \xD83D\xDE00";
constexpr std::string_view NAME_READ =
    "Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xF0\x9F\x98\x80";

HANDLE openConsoleHandle(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

class WindowsConsoleOnScreen : public testing::Test {
 protected:
  void SetUp() override {
    input_ = openConsoleHandle(L"CONIN$");
    output_ = openConsoleHandle(L"CONOUT$");
    DWORD mode = 0;
    if (GetConsoleMode(input_, &mode) == 0 || GetConsoleMode(output_, &mode) == 0) {
      if (std::getenv("CALCULATOR_IN_CONSOLE") != nullptr) FAIL() << "no console to test on";
      GTEST_SKIP() << "no console: run under wine in a pseudo-terminal (wine_console_test.py) or in a console window";
    }
    inputCodePage_ = GetConsoleCP();
    outputCodePage_ = GetConsoleOutputCP();
    FlushConsoleInputBuffer(input_);
    streams_ = openOnStandardHandles(input_, output_, [] { return console::openPlatformStreams(); });
  }

  void TearDown() override {
    streams_.reset();
    if (inputCodePage_ != 0) {
      SetConsoleCP(inputCodePage_);
      SetConsoleOutputCP(outputCodePage_);
    }
    CloseHandle(input_);
    CloseHandle(output_);
  }

  // Keys as the keyboard gives them: each goes down and comes up, carrying its UTF-16 unit (a
  // character beyond U+FFFF is two key presses, one for each half of its pair). Enter and Ctrl-Z
  // carry their keys' codes as well.
  void type(std::u16string_view keys) {
    std::vector<INPUT_RECORD> events;
    for (const char16_t key : keys) {
      for (const BOOL down : {TRUE, FALSE}) {
        INPUT_RECORD event{};
        event.EventType = KEY_EVENT;
        KEY_EVENT_RECORD& press = event.Event.KeyEvent;
        press.bKeyDown = down;
        press.wRepeatCount = 1;
        press.uChar.UnicodeChar = static_cast<wchar_t>(key);
        if (key == u'\r') press.wVirtualKeyCode = VK_RETURN;
        if (key == CTRL_Z) {
          press.wVirtualKeyCode = 'Z';
          press.dwControlKeyState = LEFT_CTRL_PRESSED;
        }
        events.push_back(event);
      }
    }
    DWORD written = 0;
    ASSERT_NE(WriteConsoleInputW(input_, events.data(), static_cast<DWORD>(events.size()), &written), 0);
    ASSERT_EQ(written, events.size());
  }

  // Reads `capacity` bytes at a time up to the end of a line, or to the end of the input.
  std::string readLine(std::size_t capacity = console::STREAM_BUFFER_SIZE) {
    std::string line;
    std::vector<char> piece(capacity);
    while (line.empty() || line.back() != '\n') {
      const std::size_t count = streams_->read(piece.data(), capacity);
      if (count == 0) break;
      line.append(piece.data(), count);
    }
    return line;
  }

  // Empties the console's top row and puts the cursor at its start, for text to be written there.
  void emptyTopRow() {
    DWORD filled = 0;
    FillConsoleOutputCharacterW(output_, L' ', 200, COORD{0, 0}, &filled);
    SetConsoleCursorPosition(output_, COORD{0, 0});
  }

  // The first `count` cells of the top row.
  std::u16string topRow(std::size_t count) {
    std::u16string cells(count, u'\0');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(output_, reinterpret_cast<wchar_t*>(cells.data()), static_cast<DWORD>(count),
                                COORD{0, 0}, &read);
    cells.resize(read);
    return cells;
  }

  void setCodePages(UINT codePage) {
    ASSERT_NE(SetConsoleCP(codePage), 0) << codePage;
    ASSERT_NE(SetConsoleOutputCP(codePage), 0) << codePage;
  }

  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  UINT inputCodePage_ = 0;
  UINT outputCodePage_ = 0;
  std::unique_ptr<console::PlatformStreams> streams_;
};

// A name typed in any script, an emoji's pair among it, is read as its UTF-8 and written back to
// the console as the very units typed: under a code page that has none of it (437), a Western one
// (1252) and UTF-8's (65001, where reading through ReadFile gives NULs on Windows).
TEST_F(WindowsConsoleOnScreen, TextTypedComesBackAsTheSameUnitsWhateverTheCodePages) {
  for (const UINT codePage : {437u, 1252u, 65001u}) {
    setCodePages(codePage);
    type(std::u16string(TYPED_NAME) + u"\r");
    const std::string line = readLine();
    EXPECT_EQ(line, std::string(NAME_READ) + "\r\n") << "code page " << codePage;
    emptyTopRow();
    ASSERT_TRUE(streams_->write(line.data(), line.size() - 2));
    EXPECT_EQ(topRow(TYPED_NAME.size()), TYPED_NAME) << "code page " << codePage;
  }
}

// The output's buffer hands over pieces that may end inside a character: cut at any byte, the text
// still reaches the console whole, the pair as a pair.
TEST_F(WindowsConsoleOnScreen, TextWrittenInTwoPiecesReachesTheConsoleWholeWhereverItIsCut) {
  for (std::size_t cut = 0; cut <= NAME_READ.size(); ++cut) {
    emptyTopRow();
    ASSERT_TRUE(streams_->write(NAME_READ.data(), cut));
    ASSERT_TRUE(streams_->write(NAME_READ.data() + cut, NAME_READ.size() - cut));
    EXPECT_EQ(topRow(TYPED_NAME.size()), TYPED_NAME) << "cut after byte " << cut;
  }
}

// Bytes that are not UTF-8 show as U+FFFD, one for each broken sequence, also one cut at the very
// end of the output: nothing is dropped unseen.
TEST_F(WindowsConsoleOnScreen, BytesThatAreNotUtf8ShowAsReplacementCharacters) {
  emptyTopRow();
  const std::string_view text =
      "a\xFF"
      "b\xE6\x97"
      "c\xF0\x9F";
  ASSERT_TRUE(streams_->write(text.data(), text.size()));
  streams_.reset();
  EXPECT_EQ(topRow(6), u"a\uFFFDb\uFFFDc\uFFFD");
}

// A read takes what fits: the rest of a character, and of a line, comes with the next read; a line
// longer than one console read may be cut by the console between the halves of a pair.
TEST_F(WindowsConsoleOnScreen, ReadsOfAnySizeHandOverTheLineWhole) {
  for (const std::size_t capacity : {1u, 2u, 3u, 5u}) {
    type(std::u16string(TYPED_NAME) + u"\r");
    EXPECT_EQ(readLine(capacity), std::string(NAME_READ) + "\r\n") << "reads of " << capacity << " bytes";
  }
  for (const std::size_t before : {4094u, 4095u, 4096u}) {
    type(std::u16string(before, u'a') + u"\xD83D\xDE00\r");
    EXPECT_EQ(readLine(), std::string(before, 'a') + "\xF0\x9F\x98\x80\r\n") << before << " letters before the pair";
  }
}

// Ctrl-Z and Enter at the start of a line end the input, for good; elsewhere in a line Ctrl-Z is
// text, also where a console read of a long line starts with it.
TEST_F(WindowsConsoleOnScreen, CtrlZAtTheStartOfALineEndsTheInput) {
  type(u"a\x1A\r");
  EXPECT_EQ(readLine(), "a\x1A\r\n");
  type(std::u16string(4096, u'a') + u"\x1A\r");
  EXPECT_EQ(readLine(), std::string(4096, 'a') + "\x1A\r\n");
  type(u"\x1A\rafter\r");
  EXPECT_EQ(readLine(), "");
  EXPECT_EQ(readLine(), "");
}

// The key wait takes one key, a character beyond U+FFFF with both its halves: the next answer gets
// nothing of it.
TEST_F(WindowsConsoleOnScreen, TheKeyWaitTakesOneWholeCharacter) {
  console::BufferedOutput output(*streams_);
  const std::unique_ptr<console::PlatformDevice> device =
      openOnStandardHandles(input_, output_, [&output] { return console::openPlatformDevice(output); });
  for (const std::u16string_view key : {u"k", u"\u00E9", u"\xD83D\xDE00"}) {
    type(std::u16string(key) + u"x\r");
    EXPECT_TRUE(device->waitForKey());
    EXPECT_EQ(readLine(), "x\r\n") << "after the key " << key.size() << " units long";
  }
  device->restoreConsole();
}

}  // namespace
