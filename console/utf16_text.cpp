/*
 * Converts text between UTF-8 and UTF-16 in both directions, piece by piece, appending to the
 * caller's string. Each converter keeps an unfinished character in its own fields between convert
 * calls, so one object must see the pieces of one stream in order, with finish after the last.
 * Finish also clears the waiting state, so the object can then take new text.
 */
#include "console/utf16_text.h"

#include <utility>

#include "console/user_text.h"

namespace console {

namespace {

void appendUtf16(char32_t codePoint, std::u16string& units) {
  if (codePoint < 0x10000) {
    units.push_back(static_cast<char16_t>(codePoint));
    return;
  }
  // The 20 bits left after the subtraction are split in halves: U+1F600 gives offset F600, hence
  // D83D and DE00.
  const char32_t offset = codePoint - 0x10000;
  units.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
  units.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

void appendUtf8(char32_t codePoint, std::string& bytes) {
  const auto byte = [&bytes](char32_t value) { bytes.push_back(static_cast<char>(value)); };
  if (codePoint < 0x80) {
    byte(codePoint);
  } else if (codePoint < 0x800) {
    byte(0xC0 | (codePoint >> 6));
    byte(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    byte(0xE0 | (codePoint >> 12));
    byte(0x80 | ((codePoint >> 6) & 0x3F));
    byte(0x80 | (codePoint & 0x3F));
  } else {
    byte(0xF0 | (codePoint >> 18));
    byte(0x80 | ((codePoint >> 12) & 0x3F));
    byte(0x80 | ((codePoint >> 6) & 0x3F));
    byte(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

void Utf8ToUtf16::convert(std::string_view bytes, std::u16string& units) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (missing_ == 0) {
      start(byte, units);
    } else if (byte >= lowest_ && byte <= highest_) {
      codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
      // Only the second byte's range can be narrowed by the lead; later ones take the full 80 to
      // BF.
      lowest_ = 0x80;
      highest_ = 0xBF;
      if (--missing_ == 0) appendUtf16(codePoint_, units);
    } else {
      // The sequence broke off: what came of it is one replacement, and this byte starts afresh.
      missing_ = 0;
      units.push_back(REPLACEMENT_CHARACTER);
      start(byte, units);
    }
  }
}

void Utf8ToUtf16::start(unsigned char byte, std::u16string& units) {
  if (byte < 0x80) {
    units.push_back(byte);
    return;
  }
  if (const Utf8Lead* const lead = utf8LeadOf(byte)) {
    // The mask keeps the lead's payload bits: for E2 it is 0F, leaving 2, and 82 AC then build
    // 20AC.
    codePoint_ = byte & (0x3F >> lead->continuations);
    missing_ = lead->continuations;
    lowest_ = lead->secondLowest;
    highest_ = lead->secondHighest;
    return;
  }
  units.push_back(REPLACEMENT_CHARACTER);
}

void Utf8ToUtf16::finish(std::u16string& units) {
  if (missing_ == 0) return;
  missing_ = 0;
  units.push_back(REPLACEMENT_CHARACTER);
}

void Utf16ToUtf8::convert(std::u16string_view units, std::string& bytes) {
  for (const char16_t unit : units) {
    if (highSurrogate_ != 0) {
      // Emptied before the unit is judged, since an unpaired high surrogate may be followed by
      // another that must be held in turn: D83D D83D DE00 gives U+FFFD, then U+1F600.
      const char16_t high = std::exchange(highSurrogate_, 0);
      if (isLowSurrogate(unit)) {
        appendUtf8(0x10000 + ((char32_t{high} - 0xD800) << 10) + (unit - 0xDC00), bytes);
        continue;
      }
      appendUtf8(REPLACEMENT_CHARACTER, bytes);
    }
    if (isHighSurrogate(unit)) {
      highSurrogate_ = unit;
    } else {
      appendUtf8(isLowSurrogate(unit) ? REPLACEMENT_CHARACTER : unit, bytes);
    }
  }
}

void Utf16ToUtf8::finish(std::string& bytes) {
  if (highSurrogate_ == 0) return;
  highSurrogate_ = 0;
  appendUtf8(REPLACEMENT_CHARACTER, bytes);
}

}  // namespace console
