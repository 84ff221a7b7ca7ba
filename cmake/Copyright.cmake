# The copyright's years and holder as packaging/copyright states them, for
# the programs' --version, the Windows resources and the installer, so that
# none of them disagrees with it. Included by the top-level file before the
# programs are defined.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/copyright UMORVEK_COPYRIGHT_LINE
     REGEX "^Copyright: " LIMIT_COUNT 1)
if(NOT UMORVEK_COPYRIGHT_LINE MATCHES "^Copyright: ([0-9-]+) (.+)$")
  message(FATAL_ERROR "packaging/copyright has no line 'Copyright: YEAR HOLDER'")
endif()
set(UMORVEK_COPYRIGHT_YEARS ${CMAKE_MATCH_1})
set(UMORVEK_COPYRIGHT_HOLDER ${CMAKE_MATCH_2})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/copyright)
# The line --version prints under the program's name: plain ASCII, which
# any terminal and locale shows.
set(UMORVEK_COPYRIGHT_NOTICE "Copyright (C) ${UMORVEK_COPYRIGHT_YEARS} ${UMORVEK_COPYRIGHT_HOLDER}")
