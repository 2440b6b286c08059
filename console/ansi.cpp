#include "console/ansi.h"

namespace console {

namespace {

int ansiColourIndex(unsigned nibble) {
  const unsigned blue = nibble & 1U, green = (nibble >> 1) & 1U, red = (nibble >> 2) & 1U;
  return static_cast<int>(red | (green << 1) | (blue << 2));
}

}  // namespace

std::string sgrForAttribute(std::uint16_t attribute) {
  const unsigned foreground = attribute & 0xFU;
  const unsigned background = (attribute >> 4) & 0xFU;
  const int foregroundCode = ((foreground & 8U) != 0 ? 90 : 30) + ansiColourIndex(foreground);
  const int backgroundCode = ((background & 8U) != 0 ? 100 : 40) + ansiColourIndex(background);
  return "\x1b[" + std::to_string(foregroundCode) + ';' + std::to_string(backgroundCode) + 'm';
}

}  // namespace console
