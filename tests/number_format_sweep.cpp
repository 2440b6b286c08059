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
//   number_format_sweep --seeded SEED K/N
//                                the K-th of N equal parts of all the patterns in an order that SEED
//                                shuffles: each part is spread over the whole range, so that 1/10 and
//                                2/10 are two tenths of every exponent, and another seed takes other
//                                patterns (for an emulator, too slow for the whole sweep)
//
//   number_format_sweep --digest-only ...
//                                the same patterns, their texts' digest alone, without printf's to
//                                compare (most of the time under an emulator, which then only has to
//                                write what the build machine's sweep of the same patterns checks)
//
// Prints the differences it finds (the first few of them) and their count; exits 1 if there are any.
// Then a digest of every text written, in the order checked: two machines (a cross build under an
// emulator, and the build machine) wrote the same texts for the same patterns where it is the same.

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
bool againstPrintf = true;
// 64-bit FNV-1a over the written texts, each followed by a NUL.
std::uint64_t digest = 0xcbf29ce484222325ULL;

void addToDigest(std::string_view text) {
  for (const char c : text) digest = (digest ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  digest *= 0x100000001b3ULL;
}

void check(std::uint32_t bits) {
  const float value = bitCast<float>(bits);
  const calculator::NumberText text(value);
  const std::string_view written = text.view();
  ++checked;
  addToDigest(written);
  if (!againstPrintf) return;
  char expected[64];
  const int length = std::snprintf(expected, sizeof expected, "%g", static_cast<double>(value));
  if (written == std::string_view(expected, static_cast<std::size_t>(length))) return;
  if (++differences <= 20) {
    std::printf("0x%08x: written \"%.*s\", printf \"%s\"\n", static_cast<unsigned>(bits),
                static_cast<int>(written.size()), written.data(), expected);
  }
}

// The part-th of parts equal runs of the 2^32 indexes; index i is the pattern i * STRIDE + seed
// (mod 2^32), which takes every pattern once, as STRIDE is odd. Its golden-ratio stride spreads any
// run of indexes evenly over the range. Without a seed, index i is the pattern i.
void checkAll(std::uint64_t part, std::uint64_t parts, bool seeded, std::uint32_t seed) {
  constexpr std::uint64_t PATTERNS = 1ULL << 32;
  constexpr std::uint32_t STRIDE = 0x9e3779b9U;
  const std::uint64_t last = PATTERNS * part / parts;
  for (std::uint64_t index = PATTERNS * (part - 1) / parts; index < last; ++index) {
    const auto i = static_cast<std::uint32_t>(index);
    check(seeded ? i * STRIDE + seed : i);
  }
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

// K/N with 1 <= K <= N, whole: nothing before, between or after the numbers.
bool readPart(const char* text, unsigned long long& part, unsigned long long& parts) {
  int length = 0;
  return std::sscanf(text, "%llu/%llu%n", &part, &parts, &length) == 2 && text[length] == '\0' && part >= 1 &&
         part <= parts;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--digest-only") == 0) {
    againstPrintf = false;
    --argc;
    ++argv;
  }
  const bool all = argc > 1 && std::strcmp(argv[1], "--all") == 0;
  const bool seeded = argc > 1 && std::strcmp(argv[1], "--seeded") == 0;
  unsigned long long part = 1, parts = 1, seed = 0;
  int length = 0;
  bool understood = argc == 1 || (all && argc == 2) || (all && argc == 3 && readPart(argv[2], part, parts));
  if (seeded && argc == 4) {
    understood = std::sscanf(argv[2], "%llu%n", &seed, &length) == 1 && argv[2][length] == '\0' &&
                 seed <= 0xffffffffULL && readPart(argv[3], part, parts);
  }
  if (!understood) {
    std::fprintf(stderr, "usage: number_format_sweep [--digest-only] [--all [K/N] | --seeded SEED K/N]\n");
    return 2;
  }
  if (all || seeded) {
    checkAll(part, parts, seeded, static_cast<std::uint32_t>(seed));
  } else {
    checkEveryExponent();
    checkRoundingBoundaries();
    checkWholeNumbers();
  }
  if (againstPrintf) {
    std::printf("%llu float bit patterns, %llu written differently from printf(\"%%g\")\n",
                static_cast<unsigned long long>(checked), static_cast<unsigned long long>(differences));
  } else {
    std::printf("%llu float bit patterns written\n", static_cast<unsigned long long>(checked));
  }
  std::printf("digest of the texts written: %016llx\n", static_cast<unsigned long long>(digest));
  return differences == 0 ? 0 : 1;
}
