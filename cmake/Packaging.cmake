# Installing like any desktop application, and the Debian package made from
# the same install rules. Included at the end of the top-level file, after
# every program target exists.

# A Windows build makes a zip and an installer laid out for Windows instead.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackages.cmake)
  return()
endif()

include(GNUInstallDirs)

# Directories the install creates are 0755 whatever the umask, as a package
# must ship them.
set(UMORVEK_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${UMORVEK_DIRECTORY_PERMISSIONS})
set(UMORVEK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/umorvek)

# Manual pages and the changelog go out compressed as Debian wants them:
# -9 for the smallest, -n for no name and time stamp, so builds are
# reproducible.
set(UMORVEK_COMPRESSED)
function(umorvek_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${output}"
    VERBATIM)
  set(UMORVEK_COMPRESSED ${UMORVEK_COMPRESSED} ${output} PARENT_SCOPE)
endfunction()

set(UMORVEK_MAN_BUILD_DIR ${PROJECT_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${UMORVEK_MAN_BUILD_DIR})
umorvek_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/changelog.gz)
umorvek_gzip(${PROJECT_SOURCE_DIR}/packaging/man/umorvek-cli.1 ${UMORVEK_MAN_BUILD_DIR}/umorvek-cli.1.gz)
if(TARGET umorvek)
  umorvek_gzip(${PROJECT_SOURCE_DIR}/packaging/man/umorvek.1 ${UMORVEK_MAN_BUILD_DIR}/umorvek.1.gz)
endif()
add_custom_target(umorvek_compressed_docs ALL DEPENDS ${UMORVEK_COMPRESSED})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${UMORVEK_DOC_DIR})

# The command line.
install(TARGETS umorvek-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${UMORVEK_MAN_BUILD_DIR}/umorvek-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion/umorvek-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME umorvek-cli)
# zsh looks in vendor-completions under /usr, where the distribution's
# packages put theirs, and in site-functions under any other prefix
# (/usr/local); the prefix is known only when the install runs.
set(UMORVEK_ZSH_COMPLETION ${PROJECT_SOURCE_DIR}/packaging/completion/_umorvek-cli)
install(CODE "
  string(REGEX REPLACE \"/+$\" \"\" umorvek_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  if(umorvek_prefix STREQUAL \"/usr\")
    set(umorvek_zsh_folder vendor-completions)
  else()
    set(umorvek_zsh_folder site-functions)
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zsh/\${umorvek_zsh_folder}\"
       TYPE FILE FILES \"${UMORVEK_ZSH_COMPLETION}\")
")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion/umorvek-cli.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# The desktop program, its menu entry, icon and software-centre description.
if(TARGET umorvek)
  install(TARGETS umorvek RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${UMORVEK_MAN_BUILD_DIR}/umorvek.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/umorvek.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/umorvek.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/io.github.umorvek.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # "Open in UMorvek" in the file managers' menus, as plain files where
  # they read them: Dolphin's service menus and the shared file-manager
  # actions. Nautilus reads scripts from each user's own folder only: its
  # script is installed for a user to link there (the manual page says how).
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/filemanager/umorvek-servicemenu.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus RENAME umorvek.desktop)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/filemanager/umorvek-action.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/file-manager/actions RENAME umorvek.desktop)
  install(PROGRAMS "${PROJECT_SOURCE_DIR}/packaging/filemanager/Open in UMorvek"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/umorvek/nautilus-scripts)
endif()

set(UMORVEK_MAINTAINER "UMorvek developers <umorvek@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME umorvek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR UMorvek)
set(CPACK_PACKAGE_CONTACT "${UMORVEK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encrypt, hash and wipe files in place")
set(CPACK_PACKAGE_DESCRIPTION [[
UMorvek encrypts files in place with Twofish in CBC mode under a password,
writes the SHA-1 digest of each file to a report beside it, and wipes files
by overwriting them in passes before deleting them. It comes as a desktop
program (umorvek) and a command-line companion for scripts (umorvek-cli).]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${UMORVEK_DIRECTORY_PERMISSIONS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${UMORVEK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
find_program(UMORVEK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(UMORVEK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
elseif(TARGET umorvek)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libqt6widgets6")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()
if(TARGET umorvek)
  # The window is laid out for these metrics of Arial and Courier New.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation2)
endif()
include(CPack)

# Builds the package and checks it as Debian's tools would. The sanitized
# build is never shipped, so it is not packaged.
if(UMORVEK_BUILD_TESTS AND NOT UMORVEK_SANITIZE)
  if(TARGET umorvek)
    set(UMORVEK_PACKAGE_HAS_GUI 1)
  else()
    set(UMORVEK_PACKAGE_HAS_GUI 0)
  endif()
  add_test(NAME PackageTest
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/PackageTest.sh
                   ${PROJECT_BINARY_DIR} ${CMAKE_CPACK_COMMAND} ${UMORVEK_PACKAGE_HAS_GUI})
  set_tests_properties(PackageTest PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()
