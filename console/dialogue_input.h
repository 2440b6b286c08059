#pragma once
// Reading the user's answers.
//
// The input is read through its stream buffer, character by character, so that a script piped in
// bulk is served from memory. Output is flushed only when a read would have to wait for more input:
// whoever is at the other end sees every question before they must answer it, and a script pays no
// system call per question.

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

namespace console {

class DialogueInput {
 public:
  static constexpr int END = std::char_traits<char>::eof();

  DialogueInput(std::streambuf& source, std::ostream& tiedOutput) : source_(source), tiedOutput_(tiedOutput) {}

  // The next character without taking it, or END.
  int peek() {
    if (pushedBackCount_ > 0) return std::char_traits<char>::to_int_type(pushedBack_[pushedBackCount_ - 1]);
    flushIfReadWouldWait();
    return source_.sgetc();
  }

  // Takes the next character, or gives END.
  int get() {
    if (pushedBackCount_ > 0) return std::char_traits<char>::to_int_type(pushedBack_[--pushedBackCount_]);
    flushIfReadWouldWait();
    return source_.sbumpc();
  }

  // Gives back characters taken by get(), last taken first; a reader may look a few characters ahead.
  void unget(char taken);

  // Skips white space; gives the first other character without taking it, or END.
  int skipWhitespace();

  // Skips white space and takes the next character; nothing at the end of the input.
  std::optional<char> readNonSpaceChar();

  // Takes everything up to the next line end and the line end itself ("\n" or "\r\n"); the line
  // end is not stored. Gives false if the input had already ended.
  bool readLine(std::string& line);

  // Drops the rest of the current line, its line end included.
  void discardLine();

  // Drops one character, whatever it is; nothing at the end of the input.
  void discardOne() { get(); }

 private:
  void flushIfReadWouldWait() {
    if (source_.in_avail() <= 0) tiedOutput_.flush();
  }

  std::streambuf& source_;
  std::ostream& tiedOutput_;
  std::array<char, 4> pushedBack_{};
  std::size_t pushedBackCount_ = 0;
};

[[nodiscard]] inline bool isInputSpace(int c) {
  // The C locale's white space, fixed so that no locale look-up happens per character.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace console
