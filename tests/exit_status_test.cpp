// Every way out of the program ends on an exit status, with the console left as it was found before
// a failure is told.

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "console/buffered_streams.h"
#include "flow/program.h"

namespace {

// Stands for the console: leaving the scope restores it, which is written where the failure is told,
// so the order of the two shows in one text.
class RestoredOnLeaving {
 public:
  explicit RestoredOnLeaving(std::FILE* log) : log_(log) {}
  ~RestoredOnLeaving() { std::fputs("[console restored]\n", log_); }
  RestoredOnLeaving(const RestoredOnLeaving&) = delete;
  RestoredOnLeaving& operator=(const RestoredOnLeaving&) = delete;

 private:
  std::FILE* log_;
};

std::string contentsOf(std::FILE* file) {
  std::string text;
  std::rewind(file);
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
  return text;
}

TEST(ExitStatus, AFailureIsToldInOneLineOnceTheConsoleIsRestored) {
  struct Case {
    const char* what;
    void (*failure)();
    int status;
    const char* told;
  };
  const Case cases[] = {
      {"the normal end", [] {}, 0, ""},
      {"an output that cannot be written", [] { throw console::OutputFailed(); }, 1, ""},
      {"an allocation failure", [] { throw std::bad_alloc(); }, 1, "calculator: out of memory\n"},
      {"a standard exception", [] { throw std::length_error("a name too long"); }, 1, "calculator: a name too long\n"},
      {"anything else", [] { throw 42; }, 1, "calculator: an unknown failure\n"},
  };
  for (const Case& c : cases) {
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    const int status = flow::exitStatusOf(
        [&] {
          const RestoredOnLeaving console(log);
          c.failure();
          return 0;
        },
        log);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(contentsOf(log), std::string("[console restored]\n") + c.told) << c.what;
    std::fclose(log);
  }
}

}  // namespace
