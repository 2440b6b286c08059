# The console's portable core: colours and screen operations, the one-key questions, the buffered
# input and output and the reading of answers, the bytes a user types, and the sequences of a
# terminal that takes ANSI escape sequences. Nothing here knows which console it runs on: the
# platforms (console/platform/) supply that, through console/platform.h.
set(console_sources ansi.cpp buffered_streams.cpp choice_prompt.cpp console_colour.cpp dialogue_input.cpp user_text.cpp
    utf16_text.cpp)
list(TRANSFORM console_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
add_library(console_core ${console_sources})
target_include_directories(console_core PUBLIC ${PROJECT_SOURCE_DIR})
calculator_apply_options(console_core)

# The line editor, portable too, for a platform whose console has no line editing of its own (the
# POSIX terminal: the Windows console edits lines itself, and the page has its own editor): an
# edit model and its screen, which count characters and columns as Unicode does, with utf8proc.
if(NOT WIN32 AND NOT EMSCRIPTEN)
  find_path(CALCULATOR_UTF8PROC_INCLUDE_DIR utf8proc.h)
  find_library(CALCULATOR_UTF8PROC_LIBRARY NAMES libutf8proc.a utf8proc)
  if(NOT CALCULATOR_UTF8PROC_INCLUDE_DIR OR NOT CALCULATOR_UTF8PROC_LIBRARY)
    message(FATAL_ERROR "utf8proc not found (Debian: libutf8proc-dev)")
  endif()
  add_library(utf8proc UNKNOWN IMPORTED)
  set_target_properties(utf8proc PROPERTIES IMPORTED_LOCATION ${CALCULATOR_UTF8PROC_LIBRARY}
                                            INTERFACE_INCLUDE_DIRECTORIES ${CALCULATOR_UTF8PROC_INCLUDE_DIR})
  add_library(line_editing ${CMAKE_CURRENT_LIST_DIR}/line_edit.cpp ${CMAKE_CURRENT_LIST_DIR}/line_screen.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/unicode_text.cpp)
  target_link_libraries(line_editing PUBLIC console_core PRIVATE utf8proc)
  # The keys both line editors know, tests/cases/editing_keys.txt, as a string that the edit model's
  # tables are read from when it is compiled (console/editing_keys.h); the page's tests read the file.
  set(editing_keys_table ${PROJECT_SOURCE_DIR}/tests/cases/editing_keys.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${editing_keys_table})
  file(READ ${editing_keys_table} CALCULATOR_EDITING_KEYS)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/console/editing_keys.inc
       CONTENT "R\"table(@CALCULATOR_EDITING_KEYS@)table\"\n" @ONLY)
  target_include_directories(line_editing PUBLIC ${CMAKE_BINARY_DIR}/generated)
  calculator_apply_options(line_editing)
endif()
