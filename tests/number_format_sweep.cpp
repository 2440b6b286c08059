// The written form of a number against the C library's printf("%g"), the format it must match byte
// for byte, over float bit patterns:
//
//   number_format_sweep          a spread of a few million: every exponent with mantissas spread
//                                over its range and at both ends, the floats nearest to each
//                                rounding boundary of six significant digits, every whole number
//                                up to 2^20 (a few seconds; part of the test suite)
//   number_format_sweep --all    all 2^32 patterns (about ten minutes on one core)
//   number_format_sweep --all K/N   the K-th of N equal parts of them (K from 1), to spread the
//                                   whole sweep over several cores
//
// Prints the differences it finds (the first few of them) and their count; exits 1 if there are any.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "calculator/number_io.h"
#include "support/float_bits.h"

namespace {

using testing_support::bitCast;

std::uint64_t checked = 0;
std::uint64_t differences = 0;

void check(std::uint32_t bits) {
  const float value = bitCast<float>(bits);
  char expected[64];
  const int length = std::snprintf(expected, sizeof expected, "%g", static_cast<double>(value));
  const calculator::NumberText text(value);
  const std::string_view written = text.view();
  ++checked;
  if (written == std::string_view(expected, static_cast<std::size_t>(length))) return;
  if (++differences <= 20) {
    std::printf("0x%08x: written \"%.*s\", printf \"%s\"\n", static_cast<unsigned>(bits),
                static_cast<int>(written.size()), written.data(), expected);
  }
}

void checkAll(std::uint64_t part, std::uint64_t parts) {
  constexpr std::uint64_t PATTERNS = 1ULL << 32;
  const std::uint64_t last = PATTERNS * part / parts;
  for (std::uint64_t bits = PATTERNS * (part - 1) / parts; bits < last; ++bits) check(static_cast<std::uint32_t>(bits));
}

// Every biased exponent of both signs: the first and last mantissas, and 4096 spread between them.
void checkEveryExponent() {
  constexpr std::uint32_t MANTISSAS = 1U << 23;
  constexpr std::uint32_t SPREAD = 4096;
  constexpr std::uint32_t EDGE = 64;
  for (std::uint32_t sign = 0; sign < 2; ++sign) {
    for (std::uint32_t exponent = 0; exponent < 256; ++exponent) {
      const std::uint32_t high = sign << 31 | exponent << 23;
      for (std::uint32_t m = 0; m < EDGE; ++m) {
        check(high | m);
        check(high | (MANTISSAS - 1 - m));
      }
      for (std::uint32_t k = 0; k < SPREAD; ++k) {
        const std::uint32_t step = MANTISSAS / SPREAD;
        check(high | (k * step + (k * 2654435761U) % step));
      }
    }
  }
}

// The floats nearest to the points where six significant digits round one way or the other,
// (k + 0.5) × 10^e for six-digit k, across the whole float range: a few fixed k (the carry into a
// seventh digit among them, which also moves the notation) and pseudo-random ones.
void checkRoundingBoundaries() {
  constexpr std::uint32_t FIXED_PREFIXES[] = {100000, 999999, 999994, 123456};
  std::uint32_t state = 2026;
  for (int exponent = -51; exponent <= 33; ++exponent) {
    for (int n = 0; n < 4000; ++n) {
      std::uint32_t k = 0;
      if (n < static_cast<int>(std::size(FIXED_PREFIXES))) {
        k = FIXED_PREFIXES[n];
      } else {
        state = state * 1103515245U + 12345U;
        k = 100000 + (state >> 8) % 900000;
      }
      char text[32];
      std::snprintf(text, sizeof text, "%u5e%d", static_cast<unsigned>(k), exponent - 1);
      const float nearest = std::strtof(text, nullptr);
      const auto bits = bitCast<std::uint32_t>(nearest);
      for (std::uint32_t offset = 0; offset < 5; ++offset) {
        check(bits + offset - 2);
        check((bits + offset - 2) | 0x8000'0000U);
      }
    }
  }
}

// Whole numbers, where the writer has a path of its own, to well beyond where "%g" leaves them.
void checkWholeNumbers() {
  for (std::uint32_t n = 0; n <= 1U << 20; ++n) {
    check(bitCast<std::uint32_t>(static_cast<float>(n)));
    check(bitCast<std::uint32_t>(-static_cast<float>(n)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool all = argc > 1 && std::strcmp(argv[1], "--all") == 0;
  unsigned long long part = 1, parts = 1;
  const bool partGiven = argc > 2 && std::sscanf(argv[2], "%llu/%llu", &part, &parts) == 2;
  if ((argc > 1 && !all) || argc > 3 || (argc == 3 && (!partGiven || part < 1 || part > parts))) {
    std::fprintf(stderr, "usage: number_format_sweep [--all [K/N]]\n");
    return 2;
  }
  if (all) {
    checkAll(part, parts);
  } else {
    checkEveryExponent();
    checkRoundingBoundaries();
    checkWholeNumbers();
  }
  std::printf("%llu float bit patterns, %llu written differently from printf(\"%%g\")\n",
              static_cast<unsigned long long>(checked), static_cast<unsigned long long>(differences));
  return differences == 0 ? 0 : 1;
}
