# SPDX-License-Identifier: MIT
# Documentation files in the forms Debian expects, for the install rules of any program of the project.

find_program(QUORBEL_GZIP gzip REQUIRED)

# quorbel_gzip(<target> <file>)
#
# Makes <file>.gz beside <file> as part of the default build, compressed as Debian expects: gzip -9n, best
# compression and no name or time stamp, so that the same text always gives the same bytes.
function(quorbel_gzip target file)
  add_custom_command(
    OUTPUT ${file}.gz
    COMMAND ${QUORBEL_GZIP} -9n --force --keep ${file}
    DEPENDS ${file}
    COMMENT "Compressing ${file}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${file}.gz)
endfunction()

# quorbel_add_man_page(<program> <source>)
#
# Installs the manual page of an installed program as man1/<program>.1.gz. <source> is troff for section 1,
# configured with @ONLY: it may name @MAN_PROGRAM@ (the program), @MAN_PROGRAM_UPPER@ (for .TH),
# @PROJECT_NAME@, @PROJECT_VERSION@ and any other variable of the build. An installed program needs only its
# install(TARGETS) rule and this call; the packaging test checks every program in the package for its page.
function(quorbel_add_man_page program source)
  set(MAN_PROGRAM ${program})
  string(TOUPPER ${program} MAN_PROGRAM_UPPER)
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
  configure_file(${source} ${page} @ONLY)
  quorbel_gzip(${program}_man_page ${page})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
