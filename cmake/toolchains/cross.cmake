# Builds for Debian architecture ROUNDTRIP_ARCH with Debian's cross compiler (or clang, when the preset names
# it) against ROUNDTRIP_SYSROOT, which scripts/lib/cross.sh fills with that architecture's library packages;
# tests run under qemu-user, but i386 ones natively on a 64-bit x86 machine.

# try_compile projects read this file again; these carry the two settings into them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ROUNDTRIP_ARCH ROUNDTRIP_SYSROOT)
if(NOT ROUNDTRIP_ARCH OR NOT ROUNDTRIP_SYSROOT)
  message(FATAL_ERROR "The cross toolchain needs ROUNDTRIP_ARCH and ROUNDTRIP_SYSROOT; use a preset such as s390x")
endif()

file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/architectures.txt" _rows REGEX "^${ROUNDTRIP_ARCH} ")
if(NOT _rows)
  message(FATAL_ERROR "${ROUNDTRIP_ARCH} is not in ${CMAKE_CURRENT_LIST_DIR}/architectures.txt")
endif()
string(REGEX REPLACE " +" ";" _row "${_rows}")
list(GET _row 1 ROUNDTRIP_TRIPLET)
list(GET _row 2 _qemu_cpu)
list(GET _row 3 CMAKE_SYSTEM_PROCESSOR)
list(GET _row 4 CMAKE_LIBRARY_ARCHITECTURE)

include("${CMAKE_CURRENT_LIST_DIR}/../PrepareCommand.cmake")

set(CMAKE_SYSTEM_NAME Linux)
if(CMAKE_CXX_COMPILER MATCHES "clang")
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_C_COMPILER_TARGET "${ROUNDTRIP_TRIPLET}")
  set(CMAKE_CXX_COMPILER_TARGET "${ROUNDTRIP_TRIPLET}")
else()
  roundtrip_require_program(ROUNDTRIP_CROSS_CXX "${ROUNDTRIP_TRIPLET}-g++" "${ROUNDTRIP_ARCH}")
  set(CMAKE_C_COMPILER "${ROUNDTRIP_TRIPLET}-gcc")
  set(CMAKE_CXX_COMPILER "${ROUNDTRIP_TRIPLET}-g++")
endif()
# Libraries and headers come only from the sysroot and the cross C library, never from the host.
set(CMAKE_FIND_ROOT_PATH "${ROUNDTRIP_SYSROOT}" "/usr/${ROUNDTRIP_TRIPLET}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "x86_64" AND ROUNDTRIP_ARCH STREQUAL "i386")
  # The kernel runs these itself; they load the library from Debian's i386 packages on the machine.
  set(CMAKE_CROSSCOMPILING_EMULATOR "")
else()
  roundtrip_require_program(ROUNDTRIP_QEMU "qemu-${_qemu_cpu}" "${ROUNDTRIP_ARCH}")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${ROUNDTRIP_QEMU}" -L "/usr/${ROUNDTRIP_TRIPLET}"
      -E "LD_LIBRARY_PATH=${ROUNDTRIP_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
endif()
# GoogleTest for the target is Debian's own build of it, libgtest-dev, in the sysroot.
