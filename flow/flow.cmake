# The program's course (name, intro choice, intro film, calculator, closing key wait), and the
# program: build/calculator, its main wiring the real console to the dialogue.
set(flow_sources intro.cpp intro_picture.cpp program.cpp)
list(TRANSFORM flow_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
add_library(program_flow ${flow_sources})
target_link_libraries(program_flow PUBLIC calculator_core console_core)
calculator_apply_options(program_flow)

add_executable(calculator_program ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
set_target_properties(calculator_program PROPERTIES OUTPUT_NAME calculator RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
target_link_libraries(calculator_program PRIVATE program_flow console_platform)
calculator_apply_options(calculator_program)
calculator_link_program(calculator_program)

# The static Linux program with GCC's library ends in std::terminate with a message of its own,
# without the library's demangler (terminate_message.cpp says why).
if(CALCULATOR_STATIC_PROGRAM AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CALCULATOR_WITH_LIBCXX)
  target_sources(calculator_program PRIVATE ${CMAKE_CURRENT_LIST_DIR}/terminate_message.cpp)
  target_link_options(calculator_program PRIVATE -Wl,--wrap=_ZN9__gnu_cxx27__verbose_terminate_handlerEv)
endif()
