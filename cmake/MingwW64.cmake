# Cross-building for 64-bit Windows with Debian's mingw-w64 (the POSIX
# threads variant, which std::thread needs), tested under Wine:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/MingwW64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and the threads library linked in: each .exe
# runs alone, with no DLL of the compiler's beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests (and anything else CMake runs of ours) run under Wine. scripts/test.sh
# sets UMORVEK_WINE_RUNNER to its wrapper, which runs them as an unprivileged
# user in a prefix of that user's.
if(DEFINED ENV{UMORVEK_WINE_RUNNER})
  set(CMAKE_CROSSCOMPILING_EMULATOR $ENV{UMORVEK_WINE_RUNNER})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
