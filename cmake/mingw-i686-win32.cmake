# The shipped executable's compiler: MinGW-w64's win32 thread model, so that
# nothing links the POSIX thread library (see mingw-i686.cmake).
set(TAMSOLVINE_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
