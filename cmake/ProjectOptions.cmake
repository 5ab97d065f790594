# Interface targets that carry the project's compiler settings to every target that links them.

set(ROUNDTRIP_SANITIZERS "" CACHE STRING "Sanitizers to build with, as for -fsanitize= (for example address,undefined)")
option(ROUNDTRIP_HARDENING "Build with the hardening flags Debian builds its packages with" ON)
option(ROUNDTRIP_COVERAGE "Count which lines and branches run, with GCC's --coverage, for gcovr" OFF)

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)

add_library(roundtrip_warnings INTERFACE)
target_compile_options(roundtrip_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wformat=2 -Werror=format-security
  $<$<BOOL:${ROUNDTRIP_WARNINGS_AS_ERRORS}>:-Werror>)

add_library(roundtrip_options INTERFACE)
target_compile_features(roundtrip_options INTERFACE cxx_std_20)
# Release builds carry debug information, which changes no code, so that the debug-symbols package can turn
# an installed program's run-time error address into its line.
target_compile_options(roundtrip_options INTERFACE $<$<CONFIG:Release>:-g>)

if(ROUNDTRIP_SANITIZERS)
  # No recovery: the first finding stops the process, so a test cannot pass over it.
  target_compile_options(roundtrip_options INTERFACE
    -fsanitize=${ROUNDTRIP_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(roundtrip_options INTERFACE -fsanitize=${ROUNDTRIP_SANITIZERS})
elseif(ROUNDTRIP_HARDENING)
  # Fortification needs an optimised build, and sanitizers replace it.
  target_compile_options(roundtrip_options INTERFACE
    -fstack-protector-strong
    $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
  if(WIN32)
    # MinGW-w64's stack protector and fortified functions live in libssp, linked statically below.
    target_link_options(roundtrip_options INTERFACE -Wl,--dynamicbase -Wl,--nxcompat
      $<$<EQUAL:${CMAKE_SIZEOF_VOID_P},8>:-Wl,--high-entropy-va>)
    target_link_libraries(roundtrip_options INTERFACE ssp)
  else()
    target_link_options(roundtrip_options INTERFACE -Wl,-z,relro -Wl,-z,now)
  endif()
endif()

if(WIN32)
  # No MinGW runtime DLL need lie beside the program; the library, linked by its import library's path,
  # stays a DLL.
  target_link_options(roundtrip_options INTERFACE -static)
  # The same sources give the same image wherever and whenever they are built, as Debian's packages do.
  target_link_options(roundtrip_options INTERFACE -Wl,--no-insert-timestamp)
  target_compile_options(roundtrip_options INTERFACE "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
endif()

if(ROUNDTRIP_COVERAGE)
  target_compile_options(roundtrip_options INTERFACE --coverage)
  target_link_options(roundtrip_options INTERFACE --coverage)
endif()

# The program's own code throws nothing, so it needs neither exception tables nor a C++ runtime library,
# which saves loading one at every start.
add_library(roundtrip_program INTERFACE)
target_compile_options(roundtrip_program INTERFACE -fno-exceptions -fno-rtti)

# True when building for 32-bit x86, where the program decodes with the library's fast form.
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  set(ROUNDTRIP_TARGET_X86_32 TRUE)
else()
  set(ROUNDTRIP_TARGET_X86_32 FALSE)
endif()

# The Debian name of the architecture built for: the cross presets name it; any other build is the machine's.
if(ROUNDTRIP_ARCH)
  set(ROUNDTRIP_DEBIAN_ARCH "${ROUNDTRIP_ARCH}")
else()
  execute_process(COMMAND dpkg --print-architecture
                  OUTPUT_VARIABLE ROUNDTRIP_DEBIAN_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
