# The rooms hold: a file of a room that includes a header of a room above
# it does not compile, and one that includes a room below it does.
#   cmake -DCOMPILER=... -DVIEWS=<build>/rooms -DWORK=<folder> -P RoomsTest.cmake
set(cases
  # room       header                    expected
  "crypto      platform/FileSystem.h     refused"
  "memory      crypto/Tools.h            refused"
  "memory      platform/FileSystem.h     refused"
  "platform    memory/LockedMemory.h     refused"
  "platform    crypto/Tools.h            refused"
  "format      journal/Journal.h         refused"
  "format      run/RunState.h            refused"
  "journal     run/RunState.h            refused"
  "journal     operations/Crypt.h        refused"
  "run         journal/Journal.h         refused"
  "run         operations/Hash.h         refused"
  "operations  ui/WindowLogic.h          refused"
  "operations  cli/Arguments.h           refused"
  "ui          cli/Arguments.h           refused"
  "format      crypto/Sha1.h             compiles"
  "crypto      memory/LockedMemory.h     compiles"
  "run         memory/SecretText.h       compiles"
  "journal     format/Journal.h          compiles"
  "run         platform/FileSystem.h     compiles"
  "operations  run/RunState.h            compiles"
  "operations  journal/RegionTransform.h compiles"
  "ui          operations/RunOperation.h compiles"
)
file(MAKE_DIRECTORY ${WORK})
set(failed 0)
foreach(case ${cases})
  string(REGEX MATCHALL "[^ ]+" fields "${case}")
  list(GET fields 0 room)
  list(GET fields 1 header)
  list(GET fields 2 expected)
  file(WRITE ${WORK}/probe.cpp "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I ${VIEWS}/${room} ${WORK}/probe.cpp
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status EQUAL 0)
    set(seen compiles)
  # GCC's words and clang's.
  elseif(out MATCHES "${header}: No such file" OR out MATCHES "'${header}' file not found")
    set(seen refused)
  else()
    set(seen "failed otherwise: ${out}")
  endif()
  if(NOT seen STREQUAL expected)
    message("${room} including ${header}: expected ${expected}, ${seen}")
    set(failed 1)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "a room sees what it should not, or misses what it should")
endif()
