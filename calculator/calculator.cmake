# The calculator: the operation table and its arithmetic, numbers read and written, the loop with its
# operations menu, and the definitions.
add_library(calculator_core
  ${CMAKE_CURRENT_LIST_DIR}/calculator_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/definitions_help.cpp
  ${CMAKE_CURRENT_LIST_DIR}/number_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operations_menu.cpp
)
target_link_libraries(calculator_core PUBLIC console_core)
calculator_apply_options(calculator_core)
