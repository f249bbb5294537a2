# SPDX-License-Identifier: MIT
# The uninstall of a `cmake --install`: `cmake --build <build> --target uninstall` removes the files of the
# build folder's install_manifest.txt, then the folders that installs from this build folder made, once they are
# empty. Folders that were there before (~/.local/bin, /usr/local/share) stay.
#
# Every install first writes down, in install_folders.txt beside the manifest, which of its destination folders
# do not exist yet, together with the missing folders above them. The destinations are read from the generated
# install scripts, so a new install rule needs nothing here.

set(QUORBEL_INSTALL_FOLDERS ${PROJECT_BINARY_DIR}/install_folders.txt)

# Runs before any file is installed: the first install rule of the project.
install(CODE "
  set(quorbel_record \"${QUORBEL_INSTALL_FOLDERS}\")
  set(quorbel_scripts \"${PROJECT_BINARY_DIR}/cmake_install.cmake\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/record_new_folders.cmake\")")

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DQUORBEL_MANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
          -DQUORBEL_FOLDERS=${QUORBEL_INSTALL_FOLDERS} -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  COMMENT "Removing the files of ${PROJECT_BINARY_DIR}/install_manifest.txt and the folders the install made"
  VERBATIM)
