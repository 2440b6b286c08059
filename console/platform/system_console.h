#pragma once
// The real console of the machine the program runs on: its input, its output and its screen.
// Constructing it prepares the console, destroying it leaves the console as it was found.

#include <memory>

#include "console/buffered_streams.h"
#include "console/console_device.h"

namespace console {

class SystemConsole {
 public:
  SystemConsole();
  ~SystemConsole();
  SystemConsole(const SystemConsole&) = delete;
  SystemConsole& operator=(const SystemConsole&) = delete;

  BufferedInput& input();
  // Throws OutputFailed when the output can no longer be written (a closed pipe, a full disk).
  BufferedOutput& output();
  ConsoleDevice& device();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace console
