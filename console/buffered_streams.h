#pragma once
// The program's standard input and output as large buffers over the platform's raw reads and
// writes. Each platform layer supplies only those two calls; the buffering, and so the number of
// system calls a dialogue costs, is the same everywhere.

#include <array>
#include <cstddef>
#include <streambuf>

namespace console {

// Large enough that a script piped in bulk costs one system call per dozen calculations or so, small
// enough that the two buffers cost few pages at start-up.
inline constexpr std::size_t STREAM_BUFFER_SIZE = 16 * 1024;

// The buffer is left uninitialised on purpose: only the pages a run really uses are touched.
class BufferedInput : public std::streambuf {
 protected:
  BufferedInput() { setg(buffer_.data(), buffer_.data(), buffer_.data()); }

  // Waits for input and reads what is there, at most `capacity` bytes. Gives 0 at the end of the
  // input or on an error that ends it.
  virtual std::size_t readRaw(char* into, std::size_t capacity) = 0;

  int_type underflow() override;

 private:
  bool ended_ = false;
  std::array<char, STREAM_BUFFER_SIZE> buffer_;
};

class BufferedOutput : public std::streambuf {
 public:
  // True when the last byte written was not a line end: the cursor stands mid-line.
  [[nodiscard]] bool endsMidLine() const;

 protected:
  BufferedOutput() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

  // Writes all of the text, or gives false when the output cannot take it.
  virtual bool writeRaw(const char* text, std::size_t count) = 0;

  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override { return writePending() ? 0 : -1; }

 private:
  bool writePending();
  bool writeThrough(const char* text, std::size_t count);

  char lastWritten_ = '\0';
  std::array<char, STREAM_BUFFER_SIZE> buffer_;
};

}  // namespace console
