// Typed numbers as the program reads them against the C library's strtod rounded to float, the
// reading they must match bit for bit, over texts at and around every kind of edge:
//
//   number_read_sweep            a few million texts (a few seconds; part of the test suite)
//   number_read_sweep --more K   K times as many floats in each family (K = 100 takes some minutes)
//
// The texts reach readNumber as the dialogue's answers do: many to a stream, apart by white space,
// arriving in pieces that end anywhere in a number, so that the scanning is swept with the rounding.
// Each text is written in one of a few forms ("123e-2", "1.23e0", "1.23", "+001.23E+00"), all of the
// same digits and the same exponent of the last digit. The families:
//
// - Midpoints: the point halfway between a float and the next, in every binade (from zero to the
//   smallest subnormal, up to the largest float and 2^128, where infinity begins), written with 17
//   to 40 significant digits and moved by up to 3 units in the last digit either way, and exactly.
//   A number is rounded to double first, then to float: so also the points halfway from the
//   midpoint to the doubles beside it, exactly, and tipped either way by a digit some 850 places
//   on, beyond the digits the reader keeps.
// - Around the fast path (an exact product or quotient for up to 15 digits and powers up to 10^22):
//   1 to 17 digits with the last digit's exponent from -30 to 30, each a float or a midpoint rounded
//   to that many digits and moved by a unit either way. A midpoint whose exact decimal fits is a tie,
//   which only a correctly rounded reading gives to the even float; a 16-digit one lies nearer to its
//   tie than a double's unit.
// - The range's ends: past the largest float to infinity and beyond the double range, down to zero
//   and below the double range, zeros, and exponents far beyond any range.
//
// Prints the differences it finds (the first few of them) and their count; exits 1 if there are any.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calculator/number_io.h"
#include "console/dialogue_input.h"
#include "support/float_bits.h"
#include "support/memory_output.h"
#include "support/piecewise_input.h"

namespace {

using testing_support::bitCast;

bool sameBits(float a, float b) { return bitCast<std::uint32_t>(a) == bitCast<std::uint32_t>(b); }

// A text with its middle left out past `longest` characters, for the report.
std::string shortened(std::string_view text, std::size_t longest = 100) {
  if (text.size() <= longest) return std::string(text);
  return std::string(text.substr(0, longest / 2)) + "...(" + std::to_string(text.size()) + " characters)..." +
         std::string(text.substr(text.size() - longest / 2));
}

// Texts are gathered into one stream and read back through the dialogue's reader, a batch at a time.
class Sweep {
 public:
  void check(const std::string& text) {
    char* end = nullptr;
    const float expected = static_cast<float>(std::strtod(text.c_str(), &end));
    if (end != text.c_str() + text.size()) {
      std::fprintf(stderr, "the sweep wrote \"%s\", which is not one whole number\n", shortened(text).c_str());
      std::exit(2);
    }
    numbers_.push_back({batch_.size(), text.size(), expected});
    batch_ += text;
    batch_ += SEPARATORS[numbers_.size() % std::size(SEPARATORS)];
    if (batch_.size() >= BATCH_BYTES) readBatch();
  }

  int finish() {
    readBatch();
    std::printf("%llu texts, %llu read differently from (float)strtod\n", static_cast<unsigned long long>(checked_),
                static_cast<unsigned long long>(differences_));
    return differences_ == 0 ? 0 : 1;
  }

 private:
  struct Number {
    std::size_t start;
    std::size_t length;
    float expected;
  };

  static constexpr std::size_t BATCH_BYTES = 1 << 20;
  // Separators as a person or a script types them; the reader must stop at each.
  static constexpr std::string_view SEPARATORS[] = {"\n", " ", "\r\n", "\t", "  \n\n "};
  // What each read of the stream brings, a size per batch: the pieces end anywhere in a number.
  static constexpr std::size_t PIECE_SIZES[] = {4093, 1 << 20, 509, 7};

  void readBatch() {
    testing_support::PiecewiseInput in(batch_, PIECE_SIZES[batches_++ % std::size(PIECE_SIZES)]);
    testing_support::MemoryOutput unusedOutput;
    console::DialogueInput input(in.buffer, unusedOutput.buffer);
    for (const Number& number : numbers_) {
      const std::string_view text(batch_.data() + number.start, number.length);
      const std::optional<float> read = calculator::readNumber(input);
      ++checked_;
      if (!read) {
        report(text, "read nothing", number.expected);
      } else if (!sameBits(*read, number.expected)) {
        char value[64];
        std::snprintf(value, sizeof value, "read %a (%.9g)", static_cast<double>(*read), static_cast<double>(*read));
        report(text, value, number.expected);
      }
      // The whole text is one number: the reader stops at the separator, and the next starts afresh.
      if (!console::isInputSpace(input.peek())) {
        report(text, "left some of it unread", number.expected);
        while (input.peek() != console::DialogueInput::END && !console::isInputSpace(input.peek())) input.get();
      }
    }
    if (input.skipWhitespace() != console::DialogueInput::END) {
      std::printf("the reader did not reach the end of the batch\n");
      ++differences_;
    }
    batch_.clear();
    numbers_.clear();
  }

