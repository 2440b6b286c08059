// The Windows console layer over pipes, as when the program is piped or scripted: the real
// SystemConsole on the standard handles, which the tests point at pipes of their own.

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "console/system_console.h"

namespace {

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

    // The console takes its handles when it is made.
    const HANDLE standardInput = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE standardOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, inputRead_);
    SetStdHandle(STD_OUTPUT_HANDLE, outputWrite_);
    console_ = std::make_unique<console::SystemConsole>();
    SetStdHandle(STD_INPUT_HANDLE, standardInput);
    SetStdHandle(STD_OUTPUT_HANDLE, standardOutput);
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
  device.waitForKey();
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
  piped.console().device().waitForKey();
  console::BufferedInput& input = piped.console().input();
  EXPECT_EQ(readAll(input), sent);
  EXPECT_FALSE(input.readMore());
  EXPECT_EQ(piped.finish(), "");
}

}  // namespace
