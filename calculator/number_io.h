#pragma once
// Numbers as the user types them and as the program writes them.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "console/dialogue_input.h"

namespace calculator {

// Skips white space and takes the longest run that forms a decimal number (optional sign, digits,
// optional point and digits, optional exponent), which is converted to double and then rounded to
// single precision. Out of the double range, a number becomes an infinity or a zero of its sign.
// Everything after the number stays in the input ("1e" gives 1 and leaves the "e").
// Gives nothing, having taken only white space and what was tried, when the input does not start
// with a number, the end of the input included.
std::optional<float> readNumber(console::DialogueInput& input);

// A number as the program writes it: the default format of an output stream fixed to the C
// locale, that is printf's "%g": general notation with six significant digits, trailing zeros
// dropped ("3.5", "0.333333", "1e+06", "inf", "-nan").
class NumberText {
 public:
  explicit NumberText(float value);
  [[nodiscard]] std::string_view view() const { return {chars_.data(), length_}; }

 private:
  std::array<char, 24> chars_;  // the longest is 12, as in "-1.17549e-38"
  std::size_t length_;
};

}  // namespace calculator
