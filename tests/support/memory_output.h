#pragma once
// The program's own output buffer over memory instead of a standard stream: what a test's dialogue
// writes, kept in a string.

#include <cstddef>
#include <string>

#include "console/buffered_streams.h"

namespace testing_support {

// Keeps every byte handed to it; from `failAfter` bytes on it refuses, as a closed pipe does.
class StringSink final : public console::ByteSink {
 public:
  explicit StringSink(std::size_t failAfter = std::string::npos) : failAfter_(failAfter) {}

  bool write(const char* text, std::size_t count) override {
    ++writes;
    if (written.size() + count > failAfter_) {
      written.append(text, failAfter_ - written.size());
      return false;
    }
    written.append(text, count);
    return true;
  }

  std::string written;
  int writes = 0;

 private:
  std::size_t failAfter_;
};

struct MemoryOutput {
  // Everything written so far.
  const std::string& text() {
    buffer.flush();
    return sink.written;
  }

  StringSink sink;
  console::BufferedOutput buffer{sink};
};

}  // namespace testing_support
