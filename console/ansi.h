#pragma once
// Console attributes as ANSI select-graphic-rendition sequences.

#include <cstdint>
#include <string>

namespace console {

// The attribute maps bit for bit: the console's blue/green/red bits (1/2/4) are ANSI's colour bits
// 4/2/1, and the intensity bit picks the bright range (90-97 foreground, 100-107 background).
// 249, bright blue on bright white, becomes ESC[94;107m.
[[nodiscard]] std::string sgrForAttribute(std::uint16_t attribute);

}  // namespace console
