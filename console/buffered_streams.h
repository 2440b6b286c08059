#pragma once
// The program's standard input and output as large buffers over raw reads and writes. A platform
// supplies only those two calls (a ByteSource and a ByteSink); the buffering, and so the number of
// system calls a dialogue costs, is the same everywhere. Tests put memory in their place.

#include <array>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <streambuf>
#include <string_view>

namespace console {

// Where input comes from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Waits for input and reads what is there, at most `capacity` bytes. Gives 0 at the end of the
  // input or on an error that ends it.
  virtual std::size_t read(char* into, std::size_t capacity) = 0;
};

// Where output goes.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of the text, or gives false when the output cannot take it.
  virtual bool write(const char* text, std::size_t count) = 0;
};

// The output can no longer be written (a closed pipe, a full disk): nobody can see the dialogue.
class OutputFailed : public std::runtime_error {
 public:
  OutputFailed() : std::runtime_error("the output cannot be written") {}
};

// Large enough that a script piped in bulk costs one system call per dozen calculations or so, small
// enough that the two buffers cost few pages at start-up.
inline constexpr std::size_t STREAM_BUFFER_SIZE = 16 * 1024;

// A stream buffer, so that the dialogue's reader can take what it holds in one piece (sgetn). The
// buffer is left uninitialised on purpose: only the pages a run really uses are touched.
class BufferedInput final : public std::streambuf {
 public:
  explicit BufferedInput(ByteSource& source) : source_(source) { setg(buffer_.data(), buffer_.data(), buffer_.data()); }

 protected:
  int_type underflow() override;

 private:
  ByteSource& source_;
  bool ended_ = false;
  std::array<char, STREAM_BUFFER_SIZE> buffer_;
};

// The dialogue's writer. A calculation writes some thirty short pieces (box lines, labels, numbers,
// line ends); each is copied straight into the buffer, and the sink sees only whole buffers and
// flushes. Once the sink has refused, nothing more reaches it, and every call that would have
// handed it bytes throws OutputFailed, until failures are ignored for the last words.
class BufferedOutput {
 public:
  explicit BufferedOutput(ByteSink& sink) : sink_(sink) {}
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;

  void append(std::string_view text) {
    if (text.size() > buffer_.size() - used_) {
      appendSlowly(text);
      return;
    }
    // An empty view may come with no storage at all, which memcpy must not see.
    if (!text.empty()) std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void append(char c) {
    if (used_ == buffer_.size()) makeRoom();
    buffer_[used_++] = c;
  }
  BufferedOutput& operator<<(std::string_view text) {
    append(text);
    return *this;
  }
  BufferedOutput& operator<<(char c) {
    append(c);
    return *this;
  }
  // Numbers are written as text (calculator::NumberText): a number must not pass for a character.
  BufferedOutput& operator<<(int) = delete;

  // Hands everything buffered to the sink.
  void flush();
  // From now on a refusing sink throws nothing: for the last words, which nobody may be left to read.
  void ignoreFailures() { ignoreFailures_ = true; }

  // True when the last byte written was not a line end: the cursor stands mid-line.
  [[nodiscard]] bool endsMidLine() const;
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  void appendSlowly(std::string_view text);
  void makeRoom();
  void handOver(const char* text, std::size_t count);

  ByteSink& sink_;
  std::size_t used_ = 0;
  char lastHandedOver_ = '\0';
  bool failed_ = false;
  bool ignoreFailures_ = false;
  std::array<char, STREAM_BUFFER_SIZE> buffer_;
};

}  // namespace console
