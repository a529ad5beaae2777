# Cross-build for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# Debian's default flavour uses Win32 threads, without std::mutex, which
# GoogleTest needs; its -posix flavour has it (winpthread, linked statically).
find_program(VANTREL_MINGW_GCC NAMES x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-gcc)
find_program(VANTREL_MINGW_GXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
# Without it CMake would go on with the host's compiler and fail much later.
if(NOT VANTREL_MINGW_GCC OR NOT VANTREL_MINGW_GXX)
  message(FATAL_ERROR "The MinGW-w64 compiler x86_64-w64-mingw32-g++ is not installed: "
                      "install it (Debian: apt-get install g++-mingw-w64-x86-64) and configure again.")
endif()
set(CMAKE_C_COMPILER ${VANTREL_MINGW_GCC})
set(CMAKE_CXX_COMPILER ${VANTREL_MINGW_GXX})
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the Windows test programs under Wine where it is installed.
find_program(VANTREL_WINE wine)
if(VANTREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTREL_WINE})
endif()
