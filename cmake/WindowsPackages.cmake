# The Windows download, built with the programs: a portable zip and an
# installer, both holding the same files laid out for Windows (the programs,
# README.txt and LICENSE.txt side by side; no manual pages, no shell
# completion). Included by cmake/Packaging.cmake when building for Windows.
#   build-windows/umorvek-VERSION-win64.zip
#   build-windows/umorvek-VERSION-setup.exe   (NSIS, Debian package nsis)

option(UMORVEK_WINDOWS_INSTALLER "Build the Windows installer with makensis" ON)

# What a Windows user gets: the programs, and the two texts under names
# Windows opens with a double click, with Windows' line ends: a readme of
# its own (the Markdown one links to pages the download does not hold) and
# the licence.
set(UMORVEK_WINDOWS_PROGRAMS umorvek-cli)
if(TARGET umorvek)
  list(APPEND UMORVEK_WINDOWS_PROGRAMS umorvek)
endif()
set(texts_dir ${PROJECT_BINARY_DIR}/windows-texts)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${texts_dir}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${texts_dir}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
set(UMORVEK_WINDOWS_TEXTS README.txt LICENSE.txt)

# The files gathered in one folder, exactly as the zip holds them and the
# installer installs them; the programs stripped of their debugging
# information, as the Debian package ships them.
set(stage ${PROJECT_BINARY_DIR}/windows-package)
file(MAKE_DIRECTORY ${stage})
set(UMORVEK_WINDOWS_FILES)
foreach(program ${UMORVEK_WINDOWS_PROGRAMS})
  add_custom_command(OUTPUT ${stage}/${program}.exe
    COMMAND ${CMAKE_STRIP} -o ${stage}/${program}.exe $<TARGET_FILE:${program}>
    DEPENDS ${program}
    VERBATIM)
  list(APPEND UMORVEK_WINDOWS_FILES ${program}.exe)
  install(TARGETS ${program} RUNTIME DESTINATION .)
endforeach()
foreach(name ${UMORVEK_WINDOWS_TEXTS})
  add_custom_command(OUTPUT ${stage}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${texts_dir}/${name} ${stage}/${name}
    DEPENDS ${texts_dir}/${name}
    VERBATIM)
  list(APPEND UMORVEK_WINDOWS_FILES ${name})
  install(FILES ${texts_dir}/${name} DESTINATION .)
endforeach()
list(TRANSFORM UMORVEK_WINDOWS_FILES PREPEND ${stage}/ OUTPUT_VARIABLE staged)