  void report(std::string_view text, const char* what, float expected) {
    if (++differences_ <= 20) {
      std::printf("\"%s\": %s, strtod %a (%.9g)\n", shortened(text).c_str(), what, static_cast<double>(expected),
                  static_cast<double>(expected));
    }
  }

  std::string batch_;
  std::vector<Number> numbers_;
  std::uint64_t batches_ = 0;
  std::uint64_t checked_ = 0;
  std::uint64_t differences_ = 0;
};

// Pseudo-random, the same every run.
class Random {
 public:
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 32);
  }
  // From `low` up to, not including, `high`.
  std::uint32_t between(std::uint32_t low, std::uint32_t high) { return low + next() % (high - low); }

 private:
  std::uint64_t state_ = 2026;
};

// A decimal number: its digits times ten to the power `exponent`.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// `value` rounded to `count` significant digits; the C library's printf writes a double's exact
// expansion to any length, rounded correctly.
Decimal roundToDigits(double value, int count) {
  char text[256];
  std::snprintf(text, sizeof text, "%.*e", count - 1, value);
  Decimal decimal;
  const char* c = text;
  for (; *c != 'e'; ++c) {
    if (*c != '.') decimal.digits.push_back(*c);
  }
  decimal.exponent = std::atoi(c + 1) - (count - 1);
  return decimal;
}

// `value` exactly, in as few digits as it takes: a double in the float range takes up to 160 of them.
Decimal exactly(double value) {
  constexpr int ENOUGH = 200;
  Decimal decimal = roundToDigits(value, ENOUGH);
  while (decimal.digits.size() > 1 && decimal.digits.back() == '0') {
    decimal.digits.pop_back();
    ++decimal.exponent;
  }
  if (decimal.digits.size() >= ENOUGH - 10) {
    std::fprintf(stderr, "%a may take more than %d digits\n", value, ENOUGH);
    std::exit(2);
  }
  return decimal;
}

// a + b, or a - b where `subtract`, exactly; nothing below zero.
std::optional<Decimal> combined(Decimal a, Decimal b, bool subtract) {
  const int exponent = std::min(a.exponent, b.exponent);
  a.digits.append(static_cast<std::size_t>(a.exponent - exponent), '0');
  b.digits.append(static_cast<std::size_t>(b.exponent - exponent), '0');
  const std::size_t width = std::max(a.digits.size(), b.digits.size()) + 1;
  a.digits.insert(0, width - a.digits.size(), '0');
  b.digits.insert(0, width - b.digits.size(), '0');
  int carry = 0;
  for (std::size_t place = width; place-- > 0;) {
    const int term = b.digits[place] - '0';
    int digit = a.digits[place] - '0' + (subtract ? -term : term) + carry;
    carry = digit < 0 ? -1 : digit / 10;
    digit -= 10 * carry;
    a.digits[place] = static_cast<char>('0' + digit);
  }
  if (carry < 0) return std::nullopt;
  a.digits.erase(0, std::min(a.digits.find_first_not_of('0'), a.digits.size() - 1));
  a.exponent = exponent;
  return a;
}

// The number moved by `units` in its last digit; nothing below zero.
std::optional<Decimal> nudged(const Decimal& decimal, int units) {
  return combined(decimal, {std::to_string(std::abs(units)), decimal.exponent}, units < 0);
}

