# Cross-compiling for 32-bit Windows on x86 with MinGW-w64.
#
# The compiler comes in two thread models. The tests use the posix one:
# GoogleTest needs std::mutex and std::thread, which only it has. The shipped
# executable uses the win32 one (mingw-i686-win32.cmake), which links no POSIX
# thread library: that library calls functions Windows XP does not have, and
# the program's own threads need none of it.
if(NOT TAMSOLVINE_MINGW_THREADS)
    set(TAMSOLVINE_MINGW_THREADS posix)
endif()

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER   i686-w64-mingw32-gcc-${TAMSOLVINE_MINGW_THREADS})
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-${TAMSOLVINE_MINGW_THREADS})
set(CMAKE_RC_COMPILER  i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Tests run under Wine on the build machine.
find_program(WINE_PROGRAM wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_PROGRAM})
