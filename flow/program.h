#pragma once

#include <cstdio>
#include <exception>
#include <new>

#include "console/buffered_streams.h"
#include "console/dialogue.h"

namespace flow {

// The whole run, from the start-up fill to the closing key wait. Returns when the user has left the
// calculator and pressed a key, or as soon as the input ends where an answer was needed.
void runProgram(console::Dialogue& dialogue);

// The program's exit status: what `program` returns, or 1 when it throws. By the time the status is
// known, everything `program` made has been destroyed, the console first of all, which leaves the
// terminal as it was found; only then is a failure told, in one line on `errors`. An output that
// cannot be written is told to nobody: it is where the dialogue went.
template <typename Program>
int exitStatusOf(Program&& program, std::FILE* errors) noexcept {
  const auto tell = [errors](const char* reason) {
    std::fputs("calculator: ", errors);
    std::fputs(reason, errors);
    std::fputs("\n", errors);
  };
  try {
    return program();
  } catch (const console::OutputFailed&) {
  } catch (const std::bad_alloc&) {
    tell("out of memory");
  } catch (const std::exception& failure) {
    tell(failure.what());
  } catch (...) {
    tell("an unknown failure");
  }
  return 1;
}

}  // namespace flow
