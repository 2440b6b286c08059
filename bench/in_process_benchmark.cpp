// The per-calculation path in process, without system calls: reading a number, writing a number,
// and whole calculation cycles of the calculator loop against input in memory and an output that
// is thrown away. bench/run measures the whole program beside its peers; this shows where a
// cycle's time goes.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "calculator/calculator_loop.h"
#include "calculator/number_io.h"
#include "console/buffered_streams.h"
#include "console/console_colour.h"
#include "console/console_device.h"
#include "console/dialogue.h"
#include "console/dialogue_input.h"

namespace {

// A console whose screen operations do nothing and never sleep.
class NullDevice final : public console::ConsoleDevice {
 public:
  void fillScreen(std::uint16_t /*attribute*/) override {}
  void applyAttribute(std::uint16_t /*attribute*/) override {}
  void clearScreen() override {}
  void redrawScreen(std::string_view /*lines*/) override {}
  bool waitForKey() override { return true; }
  void sleepMs(unsigned /*milliseconds*/) override {}
};

// Behind the program's own output buffer, a sink that drops what it is given, so that the cost
// measured is the formatting and copying, not a device.
class DiscardingOutput final : public console::ByteSink {
 public:
  bool write(const char* /*text*/, std::size_t /*count*/) override { return true; }
};

// Input served from a string in memory; read to its end it starts over, so that a reader can take
// from it for as long as a benchmark runs.
class RepeatingInput final : public console::ByteSource {
 public:
  explicit RepeatingInput(std::string_view text) : text_(text) {}

  std::size_t read(char* into, std::size_t capacity) override {
    if (next_ == text_.size()) next_ = 0;
    const std::size_t count = text_.copy(into, capacity, next_);
    next_ += count;
    return count;
  }

 private:
  std::string_view text_;
  std::size_t next_ = 0;
};

// Input served once from a string in memory, then ended.
class MemoryInput final : public console::ByteSource {
 public:
  explicit MemoryInput(std::string_view text) : text_(text) {}

  std::size_t read(char* into, std::size_t capacity) override {
    const std::size_t count = text_.copy(into, capacity);
    text_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view text_;
};

struct NumberForm {
  const char* name;
  const char* typed;
};

constexpr std::array<NumberForm, 5> TYPED_NUMBERS{{
    {"integer", "7"},
    {"decimal", "-3.25"},
    {"long_decimal", "1234.5678"},
    {"exponent", "6.02e23"},
    {"small", "0.000001"},
}};

void readNumber(benchmark::State& state) {
  const std::string line = std::string(TYPED_NUMBERS[static_cast<std::size_t>(state.range(0))].typed) + '\n';
  std::string text;
  while (text.size() < 4096) text += line;
  RepeatingInput source(text);
  console::BufferedInput buffer(source);
  DiscardingOutput sink;
  console::BufferedOutput output(sink);
  console::DialogueInput input(buffer, output);
  for (auto _ : state) benchmark::DoNotOptimize(calculator::readNumber(input));
  state.SetLabel(TYPED_NUMBERS[static_cast<std::size_t>(state.range(0))].name);
}
BENCHMARK(readNumber)->DenseRange(0, TYPED_NUMBERS.size() - 1);

struct WrittenNumber {
  const char* name;
  float value;
};

constexpr std::array<WrittenNumber, 6> WRITTEN_NUMBERS{{
    {"3.5", 3.5F},
    {"one_third", 1.0F / 3.0F},
    {"1e+06", 1e6F},
    {"2^24", 16777216.0F},
    {"-0.0001", -0.0001F},
    {"inf", std::numeric_limits<float>::infinity()},
}};

void writeNumber(benchmark::State& state) {
  const WrittenNumber& number = WRITTEN_NUMBERS[static_cast<std::size_t>(state.range(0))];
  float value = number.value;
  DiscardingOutput sink;
  console::BufferedOutput output(sink);
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    output << calculator::NumberText(value).view();
  }
  state.SetLabel(number.name);
}
BENCHMARK(writeNumber)->DenseRange(0, WRITTEN_NUMBERS.size() - 1);

// Calculation cycles as the operations menu runs them: each of the ten operations once with its
// operands, the another-calculation question answered "y", and one visit to the definitions (two
// topics) every 16 cycles. The last cycle answers "n".
std::string calculationScript(int cycles) {
  constexpr std::array<std::string_view, 10> CALCULATIONS{
      "1\n12.5\n-3.75\n", "2\n1000\n0.001\n", "3\n-4.5\n2.25\n", "4\n7\n2\n", "5\n7.9\n2.9\n",
      "6\n-42.125\n",     "7\n2\n",           "8\n2.1\n",        "9\n-0.5\n", "0\n1.5\n10\n",
  };
  std::string script;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    if (cycle % 16 == 15) script += "h\n3\nc\n7\ng\n";
    script += CALCULATIONS[static_cast<std::size_t>(cycle) % CALCULATIONS.size()];
    script += cycle + 1 < cycles ? "y\n" : "n\n";
  }
  return script;
}

void calculationCycles(benchmark::State& state) {
  constexpr int CYCLES = 1000;
  const std::string script = calculationScript(CYCLES);
  NullDevice device;
  DiscardingOutput sink;
  console::BufferedOutput output(sink);
  console::Console screen(device, output);
  for (auto _ : state) {
    MemoryInput source(script);
    console::BufferedInput buffer(source);
    console::DialogueInput input(buffer, output);
    console::Dialogue dialogue{input, output, screen};
    benchmark::DoNotOptimize(calculator::runCalculator(dialogue, "Ann"));
  }
  // Time per cycle: the welcome before the first cycle is shared by a thousand of them.
  state.counters["per_cycle"] =
      benchmark::Counter(CYCLES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * CYCLES);
}
BENCHMARK(calculationCycles)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
