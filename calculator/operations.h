#pragma once
// The ten operations: the menu, the calculation and the help all follow this table key for key.

#include <array>
#include <string_view>

namespace calculator {

struct Operation {
  char key;                                     // what the user types at the operations menu
  std::string_view name;                        // as the calculation names it ("You chose the operation: ...")
  int operandCount;                             // 1 or 2
  float (*compute)(float first, float second);  // one-operand functions ignore the second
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

inline constexpr std::array<Operation, 10> OPERATIONS{{
    {'1', "Addition", 2, add},
    {'2', "Subraction", 2, subtract},
    {'3', "Multiplication", 2, multiply},
    {'4', "Division", 2, divide},
    {'5', "Modulus", 2, modulus},
    {'6', "Absolute Value", 1, absoluteValue},
    {'7', "Square Root", 1, squareRoot},
    {'8', "Ceiling", 1, ceiling},
    {'9', "Floor", 1, floor},
    {'0', "Power", 2, power},
}};

// The row for a key, or nullptr when no operation has that key.
const Operation* findOperation(char key);

}  // namespace calculator
