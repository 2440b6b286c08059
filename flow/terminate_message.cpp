// The last words of a program that ends in std::terminate, in place of the C++ library's own.
//
// GCC's library, by default, names the uncaught exception's type, demangled; the demangler is 40 KB
// of code that every start of the static program would map, a quarter of the memory a run with no
// input touches. The program catches whatever it throws (flow/program.h), so terminate means a fault
// in the program itself: one line saying so, with the exception's message where there is one, is
// as much as anybody can use. The link puts this in the library's place (flow/flow.cmake).

#include <cstdio>
#include <cstdlib>
#include <exception>

extern "C" [[noreturn]] void __wrap__ZN9__gnu_cxx27__verbose_terminate_handlerEv() {
  std::fputs("calculator: ended by a fault in the program", stderr);
  if (const std::exception_ptr uncaught = std::current_exception()) {
    try {
      std::rethrow_exception(uncaught);
    } catch (const std::exception& failure) {
      std::fputs(": ", stderr);
      std::fputs(failure.what(), stderr);
    } catch (...) {
    }
  }
  std::fputs("\n", stderr);
  std::abort();
}
