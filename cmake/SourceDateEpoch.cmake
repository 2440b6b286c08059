# The time that the built program and the packages carry, so that two builds of one commit give the
# same bytes: SOURCE_DATE_EPOCH where it is set, else the time of the commit the sources are at,
# else none (the tools then take the present time).
#
#   include() with CALCULATOR_SOURCE_DIR set: sets ENV{SOURCE_DATE_EPOCH} for what this process
#     runs next (cpack includes it through CPackProjectConfig.cmake).
#   cmake -DCALCULATOR_SOURCE_DIR=<dir> -P SourceDateEpoch.cmake -- <command...>: runs the command
#     with it (the Windows program's link: a PE header holds a time stamp, which ld takes from it).

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_program(CALCULATOR_GIT git)
  if(CALCULATOR_GIT)
    execute_process(COMMAND "${CALCULATOR_GIT}" -C "${CALCULATOR_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(commit_time MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
    endif()
  endif()
endif()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  set(command)
  set(after_separator FALSE)
  math(EXPR last "${CMAKE_ARGC} - 1")
  foreach(index RANGE ${last})
    if(after_separator)
      list(APPEND command "${CMAKE_ARGV${index}}")
    elseif(CMAKE_ARGV${index} STREQUAL "--")
      set(after_separator TRUE)
    endif()
  endforeach()
  execute_process(COMMAND ${command} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${command}: ${status}")
  endif()
endif()
