# Installing like any desktop application, and the Debian package made from
# the same install rules. Included at the end of the top-level file, after
# every program target exists.

include(GNUInstallDirs)

install(TARGETS umorvek-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET umorvek)
  install(TARGETS umorvek RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/umorvek.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/umorvek.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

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
include(CPack)
