# One place for the flags every target of ours gets.

option(CALCULATOR_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(CALCULATOR_STATIC "Link the program statically (start-up touches fewer pages)" ON)

function(calculator_apply_options target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
  endif()
  if(CALCULATOR_SANITIZE)
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined -fno-sanitize-recover=all)
  endif()
endfunction()

# The shipped executable: statically linked where the toolchain allows it and no sanitizer needs
# the shared runtime. On Linux as a static PIE: in a plain -static program the first exception
# thrown (the end of the input is one) makes the unwinder sort the frame table of the whole binary,
# about 1 ms; a static PIE finds frames through the binary's sorted lookup table instead. Its
# relocations are packed (RELR), so start-up reads one page of them instead of twenty, and
# --gc-sections drops unused library code. The combination is used only where a test program
# built that way runs.
include(CheckCXXSourceRuns)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING)
  set(CMAKE_REQUIRED_FLAGS -fPIE)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie -Wl,-z,pack-relative-relocs)
  check_cxx_source_runs([[
    #include <stdexcept>
    int main() {
      try {
        throw std::runtime_error("unwinding works");
      } catch (const std::exception&) {
        return 0;
      }
      return 1;
    }]] CALCULATOR_STATIC_PIE_RUNS)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()
function(calculator_link_program target)
  if(CALCULATOR_STATIC AND NOT CALCULATOR_SANITIZE AND NOT APPLE)
    if(CALCULATOR_STATIC_PIE_RUNS)
      set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
      target_link_options(${target} PRIVATE -static-pie -Wl,-z,pack-relative-relocs -Wl,--gc-sections)
    else()
      target_link_options(${target} PRIVATE -static)
    endif()
  endif()
endfunction()
