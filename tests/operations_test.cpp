// The operation table and its arithmetic, including the modulus cases integer division leaves undefined.

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "calculator/operations.h"
#include "console/choice_prompt.h"

namespace {

using calculator::findOperation;
using calculator::OPERATIONS;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct OperationCase {
  char key;
  float first;
  float second;
  float expected;  // compared bit for bit: the sign of a zero counts
};

// The sign of a not-a-number made by the hardware differs between processors; only its being one counts.
bool sameBits(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

TEST(Operations, ComputeInSinglePrecision) {
  const OperationCase cases[] = {
      {'1', 0.1F, 0.2F, 0.1F + 0.2F},
      {'1', 16777216.0F, 1.0F, 16777216.0F},  // the sum is rounded once, to single precision
      {'2', 5.0F, 7.5F, -2.5F},
      {'3', 1e20F, 1e20F, inf},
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
    const float result = findOperation(c.key)->compute(c.first, c.second);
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
    const float result = findOperation('5')->compute(c.first, c.second);
    EXPECT_TRUE(sameBits(result, c.expected))
        << c.first << " mod " << c.second << " gave " << result << ", not " << c.expected;
  }
}

TEST(Operations, TableRunsOneToNineThenZeroWithTheMenuFollowingIt) {
  const std::string keys = "1234567890";
  ASSERT_EQ(OPERATIONS.size(), keys.size());
  for (std::size_t row = 0; row < OPERATIONS.size(); ++row) {
    const auto& operation = OPERATIONS[row];
    EXPECT_EQ(operation.key, keys[row]);
    EXPECT_EQ(operation.operandCount, (operation.key >= '6' && operation.key <= '9') ? 1 : 2) << operation.name;
    EXPECT_EQ(findOperation(operation.key), &operation);
    // The operations box lists the same keys in the same order, below its two heading lines.
    const std::string_view boxLine = console::OPERATION_CHOICE.box[row + 2];
    EXPECT_EQ(boxLine.substr(0, 4), "|[" + std::string(1, operation.key) + "]") << boxLine;
  }
  EXPECT_EQ(findOperation('h'), nullptr);
}

}  // namespace