// The number as someone may type it, in the form numbered `form` (any number; they take turns).
// Every form keeps the digits as they are, so the reader sees the same digits and exponent.
std::string written(const Decimal& decimal, bool negative, unsigned form) {
  const std::string& digits = decimal.digits;
  const auto count = static_cast<int>(digits.size());
  std::string text = negative ? "-" : "";
  switch (form % 4) {
    case 0:  // "12345e-2"
      return text + digits + "e" + std::to_string(decimal.exponent);
    case 1:  // "1.2345e2", and "1.e2" for one digit
      return text + digits[0] + "." + digits.substr(1) + "e" + std::to_string(decimal.exponent + count - 1);
    case 2: {  // "123.45", ".0012345", "12345."; an exponent where the point would need zeros after the digits
      const int whole = count + decimal.exponent;
      if (decimal.exponent > 0) return text + digits + "E+" + std::to_string(decimal.exponent);
      if (whole > 0) return text + digits.substr(0, static_cast<std::size_t>(whole)) + "." + digits.substr(whole);
      return text + (negative ? "." : "0.") + std::string(static_cast<std::size_t>(-whole), '0') + digits;
    }
    default: {  // "+0012.345E+01": leading zeros, the point after two digits, a signed exponent
      char exponent[16];
      std::snprintf(exponent, sizeof exponent, "E%+03d", decimal.exponent + count - std::min(count, 2));
      return (negative ? "-00" : "+00") + digits.substr(0, 2) + "." + digits.substr(std::min(count, 2)) + exponent;
    }
  }
}

// The double halfway between a float (zero or positive) and the next one up. Past the largest float
// the next would be 2^128: from that midpoint on, a number reads as infinity.
double midpointAbove(float value) {
  const double next = value == std::numeric_limits<float>::max()
                          ? std::ldexp(1.0, 128)
                          : static_cast<double>(std::nextafter(value, std::numeric_limits<float>::infinity()));
  return (static_cast<double>(value) + next) / 2;  // exact: 25 significant bits
}

class TextMaker {
 public:
  explicit TextMaker(Sweep& sweep) : sweep_(sweep) {}

  // The number, and the number moved by up to `spread` units either way in its last digit; the sign
  // and the form take turns.
  void checkAround(const Decimal& decimal, int spread) {
    for (int units = -spread; units <= spread; ++units) {
      if (const std::optional<Decimal> moved = nudged(decimal, units)) check(*moved);
    }
  }
  void check(const Decimal& decimal) {
    ++turn_;
    sweep_.check(written(decimal, turn_ % 3 == 1, turn_ / 3));
  }
  void checkText(const std::string& text) {
    sweep_.check(text);
    sweep_.check("-" + text);
  }

 private:
  Sweep& sweep_;
  unsigned turn_ = 0;
};

constexpr int MIDPOINT_DIGITS_FROM = 17;
constexpr int MIDPOINT_DIGITS_TO = 40;
constexpr int MIDPOINT_SPREAD = 3;

// The midpoint above `value` with 17 to 40 digits, and exactly. Then the two points where a double
// rounds to that midpoint or away from it, halfway to the doubles on either side: exactly (a tie,
// that goes to the even double, the midpoint), and with some 850 digits more that tip them up or down
// far beyond the digits the reader keeps (800).
void checkMidpointAbove(TextMaker& maker, float value) {
  const double midpoint = midpointAbove(value);
  for (int count = MIDPOINT_DIGITS_FROM; count <= MIDPOINT_DIGITS_TO; ++count) {
    maker.checkAround(roundToDigits(midpoint, count), MIDPOINT_SPREAD);
  }
  const Decimal tie = exactly(midpoint);
  maker.check(tie);
  constexpr int TAIL = 850;
  const std::string zeros(TAIL, '0');
  const std::string nines(TAIL, '9');
  for (const double neighbour : {0.0, std::numeric_limits<double>::infinity()}) {
    const double halfStep = std::fabs(std::nextafter(midpoint, neighbour) - midpoint) / 2;
    const Decimal doubleTie = *combined(tie, exactly(halfStep), neighbour == 0.0);
    maker.check(doubleTie);
    Decimal above = doubleTie;
    above.digits += zeros + "1";
    above.exponent -= TAIL + 1;
    maker.check(above);
    Decimal below = *nudged(doubleTie, -1);
    below.digits += nines;
    below.exponent -= TAIL;
    maker.check(below);
  }
}

// Every binade of floats, subnormals included: the midpoints above the first and last mantissas
// (many more in the binades at the range's ends) and above some spread between.
void checkMidpoints(TextMaker& maker, Random& random, unsigned more) {
  constexpr std::uint32_t MANTISSAS = 1U << 23;
  for (std::uint32_t exponent = 0; exponent < 255; ++exponent) {
    const std::uint32_t edge = exponent <= 1 || exponent == 254 ? 64 : 4;
    const std::uint32_t high = exponent << 23;
    for (std::uint32_t m = 0; m < edge; ++m) {
      checkMidpointAbove(maker, bitCast<float>(high | m));
      checkMidpointAbove(maker, bitCast<float>(high | (MANTISSAS - 1 - m)));
    }
    for (std::uint32_t n = 0; n < 24 * more; ++n) {
      checkMidpointAbove(maker, bitCast<float>(high | random.between(0, MANTISSAS)));
    }
  }
}

