#include "calculator/number_io.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace calculator {

namespace {

using console::DialogueInput;

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Powers of ten as doubles, for reading and writing numbers: exact up to 10^22, the others within a
// few units in the last place. Floats lie between 1.4e-45 and 3.4e38: their decimal exponents, and
// the powers that scale them to six digits, lie within this range.
constexpr int SMALLEST_POWER = -46;
constexpr int LARGEST_POWER = 50;

constexpr std::array<double, LARGEST_POWER - SMALLEST_POWER + 1> POWERS_OF_TEN = [] {
  std::array<double, LARGEST_POWER - SMALLEST_POWER + 1> powers{};
  double power = 1;
  for (int exponent = 0; exponent <= LARGEST_POWER; ++exponent, power *= 10) powers[exponent - SMALLEST_POWER] = power;
  for (int exponent = -1; exponent >= SMALLEST_POWER; --exponent) {
    powers[exponent - SMALLEST_POWER] = 1 / powers[-exponent - SMALLEST_POWER];
  }
  return powers;
}();

double powerOfTen(int exponent) { return POWERS_OF_TEN[static_cast<std::size_t>(exponent - SMALLEST_POWER)]; }

// ---------------------------------------------------------------------------------------------
// Six significant digits in general notation, as printf's "%g" writes them: the value's exact binary
// expansion rounded to six digits, ties to even.
//
// The standard library's to_chars with a precision brings some 110 KB of tables (Ryu's), which every
// start of a static program maps; the six digits of a float need far less. The value is scaled by a
// power of ten into [100000, 1000000) in double precision: the power is exact up to 10^22 and within
// 1.75 units in its last place up to 10^50, so the scaled value errs by less than 3e-10. That decides
// every float's rounding as its exact value does. A float exactly on a tie (999999.5, 1000015) is
// scaled by a power of at most 10^22 (the tie's odd 2k + 1, below 2e6, holds no 5^23, nor does the
// float's 24-bit mantissa), one rounding that gives the tie itself; every other float lies at least
// 5.8e-10 from a tie (the nearest, of all 2^32, is 3.5558350000000058e28). tests/number_format_sweep.cpp
// holds the whole writer to printf over every float.

constexpr int SIGNIFICANT_DIGITS = 6;

// The magnitude scaled by 10^(5 - exponent10) into [100000, 1000000). Powers from the positive
// side, exact up to 10^22, so that most results are rounded once.
double scaleToSixDigits(double magnitude, int exponent10) {
  const int shift = SIGNIFICANT_DIGITS - 1 - exponent10;
  return shift >= 0 ? magnitude * powerOfTen(shift) : magnitude / powerOfTen(-shift);
}

// Writes `digits` (six of them) with the decimal exponent `exponent10` of the first, as "%g" does:
// trailing zeros dropped, exponent notation below 10^-4 and from 10^6 on.
char* writeSixDigits(char* out, std::uint32_t digits, int exponent10) {
  char text[SIGNIFICANT_DIGITS];
  for (int place = SIGNIFICANT_DIGITS - 1; place >= 0; --place, digits /= 10)
    text[place] = static_cast<char>('0' + digits % 10);
  int kept = SIGNIFICANT_DIGITS;
  while (kept > 1 && text[kept - 1] == '0') --kept;
  const auto writeDigits = [&](int from, int to) {
    for (int place = from; place < to; ++place) *out++ = place < kept ? text[place] : '0';
  };
  if (exponent10 < -4 || exponent10 >= SIGNIFICANT_DIGITS) {
    *out++ = text[0];
    if (kept > 1) {
      *out++ = '.';
      writeDigits(1, kept);
    }
    *out++ = 'e';
    *out++ = exponent10 < 0 ? '-' : '+';
    const int magnitude = exponent10 < 0 ? -exponent10 : exponent10;
    if (magnitude < 10) *out++ = '0';
    return std::to_chars(out, out + 3, magnitude).ptr;
  }
  if (exponent10 < 0) {
    *out++ = '0';
    *out++ = '.';
    for (int zero = exponent10; zero < -1; ++zero) *out++ = '0';
    writeDigits(0, kept);
    return out;
  }
  writeDigits(0, exponent10 + 1);
  if (kept > exponent10 + 1) {
    *out++ = '.';
    writeDigits(exponent10 + 1, kept);
  }
  return out;
}

// A finite value that is not a whole number below a million, in general notation.
char* writeGeneral(char* out, float value) {
  const double magnitude = std::fabs(static_cast<double>(value));
  // The decimal exponent: from the binary one (78913 / 2^18 is just below log10(2)), which gives it
  // or one less.
  int exponent10 = (std::ilogb(magnitude) * 78913) >> 18;
  if (magnitude >= powerOfTen(exponent10 + 1)) ++exponent10;
  const double scaled = scaleToSixDigits(magnitude, exponent10);
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;  // exact: scaled lies below 2^20
  auto digits = static_cast<std::uint32_t>(whole);
  if (fraction > 0.5 || (fraction == 0.5 && digits % 2 == 1)) ++digits;  // a tie goes to the even digit
  if (digits == 1'000'000) {                                             // rounded up to the next power of ten
    digits = 100'000;
    ++exponent10;
  }
  if (std::signbit(value)) *out++ = '-';
  return writeSixDigits(out, digits, exponent10);
}

// Infinities and NaNs as the C library's printf spells them, with every standard library: libc++'s
// to_chars writes the NaN of 0/0 and of the root of -1 as "-nan(ind)".
std::string_view nonFiniteText(float value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  return value < 0 ? "-inf" : "inf";
}

// Enough significant digits to round any decimal number to double correctly: the rest can only
// tip the rounding, and one nonzero digit in their place does that just as well.
constexpr std::size_t KEPT_DIGITS = 800;
// Up to this many digits are a double exactly (10^15 < 2^53), and so are the powers of ten up to
// LARGEST_EXACT_POWER.
constexpr std::size_t EXACT_DIGITS = 15;
constexpr int LARGEST_EXACT_POWER = 22;
// Beyond this the value is far outside the double range either way; clamping keeps the exponent
// arithmetic free of overflow however many digits the user types.
constexpr std::int64_t EXPONENT_LIMIT = 100'000'000;

std::int64_t clampExponent(std::int64_t value) {
  return value > EXPONENT_LIMIT ? EXPONENT_LIMIT : (value < -EXPONENT_LIMIT ? -EXPONENT_LIMIT : value);
}

// A decimal number as it is scanned: value = digits × 10^exponent, with the digits bounded. The
// digits are kept as the text they are converted from.
class DecimalNumber {
 public:
  void addDigit(char digit, bool afterPoint) {
    if (count_ == 0 && digit == '0') {
      // Leading zeros carry no digits, only position.
      if (afterPoint) exponent_ = clampExponent(exponent_ - 1);
      return;
    }
    if (count_ < KEPT_DIGITS) {
      if (count_ < EXACT_DIGITS) leadingDigits_ = leadingDigits_ * 10 + static_cast<unsigned>(digit - '0');
      text_[count_++] = digit;
      if (afterPoint) exponent_ = clampExponent(exponent_ - 1);
    } else {
      if (digit != '0') droppedNonzero_ = true;
      if (!afterPoint) exponent_ = clampExponent(exponent_ + 1);
    }
  }

