// For comparison only: the same one-liner through std::cout, statically linked. Any program with
// a standard stream builds the C++ locale at start-up; this row shows what that costs on its own.
#include <iostream>

int main() { std::cout << "Hello, world!\n"; }
