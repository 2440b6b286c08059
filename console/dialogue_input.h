#pragma once
// Reading the user's answers.
//
// The input's stream buffer is read a window at a time: whatever it already holds is copied into
// the window in one piece, and the characters are then taken from there, so that a script piped in
// bulk costs a compare and a load per character. Output is flushed only when a read would have to
// wait for more input: whoever is at the other end sees every question before they must answer it,
// and a script pays no system call per question. Only what the stream buffer already holds is taken
// into the window; nothing is read ahead of what the stream buffer itself has read.

#include <array>
#include <cstddef>
#include <optional>
#include <streambuf>
#include <string>

#include "console/buffered_streams.h"

namespace console {

class DialogueInput {
 public:
  static constexpr int END = std::char_traits<char>::eof();

  DialogueInput(std::streambuf& source, BufferedOutput& tiedOutput) : source_(source), tiedOutput_(tiedOutput) {}
  // The window holds positions into itself.
  DialogueInput(const DialogueInput&) = delete;
  DialogueInput& operator=(const DialogueInput&) = delete;

  // The next character without taking it, or END.
  int peek() { return next_ < end_ ? std::char_traits<char>::to_int_type(window_[next_]) : refill(); }

  // Takes the next character, or gives END.
  int get() {
    const int c = peek();
    if (c != END) ++next_;
    return c;
  }

  // Gives back characters taken by get(), last taken first; a reader may look a few characters
  // ahead (at most UNGET_LIMIT), also across the end of a window.
  void unget(char taken);
  static constexpr std::size_t UNGET_LIMIT = 4;

  // Skips white space; gives the first other character without taking it, or END.
  int skipWhitespace();

  // Skips white space and takes the next character; nothing at the end of the input.
  std::optional<char> readNonSpaceChar();

  // Takes everything up to the next line end and the line end itself ("\n" or "\r\n"); the line
  // end is not stored, nor anything beyond the first `longest` characters. Gives false if the input
  // had already ended.
  bool readLine(std::string& line, std::size_t longest = std::string::npos);

  // Drops the rest of the current line, its line end included.
  void discardLine();

  // Drops one character, whatever it is; nothing at the end of the input.
  void discardOne() { get(); }

 private:
  // The window is used up: waits for more input, flushing the output first if it must wait, and
  // takes what the stream buffer holds. Gives the next character, or END.
  int refill();

  static constexpr std::size_t WINDOW_SIZE = 512;

  std::streambuf& source_;
  BufferedOutput& tiedOutput_;
  // The last UNGET_LIMIT characters taken stay in front of each new window, for unget(). Left
  // uninitialised: only what was copied in is ever read.
  std::array<char, UNGET_LIMIT + WINDOW_SIZE> window_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

[[nodiscard]] inline bool isInputSpace(int c) {
  // The C locale's white space, fixed so that no locale look-up happens per character.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace console
