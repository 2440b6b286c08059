// The real console's output: writes that carry no text are harmless. The dialogue makes them
// whenever a piece of a question is empty (an empty name, a question with nothing after the name).
// Run in a child process, since the real console owns standard output; a sanitizer report there
// ends the child and fails the test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "console/platform/system_console.h"

namespace {

TEST(SystemConsoleOutput, TextWithoutStorageIsWrittenWithoutFault) {
  EXPECT_EXIT(
      {
        bool good = false;
        {
          console::SystemConsole system;
          system.output() << std::string_view{} << "" << std::string_view{};
          system.output().flush();
          good = !system.output().failed();
        }
        std::exit(good ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
