#include "calculator/number_io.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <system_error>
#include <version>

namespace calculator {

namespace {

using console::DialogueInput;

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// The double nearest to `text`, digits then "e" and an exponent; nothing when that lies beyond the
// double range. Where the standard library has no from_chars for double (libc++ of LLVM 14, and the
// one macOS ships), the C library's strtod stands in: it rounds exactly too, and with no point in
// the text no locale can change what it reads. strtod reads up to a terminator, so `*last` must be
// writable; out of the range it gives an infinity or a zero itself.
std::optional<double> nearestDouble(char* first, char* last) {
#if defined(__cpp_lib_to_chars)
  double value = 0;
  if (std::from_chars(first, last, value).ec == std::errc::result_out_of_range) return std::nullopt;
  return value;
#else
  *last = '\0';
  return std::strtod(first, nullptr);
#endif
}

// Six significant digits in general notation, as "%g" writes them. Floating-point to_chars is there
// wherever the feature-test macro says so, and in libc++ from LLVM 14 on, which holds the macro back
// only for from_chars. An older libc++ (Emscripten 3.1.6 ships 13) has neither; there the C
// library's snprintf writes the number, which is the format itself.
char* writeGeneral(char* first, char* last, float value) {
#if defined(__cpp_lib_to_chars) || (defined(_LIBCPP_VERSION) && _LIBCPP_VERSION >= 14000)
  return std::to_chars(first, last, value, std::chars_format::general, 6).ptr;
#else
  const int length = std::snprintf(first, static_cast<std::size_t>(last - first), "%g", static_cast<double>(value));
  return first + length;
#endif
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
    const double zero = negative ? -0.0 : 0.0;
    if (count_ == 0) return zero;
    std::size_t length = count_;
    std::int64_t exponent = exponent_;
    if (droppedNonzero_) {
      text_[length++] = '1';
      --exponent;
    }
    if (exponent != 0) {
      text_[length++] = 'e';
      // The last place stays free for the terminator nearestDouble may write.
      length = static_cast<std::size_t>(std::to_chars(&text_[length], text_.data() + text_.size() - 1, exponent).ptr -
                                        text_.data());
    }
    double magnitude = 0;
    if (const std::optional<double> parsed = nearestDouble(text_.data(), text_.data() + length)) {
      magnitude = *parsed;
    } else {
      // Too large or too small for a double: which one is told by where the first digit stands.
      const bool tooLarge = exponent + static_cast<std::int64_t>(count_) > 0;
      magnitude = tooLarge ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -magnitude : magnitude;
  }

 private:
  // The kept digits, then room for a rounding digit and the exponent. Left uninitialised: a number
  // typed writes only the few characters it has.
  std::array<char, KEPT_DIGITS + 32> text_;
  std::size_t count_ = 0;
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
    end = writeGeneral(first, last, value);
  }
  length_ = static_cast<std::size_t>(end - first);
}

}  // namespace calculator
