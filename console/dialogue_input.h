#pragma once
// Reading the user's answers.
//
// Characters are taken straight from the input's buffer, so that a script piped in bulk costs a
// compare and a load per character. Output is flushed only when a read would have to wait for more
// input: whoever is at the other end sees every question before they must answer it, and a script
// pays no system call per question.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/buffered_streams.h"
#include "console/user_text.h"

namespace console {

class DialogueInput {
 public:
  static constexpr int END = std::char_traits<char>::eof();

  DialogueInput(BufferedInput& source, BufferedOutput& tiedOutput) : source_(source), tiedOutput_(tiedOutput) {}

  // The next character without taking it, or END.
  int peek() { return source_.held() > 0 ? std::char_traits<char>::to_int_type(*source_.heldBegin()) : refill(); }

  // Takes the next character, or gives END.
  int get() {
    const int c = peek();
    if (c != END) source_.take(1);
    return c;
  }

  // Gives back a character taken by get(), last taken first; a reader may look a few characters
  // ahead (at most BufferedInput::GIVE_BACK_LIMIT), also across the end of what one read brought.
  void unget(char taken);

  // Where the user sees each line as they type it (a keyboard and a screen): a question that reads
  // the rest of a line typed at an earlier one (10 at a menu, whose 1 it took) shows that rest after
  // itself, as if typed there, so that nothing is read unseen.
  void showLineRests() { showsLineRests_ = true; }

  // Skips white space; gives the first other character without taking it, or END. A question
  // starts its reading here.
  int skipWhitespace();

  // Takes one key (console/user_text.h): a character, or all the bytes of a key such as an arrow.
  // A key cut short by the end of what is held is read on to its end, or to the end of the input.
  // Gives the key's bytes, which stay valid until the next read, or nothing at the end of the input.
  std::optional<std::string_view> takeKey() {
    // Inline for a key that is all held already: nearly every answer a script gives.
    if (const KeyLength key = keyLength({source_.heldBegin(), source_.held()}); key.whole) return take(key.bytes);
    return takeKeyReadingOn();
  }

  // Skips white space and takes the next key.
  std::optional<std::string_view> readNonSpaceKey() {
    if (skipWhitespace() == END) return std::nullopt;
    return takeKey();
  }

  // Takes everything up to the next line end and the line end itself ("\n" or "\r\n"); the line
  // end is not stored, nor anything beyond the first `longest` bytes, and a UTF-8 character that
  // those bytes would split is left out whole. Gives false if the input had already ended.
  bool readLine(std::string& line, std::size_t longest = std::string::npos);

  // Drops the rest of the current line, its line end included.
  void discardLine();

  // Drops one key, whatever it is; nothing at the end of the input.
  void discardKey() { static_cast<void>(takeKey()); }

 private:
  // Nothing is held: reads more (see readMore). Gives the next character, or END.
  int refill();
  // Takes a key that is not all held yet.
  std::optional<std::string_view> takeKeyReadingOn();
  // Takes `count` bytes held and gives them.
  std::string_view take(std::size_t count) {
    const std::string_view bytes(source_.heldBegin(), count);
    source_.take(count);
    return bytes;
  }
  // Flushes the output, since the read may wait, and appends what the source gives to what is held;
  // false at the end of the input.
  bool readMore();

  // At the start of a question: the rest of the line held, unless already shown since the last
  // output (see showLineRests).
  void showLineRest();

  BufferedInput& source_;
  BufferedOutput& tiedOutput_;
  bool showsLineRests_ = false;
  // The output's length when the bytes held were last shown, by the terminal or here.
  std::size_t shownAt_ = 0;
};

[[nodiscard]] inline bool isInputSpace(int c) {
  // The C locale's white space, fixed so that no locale look-up happens per character.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace console
