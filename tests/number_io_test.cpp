// Numbers as typed and as written: the reader's longest-run rule and rounding, the writer's format.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "calculator/number_io.h"
#include "support/memory_output.h"
#include "support/piecewise_input.h"

namespace {

using calculator::NumberText;
using calculator::readNumber;

struct ReadCase {
  std::string typed;
  float expected;  // compared bit for bit, so signed zeros and infinities count
  std::string leftInInput;
};

// Reads one number from `typed`, which arrives whole or, with a piece size, in pieces of that size.
std::string readAndRest(const std::string& typed, std::optional<float>& value, std::size_t pieceSize = 0) {
  testing_support::PiecewiseInput in(typed, pieceSize);
  testing_support::MemoryOutput unusedOutput;
  console::DialogueInput input(in.buffer, unusedOutput.buffer);
  value = readNumber(input);
  std::string rest;
  for (int c = input.get(); c != console::DialogueInput::END; c = input.get()) rest.push_back(static_cast<char>(c));
  return rest;
}

bool sameBits(float a, float b) {
  return std::signbit(a) == std::signbit(b) && (a == b || (std::isnan(a) && std::isnan(b)));
}

TEST(ReadNumber, TakesTheLongestDecimalRunAndLeavesTheRest) {
  const float inf = std::numeric_limits<float>::infinity();
  const ReadCase cases[] = {
      {"7\n", 7.0F, "\n"},
      {"  \n\t 7 2\n", 7.0F, " 2\n"},
      {"-3.25x", -3.25F, "x"},
      {"+4", 4.0F, ""},
      {".5\n", 0.5F, "\n"},
      {"5.\n", 5.0F, "\n"},
      {"-0\n", -0.0F, "\n"},
      {"1e3\n", 1000.0F, "\n"},
      {"1E-2 ", 0.01F, " "},
      {"2.5e+1", 25.0F, ""},
      {"1e\n", 1.0F, "e\n"},
      {"1e+\n", 1.0F, "e+\n"},
      {"1e-x", 1.0F, "e-x"},
      {"3..4", 3.0F, ".4"},
      {"1.2.3", 1.2F, ".3"},
      {"12abc", 12.0F, "abc"},
      {"0x1A", 0.0F, "x1A"},
      {"16777217\n", 16777216.0F, "\n"},  // held in single precision: 2^24 + 1 is 2^24
      {"8388608.5", 8388608.0F, ""},      // ties between two floats, reached exactly, round to even
      {"8388609.5", 8388610.0F, ""},
      {"4194304.25", 4194304.0F, ""},
      {"83886085e-1", 8388608.0F, ""},
      {"3.4028235e38", std::numeric_limits<float>::max(), ""},
      {"1e39", inf, ""},  // beyond single precision
      {"-1e39", -inf, ""},
      {"1e400", inf, ""},  // beyond double precision too
      {"-1e400", -inf, ""},
      {"1e-50", 0.0F, ""},      // below the smallest single-precision subnormal
      {"-1e-400", -0.0F, ""},   // below the smallest double subnormal
      {"1e-45", 1.4e-45F, ""},  // the smallest subnormal
      {"000000000000000000000000000001.5", 1.5F, ""},
      {"0.000000000000000000000000000001e30", 1.0F, ""},
      {"1e99999999999999999999999999", inf, ""},
      {"1e-99999999999999999999999999", 0.0F, ""},
  };
  // Whole, and in pieces that end anywhere in a number: a look ahead ("1e-x") and its retreat
  // then cross the end of the reader's buffer.
  const std::size_t pieceSizes[] = {0, 1, 2, 3, 5};
  for (const std::size_t pieceSize : pieceSizes) {
    for (const ReadCase& c : cases) {
      std::optional<float> value;
      const std::string rest = readAndRest(c.typed, value, pieceSize);
      ASSERT_TRUE(value.has_value()) << c.typed << " in pieces of " << pieceSize;
      EXPECT_TRUE(sameBits(*value, c.expected)) << c.typed << " in pieces of " << pieceSize << " read as " << *value;
      EXPECT_EQ(rest, c.leftInInput) << c.typed << " in pieces of " << pieceSize;
    }
  }
}

TEST(ReadNumber, NumbersAQuickProductOfTwoDoublesWouldMisreadAreReadAsStrtodReadsThem) {
  // A tie between two floats with a power of ten below 1 (whose reciprocal is no double), 16 digits
  // (more than a double holds), and 10^23 (the first power of ten that is no double).
  const std::pair<std::string, float> cases[] = {
      {"58411.783203125", 58411.78125F},
      {"9.007199764251709", 9.00720024F},
      {"100002005395233e23", 1.00002009e37F},
  };
  for (const auto& [typed, expected] : cases) {
    std::optional<float> value;
    EXPECT_EQ(readAndRest(typed, value), "");
    ASSERT_TRUE(value.has_value()) << typed;
    EXPECT_TRUE(sameBits(*value, expected)) << typed << " read as " << *value;
  }
}

TEST(ReadNumber, RoundsThroughDoubleFirst) {
  // 1 + 2^-24 + 2^-60 rounds straight to float as 1 + 2^-23, but to double as 1 + 2^-24, a tie that
  // then rounds to even: 1.
  std::optional<float> value;
  readAndRest("1.0000000596046448753657579215", value);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, 1.0F);
}

