# One place for the flags every target of ours gets.

option(CALCULATOR_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(CALCULATOR_STATIC "Link the program statically (start-up touches fewer pages)" ON)

# The system's C++ libraries (GoogleTest, Google Benchmark) are built with its own standard library,
# on Linux libstdc++; a program built with libc++ (clang++ -stdlib=libc++) cannot use them there.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#include <version>
#ifndef _LIBCPP_VERSION
#error not libc++
#endif
int main() {}" CALCULATOR_WITH_LIBCXX)
if(CALCULATOR_WITH_LIBCXX AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CALCULATOR_LIBCXX_ON_LINUX ON)
else()
  set(CALCULATOR_LIBCXX_ON_LINUX OFF)
endif()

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
  if(EMSCRIPTEN)
    # The page sends the program over the network: compiled for size, and as bitcode that the link
    # optimises whole, with the libraries' own bitcode (LTO), where the linker's -Oz alone could
    # not inline across files or drop what inlining left unused. The unit tests are built the same
    # way, so that they test the code the page runs. A Debug build stays as the compiler wrote it.
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Oz -flto>)
    target_link_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-flto>)
  endif()
endfunction()

# The shipped executable: statically linked on Linux and Windows, where it is built and tested that
# way (with libstdc++ or libc++), unless a sanitizer needs the shared runtime. Start-up follows the
# number of pages a process touches, and a static program touches the fewest; --gc-sections drops the
# library code nothing calls. macOS has no static C library; on the BSDs, untried, the usual
# dynamic link is the safe one.
if(CALCULATOR_STATIC AND NOT CALCULATOR_SANITIZE AND CMAKE_SYSTEM_NAME MATCHES "^(Linux|Windows)$")
  set(CALCULATOR_STATIC_PROGRAM ON)
else()
  set(CALCULATOR_STATIC_PROGRAM OFF)
endif()

function(calculator_link_program target)
  if(CALCULATOR_STATIC_PROGRAM)
    target_link_options(${target} PRIVATE -static -Wl,--gc-sections)
    # On Linux (GNU ld), what no start runs goes last: cmake/static-layout.ld says why.
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND TARGET line_editing)
      target_link_options(${target} PRIVATE -Wl,-T,${PROJECT_SOURCE_DIR}/cmake/static-layout.ld)
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/static-layout.ld)
    endif()
  endif()
endfunction()
