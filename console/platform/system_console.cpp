#include "console/platform/system_console.h"

#include "console/platform.h"

namespace console {

// Laid out so that what every start touches shares pages: the two pointers, the output's fields and
// the start of its buffer at the front; the input's buffer next, untouched until something is read;
// the input's fields at the end, beside the objects allocated after these parts.
struct SystemConsole::Parts {
  std::unique_ptr<PlatformStreams> streams = openPlatformStreams();
  std::unique_ptr<PlatformDevice> device;
  BufferedOutput output{*streams};
  BufferedInput input{*streams};
};

// Not make_unique: that would zero the two stream buffers, touching all their pages at start-up
// (about 0.4 ms and 100 KiB on a 2-core VM); left as they are, only the pages used are touched. The
// device writes through the output, which is made before it.
SystemConsole::SystemConsole() : parts_(new Parts) { parts_->device = openPlatformDevice(parts_->output); }

SystemConsole::~SystemConsole() {
  // The program's last words, then the console as it was found. Write errors no longer matter.
  BufferedOutput& output = parts_->output;
  output.ignoreFailures();
  // Input that ended mid-question (Ctrl-D) leaves the cursor after the question; the shell's
  // prompt belongs on a line of its own.
  const bool midLine = output.endsMidLine();
  if (parts_->device->restoreConsole() && midLine) output.append('\n');
  output.flush();
  // The device writes through the output: it goes first.
  parts_->device.reset();
}

BufferedInput& SystemConsole::input() { return parts_->input; }
BufferedOutput& SystemConsole::output() { return parts_->output; }
ConsoleDevice& SystemConsole::device() { return *parts_->device; }

}  // namespace console