TEST(ReadNumber, ThousandsOfDigitsRoundCorrectly) {
  // 1 + 2^-24 + 2^-53 is a tie in double that rounds to 1 + 2^-24, itself a tie in float that rounds
  // to 1. A nonzero digit thousands of places later breaks the first tie upward, and so the second.
  const std::string doubleTie = "1.00000005960464488641292746251565404236316680908203125";
  std::optional<float> value;
  readAndRest(doubleTie, value);
  EXPECT_EQ(*value, 1.0F);
  readAndRest(doubleTie + std::string(5000, '0') + "1", value);
  EXPECT_EQ(*value, 1.00000012F);
  readAndRest(doubleTie + std::string(5000, '0') + "\n", value);
  EXPECT_EQ(*value, 1.0F);

  readAndRest(std::string(5000, '9') + "\n", value);
  EXPECT_EQ(*value, std::numeric_limits<float>::infinity());
  readAndRest("0." + std::string(5000, '0') + "1\n", value);
  EXPECT_EQ(*value, 0.0F);
  readAndRest(std::string(5000, '0') + "1" + std::string(30, '0') + "e-30\n", value);
  EXPECT_EQ(*value, 1.0F);
}

TEST(ReadNumber, MillionsOfDigitsInPiecesRoundCorrectly) {
  // As a script may pipe them: far more digits than are kept, arriving over many buffer refills.
  const std::string ones(3'000'000, '1');
  std::optional<float> value;
  EXPECT_EQ(readAndRest("0." + std::string(2'000'000, '0') + ones + "e2000001x", value, 4093), "x");
  EXPECT_EQ(*value, 1.11111111F);
  EXPECT_EQ(readAndRest(ones + "e-2999999\n", value, 65536), "\n");
  EXPECT_EQ(*value, 1.11111111F);
  EXPECT_EQ(readAndRest("-" + ones + "\n", value, 4096), "\n");
  EXPECT_EQ(*value, -std::numeric_limits<float>::infinity());
}

TEST(ReadNumber, TextThatIsNotANumberGivesNothing) {
  using namespace std::string_literals;
  for (const std::string& typed : {"x"s, "-"s, "+"s, "."s, "-."s, "+.e5"s, "e5"s, "abc"s, "nan"s, "inf"s, "\0"s}) {
    std::optional<float> value;
    readAndRest(typed, value);
    EXPECT_FALSE(value.has_value()) << typed;
  }
}

TEST(ReadNumber, EndOfInputGivesNothing) {
  for (const std::string typed : {"", "   \n\n\t", "-"}) {
    std::optional<float> value = 1.0F;
    readAndRest(typed, value);
    EXPECT_FALSE(value.has_value()) << typed;
  }
}

TEST(WriteNumber, GeneralNotationWithSixSignificantDigits) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<float, const char*> cases[] = {
      {3.5F, "3.5"},
      {10.0F, "10"},
      {1.0F / 3.0F, "0.333333"},
      {2.0F / 3.0F, "0.666667"},
      {1024.0F, "1024"},
      {1.41421356F, "1.41421"},
      {999999.0F, "999999"},
      {999999.5F, "1e+06"},           // six digits round up to a seventh: exponent notation
      {1000015.0F, "1.00002e+06"},    // exactly on a tie between six digits: to the even one, up
      {1000025.0F, "1.00002e+06"},    // and down
      {3.555835e28F, "3.55584e+28"},  // of all floats not on a tie, the two nearest to one: above it
      {1.719005e-37F, "1.719e-37"},   // and below it
      {1000000.0F, "1e+06"},
      {123456789.0F, "1.23457e+08"},
      {0.0001F, "0.0001"},
      {0.00001F, "1e-05"},
      {0.000123456F, "0.000123456"},
      {1e-40F, "9.99995e-41"},  // a subnormal, written as the value it holds
      {16777216.0F, "1.67772e+07"},
      {0.0F, "0"},
      {-0.0F, "-0"},
      {-1.0F, "-1"},
      {std::numeric_limits<float>::max(), "3.40282e+38"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
      {-std::numeric_limits<float>::quiet_NaN(), "-nan"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(NumberText(value).view(), expected);
  }
}

TEST(WriteNumber, AgreesWithTheCLibrarysGeneralFormat) {
  // Walk the exponent range with a few mantissas and compare with printf's %g in the C locale.
  for (int exponent = -45; exponent <= 38; ++exponent) {
    for (const char* mantissa : {"1", "9.999995", "1.234565", "5.5", "9.9999949"}) {
      const float value = std::strtof((std::string(mantissa) + "e" + std::to_string(exponent)).c_str(), nullptr);
      char expected[64];
      std::snprintf(expected, sizeof expected, "%g", static_cast<double>(value));
      EXPECT_EQ(NumberText(value).view(), expected) << mantissa << "e" << exponent;
    }
  }
}

}  // namespace
