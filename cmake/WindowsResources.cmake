# The resources every Windows program of ours carries: a manifest, the
# version information and the icon, compiled by windres. Included by the
# top-level file when building for Windows; each program calls
#   umorvek_windows_resources(TARGET "File description")
# with the description Windows shows for the file.

enable_language(RC)

# Company and copyright as packaging/copyright states them (cmake/Copyright.cmake).
set(UMORVEK_COPYRIGHT_TEXT "Copyright © ${UMORVEK_COPYRIGHT_YEARS} ${UMORVEK_COPYRIGHT_HOLDER}")

function(umorvek_windows_resources target description)
  set(UMORVEK_RC_NAME ${target})
  set(UMORVEK_RC_DESCRIPTION ${description})
  set(UMORVEK_RC_COMPANY ${UMORVEK_COPYRIGHT_HOLDER})
  set(UMORVEK_RC_COPYRIGHT ${UMORVEK_COPYRIGHT_TEXT})
  set(UMORVEK_RC_VERSION4 ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
  set(UMORVEK_RC_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
  set(UMORVEK_RC_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/umorvek.ico)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(UMORVEK_RC_MANIFEST ${out}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/umorvek.manifest.in ${out}.manifest @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/umorvek.rc.in ${out}.rc @ONLY)
  # windres reads the manifest and the icon, which no dependency scan sees.
  set_source_files_properties(${out}.rc PROPERTIES
    OBJECT_DEPENDS "${UMORVEK_RC_MANIFEST};${UMORVEK_RC_ICON}")
  target_sources(${target} PRIVATE ${out}.rc)
endfunction()
