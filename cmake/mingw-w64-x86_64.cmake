# Cross-builds KONVTAL.exe on Linux with Debian's mingw-w64 (package
# g++-mingw-w64-x86-64):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The win32 threading variant is taken where it is installed: the program
# starts its one other thread with the system's own call (StartWorker,
# process-win32.cc), and that variant links statically without winpthread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KONVTAL_MINGW_TARGET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER
  NAMES ${KONVTAL_MINGW_TARGET}-gcc-win32 ${KONVTAL_MINGW_TARGET}-gcc)
find_program(CMAKE_CXX_COMPILER
  NAMES ${KONVTAL_MINGW_TARGET}-g++-win32 ${KONVTAL_MINGW_TARGET}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${KONVTAL_MINGW_TARGET}-windres)
if(NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR "${KONVTAL_MINGW_TARGET}-g++ not found: install "
                      "g++-mingw-w64-x86-64")
endif()

# Headers and libraries from the cross sysroot only; tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KONVTAL_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Built programs run on this host under wine, through the launcher that the
# end-to-end tests use.
get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR
  "${CMAKE_CURRENT_LIST_DIR}/../tests/e2e/wine-run" ABSOLUTE)