# The zip, by CMake itself, with no top folder: Windows' "Extract All" makes
# the folder from the zip's name. A fixed time stamp keeps it the same from
# build to build.
set(UMORVEK_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/umorvek-${PROJECT_VERSION}-win64.zip)
add_custom_command(OUTPUT ${UMORVEK_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${UMORVEK_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${UMORVEK_WINDOWS_ZIP} --format=zip "--mtime=2026-01-01 00:00:00 UTC"
          -- ${UMORVEK_WINDOWS_FILES}
  WORKING_DIRECTORY ${stage}
  DEPENDS ${staged}
  COMMENT "Packing ${UMORVEK_WINDOWS_ZIP}"
  VERBATIM)
set(packages ${UMORVEK_WINDOWS_ZIP})

if(UMORVEK_WINDOWS_INSTALLER)
  find_program(UMORVEK_MAKENSIS makensis)
  if(NOT UMORVEK_MAKENSIS)
    message(FATAL_ERROR "makensis, which builds the installer, is not installed (Debian package nsis); "
                        "install it, or configure with -DUMORVEK_WINDOWS_INSTALLER=OFF")
  endif()
  # What the installer scripts take from the build: the version and the
  # publisher, the file lists (so that they install and remove exactly what
  # the zip holds, and wait for exactly its programs), and where their
  # output goes. A file rather than makensis' command line, which would read
  # the copyright sign in the locale's character set.
  set(UMORVEK_WINDOWS_SETUP ${PROJECT_BINARY_DIR}/umorvek-${PROJECT_VERSION}-setup.exe)
  set(uninstallers ${PROJECT_BINARY_DIR}/windows-uninstaller)
  set(icon ${PROJECT_SOURCE_DIR}/packaging/windows/umorvek.ico)
  set(settings ${PROJECT_BINARY_DIR}/umorvek-setup.nsh)
  set(nsh "; Written by cmake/WindowsPackages.cmake for packaging/windows/*.nsi.\n")
  string(APPEND nsh "!define VERSION \"${PROJECT_VERSION}\"\n")
  string(APPEND nsh "!define PUBLISHER \"${UMORVEK_COPYRIGHT_HOLDER}\"\n")
  string(APPEND nsh "!define COPYRIGHT \"${UMORVEK_COPYRIGHT_TEXT}\"\n")
  string(APPEND nsh "!define ICON \"${icon}\"\n")
  string(APPEND nsh "!define SETUP_FILE \"${UMORVEK_WINDOWS_SETUP}\"\n")
  string(APPEND nsh "!define UNINSTALLER_FOLDER \"${uninstallers}\"\n")
  if(TARGET umorvek)
    string(APPEND nsh "!define WINDOW\n")
  endif()
  string(APPEND nsh "!macro ForEachFile MACRO\n")
  foreach(name ${UMORVEK_WINDOWS_FILES})
    string(APPEND nsh "  !insertmacro \${MACRO} \"${name}\"\n")
  endforeach()
  string(APPEND nsh "!macroend\n!macro ForEachProgram MACRO\n")
  foreach(program ${UMORVEK_WINDOWS_PROGRAMS})
    string(APPEND nsh "  !insertmacro \${MACRO} \"${program}.exe\"\n")
  endforeach()
  string(APPEND nsh "!macroend\n")
  file(CONFIGURE OUTPUT ${settings} CONTENT "${nsh}" @ONLY)

  set(scripts ${PROJECT_SOURCE_DIR}/packaging/windows)
  # The uninstallers first, one for each install mode: the setup carries both.
  set(uninstaller_files)
  foreach(mode AllUsers CurrentUser)
    file(MAKE_DIRECTORY ${uninstallers}/${mode})
    add_custom_command(OUTPUT ${uninstallers}/${mode}/uninstall.exe
      COMMAND ${UMORVEK_MAKENSIS} -V2 -INPUTCHARSET UTF8 -DSETTINGS=${settings} -DMODE=${mode} ${scripts}/uninstall.nsi
      DEPENDS ${scripts}/uninstall.nsi ${scripts}/common.nsh ${icon} ${settings}
      COMMENT "Building ${uninstallers}/${mode}/uninstall.exe"
      VERBATIM)
    list(APPEND uninstaller_files ${uninstallers}/${mode}/uninstall.exe)
  endforeach()
  # -NOCD: the files are named relative to the staging folder, the working one.
  add_custom_command(OUTPUT ${UMORVEK_WINDOWS_SETUP}
    COMMAND ${UMORVEK_MAKENSIS} -V2 -NOCD -INPUTCHARSET UTF8 -DSETTINGS=${settings} ${scripts}/umorvek.nsi
    WORKING_DIRECTORY ${stage}
    DEPENDS ${staged} ${uninstaller_files} ${scripts}/umorvek.nsi ${scripts}/common.nsh ${icon} ${settings}
    COMMENT "Building ${UMORVEK_WINDOWS_SETUP}"
    VERBATIM)
  list(APPEND packages ${UMORVEK_WINDOWS_SETUP})
endif()

add_custom_target(umorvek_windows_packages ALL DEPENDS ${packages})

# Both tried under Wine, as the unprivileged user scripts/windows.sh sets up.
if(UMORVEK_BUILD_TESTS)
  if(TARGET umorvek)
    set(has_window 1)
  else()
    set(has_window 0)
  endif()
  set(test_script ${PROJECT_SOURCE_DIR}/tests/WindowsPackageTest.sh)
  add_test(NAME WindowsZip
           COMMAND bash ${test_script} zip ${UMORVEK_WINDOWS_ZIP} ${PROJECT_VERSION} ${has_window})
  add_test(NAME WindowsResources
           COMMAND bash ${test_script} resources ${UMORVEK_WINDOWS_ZIP} $<TARGET_FILE:WindowsResourcesTest>)
  set(package_tests WindowsZip WindowsResources)
  if(UMORVEK_WINDOWS_INSTALLER)
    add_test(NAME WindowsInstaller
             COMMAND bash ${test_script} installer ${UMORVEK_WINDOWS_SETUP} ${PROJECT_VERSION} ${has_window}
                     ${UMORVEK_COPYRIGHT_HOLDER} $<TARGET_FILE:WindowsSetupPages>)
    list(APPEND package_tests WindowsInstaller)
  endif()
  set_tests_properties(${package_tests} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
  if(UMORVEK_WINDOWS_INSTALLER)
    # Its German pages change the regional settings that other tests read
    # until it puts them back.
    set_tests_properties(WindowsInstaller PROPERTIES RUN_SERIAL TRUE)
  endif()
endif()
