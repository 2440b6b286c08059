// The operation table and its arithmetic, including the modulus cases integer division leaves undefined.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "calculator/operations.h"
#include "calculator/operations_menu.h"
#include "support/recording_console.h"

namespace {

using calculator::Operation;
using calculator::OPERATIONS;
using testing_support::ScriptedDialogue;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct OperationCase {
  char key;
  float first;
  float second;
  float expected;  // compared bit for bit: the sign of a zero counts
};

// The result of the operation with that key; the test fails where no operation has it.
float compute(char key, float first, float second) {
  const auto operation = std::find_if(OPERATIONS.begin(), OPERATIONS.end(),
                                      [key](const Operation& candidate) { return candidate.key == key; });
  if (operation == OPERATIONS.end()) {
    ADD_FAILURE() << "no operation has the key " << key;
    return 0.0F;
  }
  return operation->compute(first, second);
}

// A not-a-number counts with its sign, which the hardware's default one would give each processor
// its own: the result must be written "nan" everywhere.
bool sameBits(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

TEST(Operations, ComputeInSinglePrecision) {
  const OperationCase cases[] = {
      {'1', 0.1F, 0.2F, 0.1F + 0.2F},
      {'1', 16777216.0F, 1.0F, 16777216.0F},  // the sum is rounded once, to single precision
      {'1', inf, -inf, nan},
      {'2', 5.0F, 7.5F, -2.5F},
      {'2', inf, inf, nan},
      {'3', 1e20F, 1e20F, inf},
      {'3', 0.0F, -inf, nan},
      {'4', 7.0F, 2.0F, 3.5F},
      {'4', 1.0F, 0.0F, inf},
      {'4', -1.0F, 0.0F, -inf},
      {'4', 0.0F, 0.0F, nan},
      {'6', -0.0F, 0.0F, 0.0F},
      {'6', -2.5F, 0.0F, 2.5F},
      {'6', -inf, 0.0F, inf},
      {'7', 2.0F, 0.0F, 1.41421356F},
      {'7', -1.0F, 0.0F, nan},
      {'7', -0.0F, 0.0F, -0.0F},
      {'8', 2.1F, 0.0F, 3.0F},
      {'8', -0.5F, 0.0F, -0.0F},
      {'9', -0.5F, 0.0F, -1.0F},
      {'9', 2.9F, 0.0F, 2.0F},
      {'0', 2.0F, 10.0F, 1024.0F},
      {'0', 2.0F, 0.5F, 1.41421356F},
      {'0', -8.0F, 1.0F / 3.0F, nan},
      {'0', 0.0F, -1.0F, inf},
      {'0', 10.0F, 39.0F, inf},
  };
  for (const OperationCase& c : cases) {
    const float result = compute(c.key, c.first, c.second);
    EXPECT_TRUE(sameBits(result, c.expected))
        << "[" << c.key << "] " << c.first << ", " << c.second << " gave " << result << ", not " << c.expected;
  }
}

TEST(Operations, ModulusIsTheIntegerRemainderAndDefinedEverywhere) {
  const OperationCase cases[] = {
      // Where the 32-bit integer remainder is defined, it is the result.
      {'5', 7.9F, 2.9F, 1.0F},
      {'5', -7.0F, 2.0F, -1.0F},
      {'5', 7.0F, -2.0F, 1.0F},
      {'5', 2147483520.0F, 1000.0F, 520.0F},
      {'5', -2147483648.0F, 3.0F, -2.0F},
      // A zero remainder is written like the integer zero it is.
      {'5', -4.0F, 2.0F, 0.0F},
      {'5', -0.5F, 3.0F, 0.0F},
      // Integer division is undefined here; these are the results we give.
      {'5', 5.0F, 0.0F, nan},
      {'5', 5.0F, 0.9F, nan},
      {'5', 5.0F, -0.9F, nan},
      {'5', -2147483648.0F, -1.0F, 0.0F},
      // Beyond the 32-bit range: the exact remainder of the truncated values.
      {'5', 1e10F, 7.0F, static_cast<float>(std::fmod(1e10, 7.0))},
      {'5', -1e10F, 3.0F, static_cast<float>(std::fmod(static_cast<double>(-1e10F), 3.0))},
      {'5', 7.0F, 1e10F, 7.0F},
      {'5', 3e38F, 1e30F, static_cast<float>(std::fmod(static_cast<double>(3e38F), static_cast<double>(1e30F)))},
      {'5', inf, 2.0F, nan},
      {'5', 2.0F, inf, 2.0F},
      {'5', nan, 2.0F, nan},
      {'5', 2.0F, nan, nan},
  };
  for (const OperationCase& c : cases) {
    const float result = compute('5', c.first, c.second);
    EXPECT_TRUE(sameBits(result, c.expected))
        << c.first << " mod " << c.second << " gave " << result << ", not " << c.expected;
  }
}

TEST(Operations, TableRunsOneToNineThenZeroWithTheMenuFollowingIt) {
  const std::string keys = "1234567890";
  ASSERT_EQ(OPERATIONS.size(), keys.size());
  const std::string_view box = calculator::OPERATION_CHOICE.box;
  constexpr std::size_t BOX_LINE_SIZE = 25;  // 24 wide, and the line end
  for (std::size_t row = 0; row < OPERATIONS.size(); ++row) {
    const Operation& operation = OPERATIONS[row];
    EXPECT_EQ(operation.key, keys[row]);
    EXPECT_EQ(operation.operandCount, (operation.key >= '6' && operation.key <= '9') ? 1 : 2) << operation.name;
    // The operations box lists the same rows in the same order, below its two heading lines.
    const std::string_view boxLine = box.substr((row + 2) * BOX_LINE_SIZE, BOX_LINE_SIZE);
    EXPECT_EQ(boxLine.substr(0, 5), "|[" + std::string(1, operation.key) + "] ") << boxLine;
    EXPECT_EQ(boxLine.substr(5, operation.menuLabel.size()), operation.menuLabel) << boxLine;
  }
}

TEST(OperationsMenu, AcceptsExactlyTheTableKeysEachAnsweringWithItsRow) {
  // Every byte at both questions that name an operation: a table key gives its row's place, the
  // menu's "h" and "H" a place past the table, and every other byte is refused.
  for (const bool menu : {true, false}) {
    const console::ChoicePrompt& question = menu ? calculator::OPERATION_CHOICE : calculator::HELP_TOPIC_CHOICE;
    for (int byte = 0; byte < 256; ++byte) {
      const char typed = static_cast<char>(byte);
      ScriptedDialogue session(std::string(1, typed));
      const auto answer = console::askChoicePosition(question, session.dialogue);
      const auto row = std::find_if(OPERATIONS.begin(), OPERATIONS.end(),
                                    [typed](const Operation& operation) { return operation.key == typed; });
      if (row != OPERATIONS.end()) {
        EXPECT_EQ(answer, static_cast<std::size_t>(row - OPERATIONS.begin())) << "byte " << byte;
      } else if (menu && (typed == 'h' || typed == 'H')) {
        ASSERT_TRUE(answer.has_value()) << "byte " << byte;
        EXPECT_GE(*answer, OPERATIONS.size()) << "byte " << byte;
      } else {
        EXPECT_EQ(answer, std::nullopt) << "byte " << byte << (menu ? " at the menu" : " at the help");
      }
    }
  }
}

}  // namespace
