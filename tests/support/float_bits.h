#pragma once
// A float's bit pattern and back, for the sweeps that walk floats by their patterns.

#include <bit>
#include <cstdint>
#include <cstring>

namespace testing_support {

// std::bit_cast, which the libc++ 13 of Emscripten 3.1.6 lacks.
template <typename To, typename From>
To bitCast(const From& from) {
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<To>(from);
#else
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
#endif
}

}  // namespace testing_support
