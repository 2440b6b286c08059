#include "calculator/operations.h"

#include <cmath>
#include <limits>

namespace calculator {

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "results follow IEEE 754: infinities, not-a-numbers and signed zeros");

namespace {

// A not-a-number that arithmetic makes from numbers (0/0, the root of -1, inf - inf) has the sign of
// the processor's default one: negative on x86, positive on ARM. The result is written "nan" on
// every processor, as the manual has it; no typed number is a not-a-number, so no sign of one is
// lost.
float sameOnEveryProcessor(float result) {
  return std::isnan(result) ? std::numeric_limits<float>::quiet_NaN() : result;
}

}  // namespace

float add(float first, float second) { return sameOnEveryProcessor(first + second); }
float subtract(float first, float second) { return sameOnEveryProcessor(first - second); }
float multiply(float first, float second) { return sameOnEveryProcessor(first * second); }
float divide(float first, float second) { return sameOnEveryProcessor(first / second); }

// The remainder of the operands truncated to integers, with the dividend's sign. Computed on the
// truncated values in double, where it is exact: wherever a 32-bit integer remainder is defined
// this is the same number, and it stays defined where the integer division is not: a divisor that
// truncates to zero gives not-a-number, the most negative integer by -1 gives 0, and operands
// beyond the 32-bit range give the remainder of the values as they are.
float modulus(float first, float second) {
  const double dividend = std::trunc(static_cast<double>(first));
  const double divisor = std::trunc(static_cast<double>(second));
  if (divisor == 0) return std::numeric_limits<float>::quiet_NaN();
  const double remainder = std::fmod(dividend, divisor);
  // An infinite or not-a-number operand has no remainder; say so the same way on every processor.
  if (std::isnan(remainder)) return std::numeric_limits<float>::quiet_NaN();
  // An integer remainder has no sign of zero: -4 mod 2 is written 0.
  if (remainder == 0) return 0.0F;
  return static_cast<float>(remainder);
}

float absoluteValue(float value, float /*unused*/) { return std::fabs(value); }
float squareRoot(float value, float /*unused*/) {
  return sameOnEveryProcessor(static_cast<float>(std::sqrt(static_cast<double>(value))));
}
float ceiling(float value, float /*unused*/) { return static_cast<float>(std::ceil(static_cast<double>(value))); }
float floor(float value, float /*unused*/) { return static_cast<float>(std::floor(static_cast<double>(value))); }
float power(float base, float exponent) {
  return sameOnEveryProcessor(static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent))));
}

}  // namespace calculator
