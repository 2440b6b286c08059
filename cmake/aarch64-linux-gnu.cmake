# Cross build of the Linux program for 64-bit ARM (arm64: Raspberry Pi OS 64-bit, Termux on Android,
# ARM servers), tests run under qemu-user:
#
#   cmake -S . -B build-aarch64 -G Ninja --toolchain cmake/aarch64-linux-gnu.cmake
#   cmake --build build-aarch64 -j2 && ctest --test-dir build-aarch64 --output-on-failure
#
# Debian packages: g++-aarch64-linux-gnu and qemu-user; libraries as libfoo-dev:arm64.
set(CALCULATOR_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CALCULATOR_DEBIAN_ARCHITECTURE arm64)
set(CALCULATOR_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
