#pragma once
// The operations: one row each carries all that the operations menu, the calculation and the
// definitions help know of it, so that adding an operation is adding a row.
//
// The program's texts keep their old misspellings on purpose ("subraction", "sqaure", "Subraction"
// and "enterd" here, "Make you screen" at the start): scripts that read the output match on them.

#include <array>
#include <string_view>

namespace calculator {

struct Operation {
  char key;                                     // what the user types at the operations menu
  std::string_view menuLabel;                   // the operations box's row: "[key] " and this
  std::string_view name;                        // "You chose the operation: ...", and the definition's heading
  int operandCount;                             // 1 or 2
  float (*compute)(float first, float second);  // one-operand functions ignore the second
  std::string_view definition;                  // the help's lines under the heading, each with its line end
};

float add(float first, float second);
float subtract(float first, float second);
float multiply(float first, float second);
float divide(float first, float second);
float modulus(float first, float second);
float absoluteValue(float value, float unused);
float squareRoot(float value, float unused);
float ceiling(float value, float unused);
float floor(float value, float unused);
float power(float base, float exponent);

// Trailing spaces in the definitions are part of the text.
inline constexpr auto OPERATIONS = std::to_array<Operation>({
    {'1', "for addition", "Addition", 2, add,
     "The arithmetic operation of summing; calculating the sum of two or more numbers\n"},
    {'2', "for subraction", "Subraction", 2, subtract,
     "The operation or process of finding the difference between two numbers or quantities\n"},
    {'3', "for multiplication", "Multiplication", 2, multiply,
     "A mathematical operation, symbolized by a x b, a * b, or ab, and signifying, when a and b are positive "
     "integers, that a is to be added to itself as many times as there are units in b\n"
     "The addition of a number to itself as often as is indicated by another number, as in 2x3 or 5x10. \n"},
    {'4', "for division", "Division", 2, divide,
     "The operation inverse to multiplication\n"
     "The finding of a quantity, the quotient, that when multiplied by a given quantity, the divisor, gives "
     "another given quantity, the dividend\n"
     "The process of ascertaining how many times one number or quantity is contained in another. \n"},
    {'5', "for modulus", "Modulus", 2, modulus, "Displays the remainder of 2 digits using long division \n"},
    {'6', "for absolute value", "Absolute Value", 1, absoluteValue,
     "Tells you how far away from 0 your number is that you entered \n"},
    {'7', "for sqaure root", "Square Root", 1, squareRoot, "A quantity of which a given quantity is the square \n"},
    {'8', "for ceiling", "Ceiling", 1, ceiling,
     "Tells you smallest integral value not less than the number you enterd.\n"},
    {'9', "for floor", "Floor", 1, floor,
     "Tells you the largest integral value that is not greater than the number you enterd\n"},
    {'0', "for power", "Power", 2, power,
     "Shows you the product obtained by multiplying the first number you enter by itself, indicated by the "
     "second number:  \n"},
});

}  // namespace calculator