// The bit patterns of the positive floats from about 10^low to about 10^high.
std::pair<std::uint32_t, std::uint32_t> floatsBetweenPowers(int low, int high) {
  const auto patternNear = [](int power) {
    const float nearest = std::strtof(("1e" + std::to_string(power)).c_str(), nullptr);
    return std::min(bitCast<std::uint32_t>(nearest), bitCast<std::uint32_t>(std::numeric_limits<float>::max()) + 1);
  };
  return {std::max(patternNear(low), 1U), patternNear(high)};
}

// Numbers of 1 to 17 digits whose last digit has an exponent from -30 to 30, as far as floats reach:
// the fast path's bounds (15 digits, powers of ten up to 10^22 either way) and both sides of each.
void checkAroundTheFastPath(TextMaker& maker, Random& random, unsigned more) {
  for (int count = 1; count <= 17; ++count) {
    for (int exponent = -30; exponent <= 30; ++exponent) {
      const auto [low, high] = floatsBetweenPowers(count - 1 + exponent, count + exponent);
      if (low >= high) continue;
      const bool atABound = count == 15 || count == 16 || std::abs(exponent) == 22 || std::abs(exponent) == 23;
      for (unsigned n = 0; n < (atABound ? 384 : 48) * more; ++n) {
        const float value = bitCast<float>(random.between(low, high));
        maker.checkAround(roundToDigits(value, count), 1);
        maker.checkAround(roundToDigits(midpointAbove(value), count), 1);
      }
    }
  }
}

// Past the largest float, in steps of 1/16 of its last unit, to infinity and beyond; the double
// range's ends; zeros; and exponents that no range reaches.
void checkRangeEnds(TextMaker& maker) {
  const double largest = std::numeric_limits<float>::max();
  for (int step = 0; step <= 40; ++step) {
    const double value = largest + std::ldexp(static_cast<double>(step), 100);
    for (int count = MIDPOINT_DIGITS_FROM; count <= MIDPOINT_DIGITS_TO; ++count) {
      maker.checkAround(roundToDigits(value, count), MIDPOINT_SPREAD);
    }
    maker.check(exactly(value));
  }
  // Powers of ten, either side of them, and the digits of the point where a float becomes infinite,
  // out to beyond the double range.
  for (int power = 30; power <= 330; ++power) {
    for (const char* digits : {"1", "9.99999999999999999", "1.00000000000000001", "3.4028235677973366"}) {
      maker.checkText(std::string(digits) + "e" + std::to_string(power));
      maker.checkText(std::string(digits) + "e-" + std::to_string(power + 15));
    }
  }
  const char* const texts[] = {
      // Around the largest double, where a double becomes infinite.
      "1.7976931348623157e308", "1.7976931348623158e308", "179769313486231580793728971405301e276",
      "179769313486231580793728971405302e276", "1.797693134862315807937289714053034150799e308",
      // Around the smallest double subnormal and half of it, where a double becomes zero.
      "4.9406564584124654e-324", "2.4703282292062327208828439643411068618252990130716238221279e-324",
      "2.4703282292062327e-324", "2.4703282292062328e-324", "1e-325",
      // Zeros.
      "0", "0.", ".0", "0e0", "000.000", "0e-400", "0e400", "0.0e99999999999999999999",
      // Exponents beyond every range, and many digits that bring them back (or not).
      "1e99999999", "1e100000000", "1e100000001", "1e2147483647", "1e2147483648", "1e9223372036854775808",
      "1e99999999999999999999", "1e-99999999", "1e-100000000", "1e-2147483649", "1e-99999999999999999999",
      "0.00000000000000000000000000000000000000000000000000000000001e59",
      "100000000000000000000000000000000000000000000000000000000000e-59"};
  for (const char* text : texts) maker.checkText(text);
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long more = 1;
  if (argc == 3 && std::strcmp(argv[1], "--more") == 0) {
    char* end = nullptr;
    more = std::strtoul(argv[2], &end, 10);
    if (*end != '\0') more = 0;
  }
  if ((argc != 1 && argc != 3) || more == 0 || more > 100'000) {
    std::fprintf(stderr, "usage: number_read_sweep [--more K]\n");
    return 2;
  }
  Sweep sweep;
  TextMaker maker(sweep);
  Random random;
  checkMidpoints(maker, random, static_cast<unsigned>(more));
  checkAroundTheFastPath(maker, random, static_cast<unsigned>(more));
  checkRangeEnds(maker);
  return sweep.finish();
}
