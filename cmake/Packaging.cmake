# Installing and packing: `cmake --install <build> --prefix P` gives P/bin/calculator and
# P/share/man/man1/calculator.1; `cpack -G DEB` in the build folder packs the same into a .deb.

include(GNUInstallDirs)

install(TARGETS calculator_program RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/calculator.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CALCULATOR_PACKAGE_MAINTAINER "Calculator maintainers <maintainers@users.noreply.c-seed-40dbc8b8.example>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "A question-and-answer calculator for the text console. It greets you by
name, can play a short text-art intro, and offers ten single-precision
operations (addition, subtraction, multiplication, division, integer
remainder, absolute value, square root, ceiling, floor, power) with a
definition of each: in coloured boxes on a terminal, as plain text from a
pipe.")
set(CPACK_PACKAGE_CONTACT "${CALCULATOR_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CALCULATOR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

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