  void addExponent(std::int64_t writtenExponent) { exponent_ = clampExponent(exponent_ + writtenExponent); }

  // Ends the scan: the number's value, rounded to double.
  [[nodiscard]] double finish(bool negative) {
    const double magnitude = count_ == 0 ? 0.0 : nearestDouble();
    return negative ? -magnitude : magnitude;
  }

 private:
  double nearestDouble() {
    // Most numbers typed have few digits and a small exponent: the digits are then a double
    // exactly, and so is the power of ten, and one product or quotient rounds the value once,
    // correctly.
    if (count_ <= EXACT_DIGITS && std::abs(exponent_) <= LARGEST_EXACT_POWER) {
      const auto digits = static_cast<double>(leadingDigits_);
      const double power = powerOfTen(static_cast<int>(std::abs(exponent_)));
      return exponent_ >= 0 ? digits * power : digits / power;
    }
    // The rest the C library's strtod rounds, exactly too; with no point in the text no locale can
    // change what it reads. Out of the double range it gives an infinity or a zero.
    std::size_t length = count_;
    std::int64_t exponent = exponent_;
    if (droppedNonzero_) {
      text_[length++] = '1';
      --exponent;
    }
    text_[length++] = 'e';
    // The last place stays free for the terminator.
    char* const end = std::to_chars(&text_[length], text_.data() + text_.size() - 1, exponent).ptr;
    *end = '\0';
    return std::strtod(text_.data(), nullptr);
  }

