# Cross build of the native Windows program (64-bit) with Debian's MinGW-w64, tests run under wine:
#
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/mingw-w64.cmake
#   cmake --build build-windows -j2 && ctest --test-dir build-windows --output-on-failure
#
# Debian packages: g++-mingw-w64-x86-64-posix (the compiler with POSIX threads, which std::thread and
# std::mutex of libstdc++ need) and wine64 (to run what is built).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

# Libraries, headers and packages come from the target's tree only, never from the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable, the tests too, is linked statically: a .exe then runs on a bare Windows (and
# under wine) without the compiler's libstdc++, libgcc and winpthread DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian's wine64 keeps its loader outside PATH. Wine's own diagnostics ("fixme:" lines) would be
# mixed into the test output, so they are switched off for whatever CTest runs.
find_program(CALCULATOR_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine /opt/wine-stable/bin)
if(CALCULATOR_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env WINEDEBUG=-all ${CALCULATOR_WINE64})
endif()
