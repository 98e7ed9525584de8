# Cross build of the Windows programs with Debian's mingw-w64: 32-bit
# console programs that run on every 32- and 64-bit Windows, each one
# static file that needs nothing but the system's own DLLs.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
#
# The "-posix" compilers are the ones with C++ threads, which GoogleTest
# needs. Tests run under Wine, found on PATH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ZDR_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZDR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZDR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZDR_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZDR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(ZDR_WINE wine)
if(ZDR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZDR_WINE})
endif()
