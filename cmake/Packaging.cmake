# Installing and packing.
#
# Linux: `cmake --install <build> --prefix P` gives P/bin/calculator, P/share/man/man1/calculator.1.gz
# and P/share/doc/calculator/{copyright,changelog.gz}; `cpack -G DEB` in the build folder packs the
# same, with lintian's override for the static program, into a .deb.
# Windows (the MinGW-w64 cross build): calculator.exe, README.txt and LICENSE.txt side by side, the
# texts with Windows line ends; `cpack -G ZIP` in the build folder packs them into a .zip.
#
# Both packages are reproducible: cpack takes every time in them from SOURCE_DATE_EPOCH where it is
# set, else from the time of the commit the sources are at (SourceDateEpoch.cmake).

include(GNUInstallDirs)

set(CALCULATOR_PACKAGE_MAINTAINER "Calculator maintainers <maintainers@users.noreply.c-seed-40dbc8b8.example>"
    CACHE STRING "Maintainer named in the Debian package")

# Writes CONTENT to PATH unless PATH already holds it, so that files made at configure time keep
# their times and nothing that depends on them is rebuilt for nothing.
function(calculator_write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" current)
    if(current STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE CALCULATOR_LICENSE)

if(WIN32)
  # The .exe's header holds a link time: the same one for every build of a commit.
  set_property(TARGET calculator_program PROPERTY RULE_LAUNCH_LINK
               "\"${CMAKE_COMMAND}\" \"-DCALCULATOR_SOURCE_DIR=${PROJECT_SOURCE_DIR}\" -P \"${PROJECT_SOURCE_DIR}/cmake/SourceDateEpoch.cmake\" --")
  install(TARGETS calculator_program RUNTIME DESTINATION .)
  # Windows' own editors want CRLF line ends, and know a .txt file by its name.
  foreach(text README.md:README.txt LICENSE:LICENSE.txt)
    string(REPLACE ":" ";" text "${text}")
    list(GET text 0 source)
    list(GET text 1 target)
    file(READ ${PROJECT_SOURCE_DIR}/${source} content)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    calculator_write_if_changed(${PROJECT_BINARY_DIR}/windows/${target} "${content}")
    install(FILES ${PROJECT_BINARY_DIR}/windows/${target} DESTINATION .)
  endforeach()
else()
  install(TARGETS calculator_program RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # Debian installs manual pages and changelogs compressed; -n keeps the name and time out of
  # the header, so the same text always gives the same bytes.
  find_program(CALCULATOR_GZIP gzip REQUIRED)
  set(compressed)
  foreach(source doc/calculator.1 cmake/debian/changelog)
    get_filename_component(name ${source} NAME)
    set(copy ${PROJECT_BINARY_DIR}/debian/${name})
    add_custom_command(OUTPUT ${copy}.gz
                       COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${copy}
                       COMMAND ${CALCULATOR_GZIP} -9 -n -f ${copy}
                       DEPENDS ${PROJECT_SOURCE_DIR}/${source}
                       VERBATIM)
    list(APPEND compressed ${copy}.gz)
  endforeach()
  add_custom_target(calculator_compressed_documents ALL DEPENDS ${compressed})
  install(FILES ${PROJECT_BINARY_DIR}/debian/calculator.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The licence in Debian's machine-readable form: its text comes from LICENSE, indented, blank
  # lines as " .".
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${CALCULATOR_LICENSE}")
  set(CALCULATOR_COPYRIGHT "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^.*\n\n(Permission is hereby granted)" "\\1" CALCULATOR_LICENSE_TEXT "${CALCULATOR_LICENSE}")
  string(STRIP "${CALCULATOR_LICENSE_TEXT}" CALCULATOR_LICENSE_TEXT)
  string(REPLACE "\n\n" "\n.\n" CALCULATOR_LICENSE_TEXT "${CALCULATOR_LICENSE_TEXT}")
  string(REPLACE "\n" "\n " CALCULATOR_LICENSE_TEXT " ${CALCULATOR_LICENSE_TEXT}")
  configure_file(cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)

  set(CALCULATOR_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${CALCULATOR_DOC_DIR})
  # Only the package carries lintian's override: cpack installs this component, a plain
  # `cmake --install` does not.
  install(FILES cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ${PROJECT_NAME} COMPONENT debian_package EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Debian's synopsis is a noun phrase without an article.
string(REGEX REPLACE "^(A|An|The) " "" CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "A question-and-answer calculator for the text console. It greets you by
name, can play a short text-art intro, and offers ten single-precision
operations (addition, subtraction, multiplication, division, integer
remainder, absolute value, square root, ceiling, floor, power) with a
definition of each: in coloured boxes on a terminal, as plain text from a
pipe.")
set(CPACK_PACKAGE_CONTACT "${CALCULATOR_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
# Directories made while packing get these rights whatever the umask of the one who packs.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(cmake/CPackProjectConfig.cmake.in ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  # Everything a plain install has, and the package's own component.
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
                                   "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian_package;/")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CALCULATOR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A cross build's toolchain names the target's architecture as dpkg does (arm64, armhf); otherwise
# cpack asks dpkg for this machine's.
if(CALCULATOR_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CALCULATOR_DEBIAN_ARCHITECTURE})
endif()

# A statically linked program needs no shared library, so the package depends on nothing. A
# dynamically linked one (-DCALCULATOR_STATIC=OFF, or a sanitizer build) has its dependencies
# computed by dpkg-shlibdeps, from the dpkg-dev package.
get_target_property(calculator_program_link_options calculator_program LINK_OPTIONS)
if("-static" IN_LIST calculator_program_link_options)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
