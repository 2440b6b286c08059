// The whole dialogue on arbitrary input bytes: it must end, stay within the sanitizers' rules, and
// write no more than the input can account for.
//
// Every question the program asks is answered by at least one byte of input (a wrong answer, a
// number, or a line of text that is not a number), so the output grows at most linearly with the
// input. What one byte can cost at most:
//   - a wrong answer at the operations menu: the error line, the 14-line box and the prompt again
//     (about 470 bytes, plus two colour changes);
//   - an answer at the second-number question: the question holds the user's name, so each such
//     byte may also write the whole name.
// On top of that come texts written once per run whatever the input: the start, the welcome (with
// the name), the intro's frames, and the closing key wait.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>

#include "console/console_colour.h"
#include "console/console_device.h"
#include "console/dialogue.h"
#include "console/dialogue_input.h"
#include "flow/program.h"

namespace {

// Output and screen operations are only counted: the fuzzer runs faster without building strings.
constexpr std::size_t OUTPUT_PER_INPUT_BYTE = 1024;         // twice the worst single-byte cost above
constexpr std::size_t FIXED_TEXT_ALLOWANCE = 64 * 1024;     // start, welcome, intro frames, key waits
constexpr std::size_t BYTES_PER_SCREEN_OPERATION = 16;      // an SGR or clear sequence on a terminal

class CountingOutput final : public std::streambuf {
 public:
  std::size_t count = 0;

 protected:
  int_type overflow(int_type c) override {
    ++count;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* /*text*/, std::streamsize length) override {
    count += static_cast<std::size_t>(length);
    return length;
  }
};

class CountingDevice final : public console::ConsoleDevice {
 public:
  explicit CountingDevice(CountingOutput& output) : output_(output) {}

  void fillScreen(std::uint16_t /*attribute*/) override { count(); }
  void applyAttribute(std::uint16_t /*attribute*/) override { count(); }
  void clearScreen() override { count(); }
  void waitForKey() override { count(); }
  void sleepMs(unsigned /*milliseconds*/) override {}
  void beginFrame() override { count(); }
  void endFrame() override { count(); }

 private:
  void count() { output_.count += BYTES_PER_SCREEN_OPERATION; }
  CountingOutput& output_;
};

// Reads straight from the fuzzer's bytes; in_avail() tells the dialogue how much is left, so it
// flushes only at the end, as with a script piped in.
class MemoryInput final : public std::streambuf {
 public:
  MemoryInput(const std::uint8_t* data, std::size_t size) : text_(reinterpret_cast<const char*>(data), size) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 private:
  std::string text_;
};

// The name is the first line without its line end, as the program reads it.
std::size_t nameLength(const std::uint8_t* data, std::size_t size) {
  std::size_t length = 0;
  while (length < size && data[length] != '\n') ++length;
  if (length > 0 && data[length - 1] == '\r') --length;
  return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryInput input(data, size);
  CountingOutput outputBuffer;
  std::ostream output(&outputBuffer);
  CountingDevice device(outputBuffer);
  console::Console screen(device, output);
  console::DialogueInput dialogueInput(input, output);
  console::Dialogue dialogue{dialogueInput, output, screen};

  flow::runProgram(dialogue);

  const std::size_t limit = FIXED_TEXT_ALLOWANCE + size * (OUTPUT_PER_INPUT_BYTE + nameLength(data, size));
  if (outputBuffer.count > limit || !output.good()) {
    std::fprintf(stderr, "output of %zu bytes for %zu bytes of input (limit %zu), stream state %d\n",
                 outputBuffer.count, size, limit, static_cast<int>(output.rdstate()));
    std::abort();
  }
  return 0;
}
