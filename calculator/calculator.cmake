# The calculator: the operation table and its arithmetic, numbers read and written, the loop with its
# operations menu, and the definitions.
set(calculator_sources calculator_loop.cpp definitions_help.cpp number_io.cpp operations.cpp operations_menu.cpp)
list(TRANSFORM calculator_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
add_library(calculator_core ${calculator_sources})
target_link_libraries(calculator_core PUBLIC console_core)
calculator_apply_options(calculator_core)
