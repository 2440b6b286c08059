# The platforms: what one kind of console is (its input, its output, its screen), one file each, and
# the console every platform shares (system_console.cpp), which wires a platform's streams and
# device to the core's buffers. A new platform is one file here and one branch below that builds
# it: its condition and its file.
if(WIN32)
  set(platform_sources terminal_windows.cpp)
elseif(EMSCRIPTEN)
  set(platform_sources terminal_web.cpp)
else()
  # The POSIX terminal, with its signal handlers' state and its line editor's wiring beside it.
  set(platform_sources terminal_posix.cpp terminal_posix_signals.cpp terminal_posix_editing.cpp)
endif()
list(TRANSFORM platform_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
add_library(console_platform ${CMAKE_CURRENT_LIST_DIR}/system_console.cpp ${platform_sources})
target_link_libraries(console_platform PUBLIC console_core)
if(TARGET line_editing)
  target_link_libraries(console_platform PRIVATE line_editing)
endif()
calculator_apply_options(console_platform)
if(EMSCRIPTEN)
  # The browser's console waits for keys and for time without blocking the page: the program is
  # suspended where it waits and resumed when the wait is over (Asyncify). Binaryen finds every
  # function that can be on the stack at such a wait from the whole program: those that call the
  # host's waiting imports, or make an indirect call (a virtual one, or an exception trampoline,
  # invoke_*), and their callers. No list of names is kept by hand, so the set holds at every
  # optimisation level; outside release builds Asyncify also checks at run time that nothing
  # unwinds where it was not expected to.
  target_link_options(console_platform INTERFACE -sASYNCIFY $<$<CONFIG:Debug>:-sASSERTIONS=1>)
endif()
