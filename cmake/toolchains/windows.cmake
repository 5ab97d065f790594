# Builds for Windows ROUNDTRIP_WINDOWS_TARGET, x64 or x86, with Debian's MinGW-w64 POSIX-thread compilers,
# whose C++ runtime links statically, against the library's DLL that scripts/lib/windows.sh builds into
# ROUNDTRIP_SYSROOT; tests run under Wine in the prefix beside it, which both targets' builds share.

# CMake's compiler checks read this file again in projects of their own, which get only these variables;
# without ROUNDTRIP_BUILD_TESTS there, a build without tests would ask for Wine all the same.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ROUNDTRIP_WINDOWS_TARGET ROUNDTRIP_SYSROOT ROUNDTRIP_BUILD_TESTS)
if(ROUNDTRIP_WINDOWS_TARGET STREQUAL "x64")
  set(ROUNDTRIP_TRIPLET x86_64-w64-mingw32)
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
elseif(ROUNDTRIP_WINDOWS_TARGET STREQUAL "x86")
  set(ROUNDTRIP_TRIPLET i686-w64-mingw32)
  set(CMAKE_SYSTEM_PROCESSOR x86)
else()
  message(FATAL_ERROR "The Windows toolchain needs ROUNDTRIP_WINDOWS_TARGET x64 or x86; use a preset such as windows-x64")
endif()
if(NOT ROUNDTRIP_SYSROOT)
  message(FATAL_ERROR "The Windows toolchain needs ROUNDTRIP_SYSROOT, where the library's DLL is built")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/../PrepareCommand.cmake")
roundtrip_require_program(ROUNDTRIP_WINDOWS_CXX "${ROUNDTRIP_TRIPLET}-g++-posix" "windows-${ROUNDTRIP_WINDOWS_TARGET}")

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER "${ROUNDTRIP_TRIPLET}-gcc-posix")
set(CMAKE_CXX_COMPILER "${ROUNDTRIP_TRIPLET}-g++-posix")
set(CMAKE_RC_COMPILER "${ROUNDTRIP_TRIPLET}-windres")
set(CMAKE_FIND_ROOT_PATH "${ROUNDTRIP_SYSROOT}" "/usr/${ROUNDTRIP_TRIPLET}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine runs the test binaries; a build without tests, such as a zip's, needs none.
if(DEFINED ROUNDTRIP_BUILD_TESTS AND NOT ROUNDTRIP_BUILD_TESTS)
  return()
endif()
# The loader of the target's word size, as Debian's wine is the 32-bit one whenever that is installed, and it
# hands a 64-bit program to start.exe, whose second process can fail to start on its own.
if(ROUNDTRIP_WINDOWS_TARGET STREQUAL "x64")
  find_program(ROUNDTRIP_WINE_LOADER NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  roundtrip_require_found(ROUNDTRIP_WINE_LOADER "Wine's 64-bit loader (Debian's wine64)" "windows-x64")
else()
  roundtrip_require_program(ROUNDTRIP_WINE_LOADER wine "windows-${ROUNDTRIP_WINDOWS_TARGET}")
endif()
# Named by full path, as the program tests start the emulator's first word with execv.
find_program(ROUNDTRIP_ENV NAMES env NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# No address randomisation, for the loader and every Wine process it starts: Debian's Wine has no preloader
# to reserve its fixed pages, and a 64-bit heap placed at random can cover Wine's shared page at 0x7ffe0000,
# which ends the loader at once with status 1 and, under WINEDEBUG=-all, without a word.
find_program(ROUNDTRIP_SETARCH NAMES setarch NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(ROUNDTRIP_WINE_START "${ROUNDTRIP_SETARCH}" --addr-no-randomize "${ROUNDTRIP_WINE_LOADER}")
# Without a runtime folder, Wine's search for a Wayland display writes to the first program's standard error.
set(ROUNDTRIP_WINE_RUNTIME "${CMAKE_BINARY_DIR}/wine-runtime")
file(MAKE_DIRECTORY "${ROUNDTRIP_WINE_RUNTIME}")
file(CHMOD "${ROUNDTRIP_WINE_RUNTIME}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# One prefix for both targets, as Wine's 64-bit prefix runs 32-bit programs too once the 32-bit Wine is in.
cmake_path(GET ROUNDTRIP_SYSROOT PARENT_PATH _sysroots)
set(ROUNDTRIP_WINE_PREFIX "${_sysroots}/wine")
set(CMAKE_CROSSCOMPILING_EMULATOR "${ROUNDTRIP_ENV}" WINEDEBUG=-all "WINEPREFIX=${ROUNDTRIP_WINE_PREFIX}"
    "WINEPATH=${ROUNDTRIP_SYSROOT}/bin" "XDG_RUNTIME_DIR=${ROUNDTRIP_WINE_RUNTIME}" ${ROUNDTRIP_WINE_START})
set(ROUNDTRIP_GOOGLETEST_SOURCE /usr/src/googletest/googletest)
