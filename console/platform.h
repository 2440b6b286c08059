#pragma once
// What one platform supplies to the console every platform shares (platform/system_console.cpp): the
// raw bytes of the standard input and output, and the screen. A platform is one file in
// console/platform/ that defines the two functions below, and one line in
// console/platform/platform.cmake that builds it.

#include <memory>

#include "console/buffered_streams.h"
#include "console/console_device.h"

namespace console {

// The standard input and output, unbuffered.
class PlatformStreams : public ByteSource, public ByteSink {};

class PlatformDevice : public ConsoleDevice {
 public:
  // Called once, after the dialogue's last words: leaves the console as it was found (its colours,
  // its modes). Gives true when the output is a screen, where a line the dialogue left open is then
  // ended, so that whatever comes next starts on a line of its own.
  virtual bool restoreConsole() = 0;
};

// Called once at start-up, in this order. The device writes whatever it writes to the screen
// through `output`, the buffered standard output, which outlives it.
std::unique_ptr<PlatformStreams> openPlatformStreams();
std::unique_ptr<PlatformDevice> openPlatformDevice(BufferedOutput& output);

}  // namespace console
