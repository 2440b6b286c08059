#pragma once
// What the user types, as bytes: where one key ends, where a name may be cut, and how its control
// characters are shown. Pure functions over the bytes, the same on every console; the page's
// JavaScript keeps the same table of keys (web/page/keys.js) for its line mode and key wait.
//
// One key, at the head of the input:
//   a UTF-8 character          a lead byte C2-DF, E0-EF or F0-F4 and its 1, 2 or 3 continuation
//                              bytes 80-BF
//   CSI                        ESC [, bytes 20-3F, then one final byte 40-7E (arrows, Home, F5 ...),
//                              at most LONGEST_KEY bytes in all
//   SS3                        ESC O and one byte (F1 to F4, and the arrows in some modes)
//   Alt with a key             ESC and the character after it, as the rows above and below take
//                              it (Alt-x, Alt-é; ESC ESC is one key too)
//   any other byte             one key: ASCII, a control character, and every byte that cannot
//                              start a UTF-8 character (80-C1, F5-FF)
//
// Malformed keys, which no keyboard sends but a pipe may hold: a key ends at the first byte that
// cannot continue it, and that byte starts the next key. A UTF-8 lead byte followed by something
// other than a continuation byte is a key with the continuation bytes that did come (C3 alone, or
// E6 97 before an ASCII byte); a CSI that meets a byte outside 20-7E is a key up to that byte; a CSI
// that has reached LONGEST_KEY bytes without its final byte is a key of LONGEST_KEY bytes.
//
// A key cut short: the input ends where the key could still go on (ESC alone, ESC [ 1 ;, C3 alone,
// E6 97). keyLength then says so, with the bytes it has so far; whoever knows whether more can come
// decides. A terminal's key wait waits a moment for the next byte (a slow link may deliver one key's
// bytes apart); the dialogue's reader reads on, across the end of what one read brought, and takes
// what there is when the input has ended. A lone ESC at the end of the input is the Escape key.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// No key is longer: a CSI is cut here, so a paste that merely looks like one holds no wait for long.
inline constexpr std::size_t LONGEST_KEY = 16;
inline constexpr std::size_t LONGEST_UTF8_CHARACTER = 4;
inline constexpr unsigned char ESCAPE_BYTE = 0x1b;

// How long the next byte of a key may take to follow the one before. Keys such as the arrows, and
// every character beyond ASCII, send several bytes at once, but a slow link (ssh over a bad line)
// may deliver them apart; terminal editors wait about this long before they take an ESC for the
// Escape key alone.
inline constexpr int KEY_TAIL_MS = 100;

// A line the user types keeps at most this many bytes, and so does the name: longer than any name,
// short enough that no input can make the program hold much. Typed or pasted text beyond them is
// read and dropped, cut on a character's boundary.
inline constexpr std::size_t LONGEST_LINE = 64 * 1024;

// The lead bytes of well-formed UTF-8, how many continuation bytes (80..BF) each asks for, and the
// range of the byte after it (the Unicode standard's table of well-formed byte sequences). C0, C1
// and F5..FF lead nothing: they could only start an overlong form or a value past U+10FFFF. A key is
// cut by the number of continuation bytes alone; text is checked against the ranges too.
struct Utf8Lead {
  unsigned char first;
  unsigned char last;
  unsigned char continuations;
  unsigned char secondLowest;
  unsigned char secondHighest;
};
// clang-format off
inline constexpr Utf8Lead UTF8_LEADS[] = {
    {0xC2, 0xDF, 1, 0x80, 0xBF}, {0xE0, 0xE0, 2, 0xA0, 0xBF},  // below A0: an overlong form
    {0xE1, 0xEC, 2, 0x80, 0xBF}, {0xED, 0xED, 2, 0x80, 0x9F},  // above 9F: a surrogate, U+D800..DFFF
    {0xEE, 0xEF, 2, 0x80, 0xBF}, {0xF0, 0xF0, 3, 0x90, 0xBF},  // below 90: an overlong form
    {0xF1, 0xF3, 3, 0x80, 0xBF}, {0xF4, 0xF4, 3, 0x80, 0x8F},  // above 8F: past U+10FFFF
};
// clang-format on

// The lead's entry, or nothing for a byte that leads no character.
[[nodiscard]] constexpr const Utf8Lead* utf8LeadOf(unsigned char byte) {
  for (const Utf8Lead& lead : UTF8_LEADS) {
    if (byte >= lead.first && byte <= lead.last) return &lead;
  }
  return nullptr;
}

// A byte 80..BF, which only continues a UTF-8 character.
[[nodiscard]] constexpr bool isContinuationByte(unsigned char byte) { return (byte & 0xc0) == 0x80; }
[[nodiscard]] constexpr bool isContinuationByte(char byte) {
  return isContinuationByte(static_cast<unsigned char>(byte));
}

struct KeyLength {
  // The key's bytes; when the key is cut short, those it has so far, which are all of the input.
  std::size_t bytes = 0;
  // False when the key is cut short: more bytes may still belong to it. An empty input is a key
  // cut short of length 0. Never false once the input holds LONGEST_KEY bytes.
  bool whole = false;

  friend constexpr bool operator==(const KeyLength&, const KeyLength&) = default;
};

