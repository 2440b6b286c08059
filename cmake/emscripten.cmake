# The program compiled to WebAssembly with Debian's Emscripten, for the web page and for node:
#
#   cmake -S . -B build-web -G Ninja --toolchain cmake/emscripten.cmake
#   cmake --build build-web -j2 && ctest --test-dir build-web --output-on-failure
#
# web/build does this and more (the site, the launcher). Debian packages: emscripten (the compiler,
# its libraries and its optimiser) and node-acorn, which the optimiser loads.

# Tests run under node. The loader Emscripten 3.1.6 writes takes the global fetch of node 18 and
# later for a browser's, and then fails to read the .wasm from a file path.
find_program(CALCULATOR_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CALCULATOR_NODE} --no-experimental-fetch)

include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Emscripten's optimiser runs under node when it links, and finds Debian's acorn only through
# NODE_PATH; the launcher gives it that whatever the caller's environment.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# Emscripten leaves exceptions uncaught unless asked: a throw would end the program where the native
# one reports a failed write, and GoogleTest could not check what throws. Its memory is fixed at
# 16 MiB unless it may grow, and a name or a number typed may be longer than that.
set(CMAKE_CXX_FLAGS_INIT "-fexceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions -sALLOW_MEMORY_GROWTH=1")
