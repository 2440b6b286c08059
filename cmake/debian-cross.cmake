# What the ARM Linux toolchains share (aarch64-linux-gnu.cmake, arm-linux-gnueabihf.cmake): Debian's
# cross compiler for CALCULATOR_TRIPLET, the target's libraries from Debian's multiarch packages
# (dpkg --add-architecture, then `apt-get install libfoo-dev:arm64`), and qemu-user to run what is
# built, tests included. Set CALCULATOR_TRIPLET, CMAKE_SYSTEM_PROCESSOR,
# CALCULATOR_DEBIAN_ARCHITECTURE and CALCULATOR_QEMU first.

set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${CALCULATOR_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CALCULATOR_TRIPLET}-g++)

# Two trees hold the target's files: the cross compiler's own C library in /usr/TRIPLET, and
# multiarch packages in /usr/lib/TRIPLET with their headers in /usr/include (which the cross
# compiler searches last). The build machine's own libraries live in /usr/lib/x86_64-linux-gnu,
# which a search rooted at / with this library architecture never reaches first.
set(CMAKE_LIBRARY_ARCHITECTURE ${CALCULATOR_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${CALCULATOR_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the target's .pc files, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${CALCULATOR_TRIPLET}/pkgconfig:/usr/share/pkgconfig)

# Every executable, the tests too, is linked statically, as the x86-64 program is: qemu-user then
# runs each of them as it is (no -L), and so does Termux on a phone.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest and the pseudo-terminal tests run the programs under qemu-user (Debian: qemu-user). Where the
# kernel runs foreign programs itself (binfmt_misc), the emulator in front changes nothing.
find_program(CALCULATOR_QEMU_PROGRAM ${CALCULATOR_QEMU})
if(CALCULATOR_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CALCULATOR_QEMU_PROGRAM})
endif()