  // The kept digits, then room for a rounding digit and the exponent. Left uninitialised: a number
  // typed writes only the few characters it has.
  std::array<char, KEPT_DIGITS + 32> text_;
  std::size_t count_ = 0;
  // The first EXACT_DIGITS of them as a number.
  std::uint64_t leadingDigits_ = 0;
  std::int64_t exponent_ = 0;
  bool droppedNonzero_ = false;
};

// The exponent part, "e" with an optional sign and at least one digit; nothing is taken unless all
// of it is there.
bool readExponent(DialogueInput& input, DecimalNumber& number) {
  const int marker = input.peek();
  if (marker != 'e' && marker != 'E') return false;
  input.get();
  int sign = input.peek();
  if (sign == '+' || sign == '-') input.get();
  if (!isDigit(input.peek())) {
    if (sign == '+' || sign == '-') input.unget(static_cast<char>(sign));
    input.unget(static_cast<char>(marker));
    return false;
  }
  std::int64_t exponent = 0;
  while (isDigit(input.peek())) {
    exponent = clampExponent(exponent * 10 + (input.get() - '0'));
  }
  number.addExponent(sign == '-' ? -exponent : exponent);
  return true;
}

}  // namespace

std::optional<float> readNumber(DialogueInput& input) {
  input.skipWhitespace();
  bool negative = false;
  if (input.peek() == '+' || input.peek() == '-') negative = input.get() == '-';

  DecimalNumber number;
  bool sawDigit = false;
  while (isDigit(input.peek())) {
    number.addDigit(static_cast<char>(input.get()), false);
    sawDigit = true;
  }
  if (input.peek() == '.') {
    input.get();
    while (isDigit(input.peek())) {
      number.addDigit(static_cast<char>(input.get()), true);
      sawDigit = true;
    }
  }
  if (!sawDigit) return std::nullopt;
  readExponent(input, number);
  // Double first, then single: the number is rounded twice, as a double read narrowed to float is.
  return static_cast<float>(number.finish(negative));
}

NumberText::NumberText(float value) : chars_(), length_(0) {
  char* const first = chars_.data();
  char* const last = first + chars_.size();
  char* end = nullptr;
  if (!std::isfinite(value)) {
    const std::string_view text = nonFiniteText(value);
    length_ = text.copy(first, chars_.size());
    return;
  }
  // Whole numbers below a million are most of what people type and get back, and "%g" writes them
  // as plain integers ("-0" included): written so, they skip the general formatting. The sweep in
  // tests/number_format_sweep.cpp holds both paths to printf over every float.
  if (std::fabs(value) < 1'000'000.0F && static_cast<float>(static_cast<std::int32_t>(value)) == value) {
    const auto whole = static_cast<std::int32_t>(value);
    char* digits = first;
    if (std::signbit(value)) *digits++ = '-';
    end = std::to_chars(digits, last, static_cast<std::uint32_t>(whole < 0 ? -whole : whole)).ptr;
  } else {
    end = writeGeneral(first, value);
  }
  length_ = static_cast<std::size_t>(end - first);
}

}  // namespace calculator
