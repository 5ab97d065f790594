# Builds for another Debian architecture, ROUNDTRIP_ARCH, with Debian's cross compiler for it, against a
# sysroot, ROUNDTRIP_SYSROOT, that holds that architecture's own Debian packages of the library (filled by
# scripts/cross.sh); the cross compiler's C library lives under /usr/<triplet>. Test binaries run under
# qemu-user, which finds that C library through -L and the library's folder through the guest's
# LD_LIBRARY_PATH.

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

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER "${ROUNDTRIP_TRIPLET}-gcc")
set(CMAKE_CXX_COMPILER "${ROUNDTRIP_TRIPLET}-g++")
set(CMAKE_LIBRARY_ARCHITECTURE "${ROUNDTRIP_TRIPLET}")
# Libraries and headers come only from the sysroot and the cross C library, never from the host.
set(CMAKE_FIND_ROOT_PATH "${ROUNDTRIP_SYSROOT}" "/usr/${ROUNDTRIP_TRIPLET}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The linker resolves the library's own dependencies in the sysroot too.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${ROUNDTRIP_SYSROOT}/usr/lib/${ROUNDTRIP_TRIPLET}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")

find_program(ROUNDTRIP_QEMU NAMES "qemu-${_qemu_cpu}" NO_CMAKE_FIND_ROOT_PATH)
if(NOT ROUNDTRIP_QEMU)
  message(FATAL_ERROR "qemu-${_qemu_cpu} is not installed: install Debian's qemu-user (apt-get install qemu-user)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${ROUNDTRIP_QEMU}" -L "/usr/${ROUNDTRIP_TRIPLET}"
    -E "LD_LIBRARY_PATH=${ROUNDTRIP_SYSROOT}/usr/lib/${ROUNDTRIP_TRIPLET}")
# GoogleTest for the target is built from the sources of Debian's googletest package.
set(ROUNDTRIP_GOOGLETEST_SOURCE /usr/src/googletest/googletest)
