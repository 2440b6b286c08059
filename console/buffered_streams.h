#pragma once
// The program's standard input and output as large buffers over raw reads and writes. A platform
// supplies only those two calls (a ByteSource and a ByteSink); the buffering, and so the number of
// system calls a dialogue costs, is the same everywhere. Tests put memory in their place.

#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <stdexcept>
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
  // The same, for text that a read of the input follows at once (the question before its answer): a
  // sink that is also that input's source may hold it, to write it with what the read itself writes
  // first, in one system call. A failure then shows at the next write.
  virtual bool writeBeforeRead(const char* text, std::size_t count) { return write(text, count); }
};

// The output can no longer be written (a closed pipe, a full disk): nobody can see the dialogue.
class OutputFailed : public std::runtime_error {
 public:
  OutputFailed() : std::runtime_error("the output cannot be written") {}
};

// Large enough that a script piped in bulk costs one system call per dozen calculations or so, small
// enough that the two buffers cost few pages at start-up.
inline constexpr std::size_t STREAM_BUFFER_SIZE = 16 * 1024;

// The dialogue's reader (console/dialogue_input.h) takes characters straight from this buffer. Each
// read from the source comes after what is still held, and the last few characters taken stay in
// front of it, so that a reader may give back what it looked ahead at, also across two reads. The
// buffer is left uninitialised on purpose: only the pages a run really uses are touched.
class BufferedInput {
 public:
  // How many characters a reader may give back (see giveBack).
  static constexpr std::size_t GIVE_BACK_LIMIT = 4;

  explicit BufferedInput(ByteSource& source) : source_(source) {}
  BufferedInput(const BufferedInput&) = delete;
  BufferedInput& operator=(const BufferedInput&) = delete;

  // The characters held and not yet taken.
  [[nodiscard]] const char* heldBegin() const { return buffer_.data() + next_; }
  [[nodiscard]] std::size_t held() const { return end_ - next_; }

  // Takes `count` characters of those held.
  void take(std::size_t count) { next_ += count; }
  // Gives back the last `count` characters taken: any taken since the last read, and up to
  // GIVE_BACK_LIMIT taken before it.
  void giveBack(std::size_t count) {
    assert(count <= next_);
    next_ -= count;
  }

  // Waits for the source and appends what it gives to what is held. Gives false, having read
  // nothing, at the end of the input; once ended, the input stays ended, so that a terminal's Ctrl-D
  // is not asked about again.
  bool readMore();
  [[nodiscard]] bool ended() const { return ended_; }

 private:
  // The buffer first: the fields after it share a page with whatever follows the object.
  std::array<char, GIVE_BACK_LIMIT + STREAM_BUFFER_SIZE> buffer_;
  ByteSource& source_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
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
  // The same, where a read of the input follows at once (ByteSink::writeBeforeRead).
  void flushBeforeRead();
  // From now on a refusing sink throws nothing: for the last words, which nobody may be left to read.
  void ignoreFailures() { ignoreFailures_ = true; }

  // True when the last byte written was not a line end: the cursor stands mid-line.
  [[nodiscard]] bool endsMidLine() const;
  // How many bytes have been written so far.
  [[nodiscard]] std::size_t writtenCount() const { return handedOverCount_ + used_; }
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  void appendSlowly(std::string_view text);
  void makeRoom(bool beforeRead = false);
  void handOver(const char* text, std::size_t count, bool beforeRead);

  ByteSink& sink_;
  std::size_t used_ = 0;
  std::size_t handedOverCount_ = 0;
  char lastHandedOver_ = '\0';
  bool failed_ = false;
  bool ignoreFailures_ = false;
  std::array<char, STREAM_BUFFER_SIZE> buffer_;
};

}  // namespace console
