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
//
// Each input runs twice: with an output that takes everything, and with one that fails part way
// (a closed pipe, a full disk), where the failed write must end the run with std::ios_base::failure,
// as main expects, and nothing may try to write again.
//
// Where the terminal's line editor is built (POSIX), the same bytes also drive it as a person at a
// terminal would: keys in pieces, some cut short, and now and then a resize, a resume or the other
// way of counting a cluster's columns. Its model and its screen must stay within the sanitizers'
// rules, the line within its bound, and what the screen writes for one piece within what a redraw of
// the question and the line can take.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>

#include "console/buffered_streams.h"
#include "console/console_colour.h"
#include "console/console_device.h"
#include "console/dialogue.h"
#include "console/dialogue_input.h"
#include "flow/program.h"

#if CALCULATOR_FUZZ_LINE_EDITOR
#include <string>
#include <vector>

#include "console/line_edit.h"
#include "console/line_screen.h"
#endif

namespace {

constexpr std::size_t OUTPUT_PER_INPUT_BYTE = 1024;      // twice the worst single-byte cost above
constexpr std::size_t FIXED_TEXT_ALLOWANCE = 64 * 1024;  // start, welcome, intro frames, key waits
constexpr std::size_t BYTES_PER_SCREEN_OPERATION = 16;   // an SGR or clear sequence on a terminal
// The program's own buffered streams run over a pipe-like source that hands out small pieces, so
// the dialogue meets the end of its buffer (and flushes) often, as behind a slow pipe or a typist.
constexpr std::size_t READ_PIECE = 61;

class PipedInput final : public console::ByteSource {
 public:
  explicit PipedInput(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t read(char* into, std::size_t capacity) override {
    const std::size_t count = std::min({capacity, READ_PIECE, data_.size() - position_});
    if (count > 0) std::memcpy(into, data_.data() + position_, count);
    position_ += count;
    return count;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

// Counts what reaches the raw output; from failAfter bytes on, every write fails as on a closed
// pipe or a full disk.
class CountingOutput final : public console::ByteSink {
 public:
  explicit CountingOutput(std::size_t failAfter) : failAfter_(failAfter) {}

  std::size_t written = 0;
  std::size_t writesAfterFailure = 0;
  bool failed = false;

  bool write(const char* /*text*/, std::size_t count) override {
    if (failed) ++writesAfterFailure;
    if (written + count > failAfter_) {
      failed = true;
      return false;
    }
    written += count;
    return true;
  }

 private:
  std::size_t failAfter_;
};

// Screen operations are counted, never carried out: no sleeping, no keyboard.
class CountingDevice final : public console::ConsoleDevice {
 public:
  std::size_t bytes = 0;

  void fillScreen(std::uint16_t /*attribute*/) override { count(); }
  void applyAttribute(std::uint16_t /*attribute*/) override { count(); }
  void clearScreen() override { count(); }
  void redrawScreen(std::string_view lines) override {
    count();
    bytes += lines.size();
  }
  bool waitForKey() override {
    count();
    return true;
  }
  void sleepMs(unsigned /*milliseconds*/) override {}
  void beginFrame() override { count(); }
  void endFrame() override { count(); }

 private:
  void count() { bytes += BYTES_PER_SCREEN_OPERATION; }
};

// The name is the first line without its line end, as the program reads it.
std::size_t nameLength(std::span<const std::uint8_t> data) {
  std::size_t length = 0;
  while (length < data.size() && data[length] != '\n') ++length;
  if (length > 0 && data[length - 1] == '\r') --length;
  return length;
}

[[noreturn]] void fail(const char* what, std::size_t output, std::size_t input, std::size_t limit) {
  std::fprintf(stderr, "%s: output of %zu bytes for %zu bytes of input (limit %zu)\n", what, output, input, limit);
  std::abort();
}

// One run wired as the program wires the real console: the output throws on a failed write.
void runDialogue(std::span<const std::uint8_t> data, std::size_t failAfter) {
  PipedInput source(data);
  console::BufferedInput inputBuffer(source);
  CountingOutput sink(failAfter);
  console::BufferedOutput output(sink);
  CountingDevice device;
  console::Console screen(device, output);
  console::DialogueInput input(inputBuffer, output);
  console::Dialogue dialogue{input, output, screen};

  bool outputFailed = false;
  try {
    flow::runProgram(dialogue);
    output.flush();  // the last words, as main writes them
  } catch (const console::OutputFailed&) {
    outputFailed = true;
  }

  const std::size_t total = sink.written + device.bytes;
  const std::size_t limit = FIXED_TEXT_ALLOWANCE + data.size() * (OUTPUT_PER_INPUT_BYTE + nameLength(data));
  if (total > limit) fail("output beyond the input's bound", total, data.size(), limit);
  if (outputFailed != sink.failed) fail("a failed write did not end the run", total, data.size(), limit);
  if (sink.writesAfterFailure > 0) fail("writes went on after a failed one", total, data.size(), limit);
}

#if CALCULATOR_FUZZ_LINE_EDITOR
// A byte no key is made of (it starts no UTF-8 character) introduces a change of the window or the
// terminal, told by the two bytes after it.
constexpr std::uint8_t SCREEN_CHANGE = 0xfe;
constexpr std::size_t REDRAW_BYTES_PER_BYTE = 16;  // caret notation, a tab's spaces, moves per row

void driveLineEditor(std::span<const std::uint8_t> data) {
  if (data.size() < 2) return;
  const std::vector<std::string> questions{
      "",     "? ", "Before we start, please enter your name: ", std::string(79, 'q'), "\x1b[94;107m\xe6\x97\xa5? ",
      "a\tb "};
  const std::string& question = questions[data[0] % questions.size()];
  console::ScreenSize size{1U + data[1] % 120U, 1U + data[1] % 50U};
  console::LineEdit edit;
  console::LineScreen screen;
  screen.start(question, size, console::ClusterWidth::perCodePoint);
  console::SearchPromptedLine shown;
  const auto view = [&] { return shown.view(edit.searchPrompt(), {edit.text(), edit.ends(), edit.cursor()}); };
  std::size_t next = 2;
  while (next < data.size()) {
    std::string out;
    if (data[next] == SCREEN_CHANGE && next + 2 < data.size()) {
      const std::uint8_t what = data[next + 1];
      const std::uint8_t value = data[next + 2];
      next += 3;
      if (what % 3 == 0) {
        const unsigned narrowest = std::min(size.columns, 1U + value % 120U);
        size = {1U + value % 120U, 1U + what % 50U};
        const auto cursor =
            value & 1 ? std::optional<console::ScreenCell>{} : console::ScreenCell{what % 60U, value % 130U};
        screen.resize(size, narrowest, cursor, view(), out);
      } else if (what % 3 == 1) {
        screen.resume(size, view(), out);
      } else {
        screen.changeClusterWidth(
            value & 1 ? console::ClusterWidth::firstCodePoint : console::ClusterWidth::perCodePoint, view(), out);
      }
    } else {
      const std::size_t piece = std::min<std::size_t>(1 + data[next] % 24, data.size() - next);
      const std::string_view keys(reinterpret_cast<const char*>(data.data() + next), piece);
      const console::Typed typed = edit.type(keys, (data[next] & 0x80) == 0);
      next += std::max<std::size_t>(typed.end, 1);
      if (typed.handedOver) {
        const std::vector<std::uint32_t> ends = console::clusterEnds(typed.handedOver->text);
        screen.finish({typed.handedOver->text, ends, ends.size()}, out);
        screen.start(question, size, screen.clusterWidth());
      } else {
        screen.show(view(), edit.takeChangedFrom(), out);
      }
    }
    if (edit.text().size() > console::LONGEST_LINE)
      fail("a line beyond its bound", edit.text().size(), data.size(), console::LONGEST_LINE);
    const std::size_t limit = 4096 + REDRAW_BYTES_PER_BYTE * (question.size() + console::LONGEST_LINE);
    if (out.size() > limit) fail("a redraw beyond the line's bound", out.size(), data.size(), limit);
    static_cast<void>(screen.toLineEnd());
  }
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::span<const std::uint8_t> data(bytes, size);
#if CALCULATOR_FUZZ_LINE_EDITOR
  driveLineEditor(data);
#endif
  runDialogue(data, std::numeric_limits<std::size_t>::max());
  // Once more with an output that fails part way, at a point that varies with the input.
  runDialogue(data, (size * 131) % (8 * 1024));
  return 0;
}
