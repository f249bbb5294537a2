# SPDX-License-Identifier: MIT
# Installation into the desktop (executable and its manual page, menu entry, icons, AppStream metainfo, the
# licence and changelog) and the Debian package. Every destination is relative, so the same rules serve
# `cmake --install --prefix`, staging and CPack.

set(QUORBEL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# The 48x48 PNG is drawn from the scalable icon, so the two never differ.
find_program(QUORBEL_RSVG_CONVERT rsvg-convert REQUIRED)
set(QUORBEL_ICON_SVG ${QUORBEL_PACKAGING_DIR}/${QUORBEL_APP_ID}.svg)
set(QUORBEL_ICON_PNG ${PROJECT_BINARY_DIR}/packaging/48x48/${QUORBEL_APP_ID}.png)
add_custom_command(
  OUTPUT ${QUORBEL_ICON_PNG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/48x48
  COMMAND ${QUORBEL_RSVG_CONVERT} --width=48 --height=48 --format=png --output=${QUORBEL_ICON_PNG} ${QUORBEL_ICON_SVG}
  DEPENDS ${QUORBEL_ICON_SVG}
  COMMENT "Drawing the 48x48 icon"
  VERBATIM)
add_custom_target(quorbel_icon_png ALL DEPENDS ${QUORBEL_ICON_PNG})

install(TARGETS ${QUORBEL_EXECUTABLE} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
quorbel_add_man_page(${QUORBEL_EXECUTABLE} ${QUORBEL_PACKAGING_DIR}/window-program.1.in)
install(FILES ${QUORBEL_PACKAGING_DIR}/${QUORBEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUORBEL_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${QUORBEL_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
install(FILES ${QUORBEL_PACKAGING_DIR}/${QUORBEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# share/doc/<package>: the licence in Debian's machine-readable form, the changelog compressed as Debian
# expects (gzip -9n: no name or time stamp), and the README, which the manual pages point to for the layout.
set(QUORBEL_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog)
configure_file(${QUORBEL_PACKAGING_DIR}/changelog.in ${QUORBEL_CHANGELOG} @ONLY)
quorbel_gzip(quorbel_changelog ${QUORBEL_CHANGELOG})
install(FILES ${QUORBEL_PACKAGING_DIR}/copyright ${QUORBEL_CHANGELOG}.gz ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "Quorbel")
set(CPACK_PACKAGE_CONTACT "Quorbel maintainers <maintainers@quorbel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary in front as the synopsis line; this is the extended description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A desktop program that packs up to 64 chosen files into one data file of\n"
    "512-byte sectors: a table sector of 64 slots (start sector and sector count\n"
    "of each file), then the files back to back, each padded to its last sector.\n"
    "The command-line program quorbel-data-file creates, lists, verifies and\n"
    "extracts such data files for scripts and build servers.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
# The libraries come from dpkg-shlibdeps; Qt's platform plugins are loaded at run time, so shlibdeps cannot see
# them, and without them no window opens.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
# The package's programs carry no symbol table or debug information, whatever the build type.
set(CPACK_STRIP_FILES ON)
include(CPack)
