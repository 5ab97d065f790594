# Finds the UCL compression library (Debian's libucl-dev) and defines the imported target UCL::UCL.
#
# Result variables: UCL_FOUND, UCL_VERSION, UCL_INCLUDE_DIRS, UCL_LIBRARIES.
# Cache variables:  UCL_INCLUDE_DIR, UCL_LIBRARY.
#
# An unrelated configuration-language library also ships a "ucl.h" and a "libucl"; this module accepts
# only a header at ucl/ucl.h and a library that links ucl_nrv2e_99_compress, so it cannot pick that one.

include(CheckCXXSourceCompiles)
include(CMakePushCheckState)
include(FindPackageHandleStandardArgs)

find_path(UCL_INCLUDE_DIR NAMES ucl/ucl.h ucl/uclconf.h)
# The shared library only (on Windows the DLL, through its import library), so that the library's security
# updates reach the program and tests can preload a shim.
if(WIN32)
  find_library(UCL_LIBRARY NAMES libucl.dll.a)
  find_file(UCL_DLL NAMES libucl-1.dll PATH_SUFFIXES bin)
  mark_as_advanced(UCL_DLL)
else()
  find_library(UCL_LIBRARY NAMES ${CMAKE_SHARED_LIBRARY_PREFIX}ucl${CMAKE_SHARED_LIBRARY_SUFFIX})
endif()
mark_as_advanced(UCL_INCLUDE_DIR UCL_LIBRARY)

set(_ucl_reason "")
if(UCL_INCLUDE_DIR AND EXISTS "${UCL_INCLUDE_DIR}/ucl/uclconf.h")
  file(STRINGS "${UCL_INCLUDE_DIR}/ucl/uclconf.h" _ucl_version_line
       REGEX "^#define[ \t]+UCL_VERSION_STRING[ \t]+\"[^\"]*\"")
  string(REGEX REPLACE "^.*\"([^\"]*)\".*$" "\\1" UCL_VERSION "${_ucl_version_line}")
  unset(_ucl_version_line)
endif()

if(UCL_INCLUDE_DIR AND UCL_LIBRARY AND NOT DEFINED CACHE{UCL_LINKS_NRV2E})
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_INCLUDES "${UCL_INCLUDE_DIR}")
  set(CMAKE_REQUIRED_LIBRARIES "${UCL_LIBRARY}")
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
    #include <ucl/ucl.h>
    int main() {
      return ucl_init() + ucl_nrv2e_99_compress(nullptr, 0, nullptr, nullptr, nullptr, 1, nullptr, nullptr);
    }
  ]] UCL_LINKS_NRV2E)
  cmake_pop_check_state()
endif()
if(UCL_INCLUDE_DIR AND UCL_LIBRARY AND NOT UCL_LINKS_NRV2E)
  set(_ucl_reason "${UCL_LIBRARY} does not provide ucl_nrv2e_99_compress: it is not the UCL compression library. ")
endif()

# Another architecture's library is unpacked, and Windows' built, into the build's sysroot, never the host's.
include(PrepareCommand)
if(ROUNDTRIP_WINDOWS_TARGET)
  roundtrip_prepare_command(_ucl_prepare "windows-${ROUNDTRIP_WINDOWS_TARGET}")
  set(_ucl_remedy "The folder ${ROUNDTRIP_SYSROOT} lacks the library's DLL for Windows ${ROUNDTRIP_WINDOWS_TARGET}: run ${_ucl_prepare}, which builds it from Debian's source package.")
elseif(ROUNDTRIP_ARCH)
  roundtrip_prepare_command(_ucl_prepare "${ROUNDTRIP_ARCH}")
  set(_ucl_remedy "The sysroot ${ROUNDTRIP_SYSROOT} lacks Debian's libucl-dev for ${ROUNDTRIP_ARCH}: run ${_ucl_prepare}, which fills it, or says that this Debian release has no library for ${ROUNDTRIP_ARCH}.")
else()
  roundtrip_prepare_command(_ucl_prepare release)
  set(_ucl_remedy "Install Debian's package libucl-dev (apt-get install libucl-dev), or run ${_ucl_prepare}, which installs it.")
endif()
unset(_ucl_prepare)
find_package_handle_standard_args(UCL
  REQUIRED_VARS UCL_LIBRARY UCL_INCLUDE_DIR UCL_LINKS_NRV2E
  VERSION_VAR UCL_VERSION
  REASON_FAILURE_MESSAGE "${_ucl_reason}${_ucl_remedy}")
unset(_ucl_remedy)
unset(_ucl_reason)

if(UCL_FOUND)
  set(UCL_INCLUDE_DIRS "${UCL_INCLUDE_DIR}")
  set(UCL_LIBRARIES "${UCL_LIBRARY}")
  if(NOT TARGET UCL::UCL AND WIN32)
    # MinGW's linker orders imported DLLs by their import libraries' paths, so the path is relative: to the
    # build tree's top, where Ninja links, or to the linking targets' folders, one below it, where make does.
    if(CMAKE_GENERATOR MATCHES "Ninja")
      file(RELATIVE_PATH _ucl_relative "${CMAKE_BINARY_DIR}" "${UCL_LIBRARY}")
    else()
      file(RELATIVE_PATH _ucl_relative "${CMAKE_BINARY_DIR}/app" "${UCL_LIBRARY}")
    endif()
    add_library(UCL::UCL INTERFACE IMPORTED)
    set_target_properties(UCL::UCL PROPERTIES
      INTERFACE_LINK_LIBRARIES "-Wl,${_ucl_relative}"
      INTERFACE_INCLUDE_DIRECTORIES "${UCL_INCLUDE_DIR}")
    unset(_ucl_relative)
  elseif(NOT TARGET UCL::UCL)
    add_library(UCL::UCL UNKNOWN IMPORTED)
    set_target_properties(UCL::UCL PROPERTIES
      IMPORTED_LOCATION "${UCL_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${UCL_INCLUDE_DIR}")
  endif()
endif()