// keyLength for an input that does not start with an ASCII byte other than ESC.
[[nodiscard]] KeyLength longerKeyLength(std::string_view input);

// The key at the head of the input (see the top of this file). Looks at no more than LONGEST_KEY
// bytes of it. Inline for the keys that are a byte alone: nearly every answer a script gives.
[[nodiscard]] inline KeyLength keyLength(std::string_view input) {
  if (!input.empty()) {
    const auto head = static_cast<unsigned char>(input.front());
    if (head < 0x80 && head != ESCAPE_BYTE) return {1, true};
  }
  return longerKeyLength(input);
}

// The length to cut the text at so that it keeps at most `longest` bytes and ends on the boundary of
// a UTF-8 character: a character that the cut would split is left out whole. The text should hold
// the bytes that follow the cut (up to LONGEST_UTF8_CHARACTER - 1 of them), so that a character
// reaching past it is known to be split and a malformed sequence that merely ends there is not.
// Gives the text's own length when it is no longer than `longest`.
[[nodiscard]] std::size_t characterBoundaryCut(std::string_view text, std::size_t longest);

// Text typed by the user, as a screen that acts on control characters must be given it: every
// control character in the caret notation a terminal's own echo uses, so that none acts on the screen
// (a name holding ESC [ 2 J shows ^[[2J and clears nothing). Shown so:
//   C0 controls but tab         ^@ ^A ... ^Z ^[ ^\ ^] ^^ ^_   (the control's byte + 0x40)
//   DEL                         ^?
//   C1 controls U+0080-U+009F   M-^@ ... M-^_, as `cat -v` shows the bytes 80-9F (U+009B, the
//                               one-character CSI, is M-^[), when they stand as UTF-8 characters
//                               (C2 80 to C2 9F). A lone byte 80-9F is not a character and is
//                               passed on as it is: a terminal reading UTF-8 shows it as invalid.
// Everything else, tab and all other UTF-8 included, is passed on as it is.
[[nodiscard]] std::string caretNotation(std::string_view text);

}  // namespace console

namespace console {

// The terminal's answers to the program's questions, which come among the keys. Each is a control
// sequence: ESC [, the shape's intro, numbers separated by ';', the shape's final bytes.
//   clusterMode        ESC [ ? mode ; state $ y   whether it keeps grapheme clusters together (DECRQM's answer)
//   deviceAttributes   ESC [ ? n ; n ; ... c      what it is (DA1's answer), any number of numbers; given
//                                                 after every other answer, so nothing asked before it
//                                                 is still to come once it has
//   cursorPlace        ESC [ row ; column R       where its cursor is (DSR's answer)
// An answer may be of any length up to LONGEST_ANSWER (xterm's DA1 is 46 bytes), and may come in
// pieces however far apart: the start of an awaited answer waits for its rest. The other two shapes
// are no key's, but a cursor report has the shape of a key (Shift-F3 is ESC [ 1 ; 2 R): it is an
// answer only where one is awaited.
inline constexpr std::size_t LONGEST_ANSWER = 256;

struct TerminalAnswer {
  enum class Kind : std::uint8_t { clusterMode, deviceAttributes, cursorPlace };
  Kind kind = Kind::deviceAttributes;
  // The first two numbers (0 where there are fewer): the mode and its state, the row and the column.
  unsigned first = 0;
  unsigned second = 0;

  friend constexpr bool operator==(const TerminalAnswer&, const TerminalAnswer&) = default;
};

// The answers the program has asked for and not yet had.
struct AwaitedAnswers {
  bool clusterMode = false;
  bool deviceAttributes = false;
  unsigned cursorPlaces = 0;

  [[nodiscard]] bool any() const { return clusterMode || deviceAttributes || cursorPlaces > 0; }
  friend constexpr bool operator==(const AwaitedAnswers&, const AwaitedAnswers&) = default;
};

struct AnswerAt {
  enum class State : std::uint8_t {
    none,      // the input's head is no awaited answer
    cutShort,  // it may be one whose rest is still to come: `bytes` is all of the input
    whole,     // it is `answer`, of `bytes` bytes
  } state = State::none;
  std::size_t bytes = 0;
  TerminalAnswer answer;

  friend constexpr bool operator==(const AnswerAt&, const AnswerAt&) = default;
};

// The answer at the head of the input, if any.
[[nodiscard]] AnswerAt answerAt(std::string_view input, AwaitedAnswers awaited);

struct AnswersTaken {
  // The answers, in the order they came.
  std::vector<TerminalAnswer> answers;
  // Where the next scan starts: the input's end, or a key or an answer cut short.
  std::size_t scanned = 0;
  // The input from `scanned` on may be an answer whose rest is to come: it is no key yet, however
  // long its rest takes.
  bool answerCutShort = false;
  // What is still awaited once these have come.
  AwaitedAnswers awaited;
};

// Takes the answers out of the input, key by key from `from` (a key's boundary), as far as keys and
// answers are whole. An answer of what the terminal is ends the wait for its mode's too.
[[nodiscard]] AnswersTaken takeAnswers(std::string& input, std::size_t from, AwaitedAnswers awaited);

}  // namespace console
