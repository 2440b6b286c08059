#include "console/ansi.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace console {

namespace {

int ansiColourIndex(unsigned nibble) {
  const unsigned blue = nibble & 1U, green = (nibble >> 1) & 1U, red = (nibble >> 2) & 1U;
  return static_cast<int>(red | (green << 1) | (blue << 2));
}

void appendNumber(std::string& out, unsigned number) {
  std::array<char, 12> digits{};
  out.append(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr);
}

// CSI, the number, the final byte.
void appendSequence(std::string& out, unsigned number, char final) {
  out.append("\x1b[");
  appendNumber(out, number);
  out.push_back(final);
}

}  // namespace

namespace ansi {
void cursorUp(std::string& out, unsigned rows) { appendSequence(out, rows, 'A'); }
void cursorDown(std::string& out, unsigned rows) { appendSequence(out, rows, 'B'); }
void cursorForward(std::string& out, unsigned columns) { appendSequence(out, columns, 'C'); }
void cursorBackward(std::string& out, unsigned columns) { appendSequence(out, columns, 'D'); }
void eraseCells(std::string& out, unsigned cells) { appendSequence(out, cells, 'X'); }
void cursorTo(std::string& out, unsigned row, unsigned column) {
  appendSequence(out, row + 1, ';');
  appendNumber(out, column + 1);
  out.push_back('H');
}
}  // namespace ansi

SgrSequence::SgrSequence(std::uint16_t attribute) : chars_(), length_(0) {
  const unsigned foreground = attribute & 0xFU;
  const unsigned background = (attribute >> 4) & 0xFU;
  const int foregroundCode = ((foreground & 8U) != 0 ? 90 : 30) + ansiColourIndex(foreground);
  const int backgroundCode = ((background & 8U) != 0 ? 100 : 40) + ansiColourIndex(background);
  char* const last = chars_.data() + chars_.size();
  char* out = chars_.data();
  *out++ = '\x1b';
  *out++ = '[';
  out = std::to_chars(out, last, foregroundCode).ptr;
  *out++ = ';';
  out = std::to_chars(out, last, backgroundCode).ptr;
  *out++ = 'm';
  length_ = static_cast<std::size_t>(out - chars_.data());
}

// Without colours the fill is a plain erase, in the terminal's own colours.
void AnsiDevice::fillScreen(std::uint16_t attribute) {
  if (!outputIsTerminal_) return;
  applyAttribute(attribute);
  output_ << "\x1b[2J";
}

void AnsiDevice::applyAttribute(std::uint16_t attribute) {
  if (!outputIsTerminal_ || !coloursShown_) return;
  const SgrSequence sgr(attribute);
  output_ << sgr.view();
  colourWritten(sgr.view());
}

void AnsiDevice::clearScreen() {
  if (outputIsTerminal_) output_ << "\x1b[H\x1b[2J";
}

void AnsiDevice::redrawScreen(std::string_view lines) {
  if (!outputIsTerminal_) {
    output_ << lines;
    return;
  }
  // Each row is erased as the cursor reaches its start, then written, and the rows below the last
  // line are erased; erasing after the text instead would take the last character of a line that
  // fills the row. Nothing is cleared at once, so the old screen is not scrolled off.
  output_ << "\x1b[H";
  std::size_t start = 0;
  while (start < lines.size()) {
    const std::size_t end = std::min(lines.find('\n', start), lines.size() - 1);
    output_ << "\x1b[K" << lines.substr(start, end + 1 - start);
    start = end + 1;
  }
  output_ << "\x1b[J";
}

void AnsiDevice::beginFrame() {
  if (outputIsTerminal_) output_ << "\x1b[?2026h";
}

void AnsiDevice::endFrame() {
  if (outputIsTerminal_) output_ << "\x1b[?2026l";
}

bool AnsiDevice::restoreConsole() {
  // No colour set, none to reset: a terminal whose user asked for no colour gets no SGR at all.
  if (outputIsTerminal_ && coloursShown_) output_ << SGR_RESET;
  return outputIsTerminal_;
}

}  // namespace console
