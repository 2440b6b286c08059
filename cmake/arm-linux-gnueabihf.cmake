# Cross build of the Linux program for 32-bit ARM with hardware floating point (armhf: Raspberry Pi
# OS 32-bit), tests run under qemu-user:
#
#   cmake -S . -B build-armhf -G Ninja --toolchain cmake/arm-linux-gnueabihf.cmake
#   cmake --build build-armhf -j2 && ctest --test-dir build-armhf --output-on-failure
#
# Debian packages: g++-arm-linux-gnueabihf and qemu-user; libraries as libfoo-dev:armhf.
set(CALCULATOR_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CALCULATOR_DEBIAN_ARCHITECTURE armhf)
set(CALCULATOR_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
