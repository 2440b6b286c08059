#pragma once
// Numbers as the user types them and as the program writes them.

#include <optional>
#include <ostream>

#include "console/dialogue_input.h"

namespace calculator {

// Skips white space and takes the longest run that forms a decimal number (optional sign, digits,
// optional point and digits, optional exponent), which is converted to double and then rounded to
// single precision. Out of the double range, a number becomes an infinity or a zero of its sign.
// Everything after the number stays in the input ("1e" gives 1 and leaves the "e").
// Gives nothing, having taken only white space and what was tried, when the input does not start
// with a number, the end of the input included.
std::optional<float> readNumber(console::DialogueInput& input);

// The default format of an output stream, fixed to the C locale: general notation with six
// significant digits, trailing zeros dropped ("3.5", "0.333333", "1e+06", "inf", "-nan").
void writeNumber(std::ostream& output, float value);

}  // namespace calculator
