# Interface targets that carry the project's compiler settings to every target that links them.

add_library(roundtrip_warnings INTERFACE)
target_compile_options(roundtrip_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  $<$<BOOL:${ROUNDTRIP_WARNINGS_AS_ERRORS}>:-Werror>)

add_library(roundtrip_options INTERFACE)
target_compile_features(roundtrip_options INTERFACE cxx_std_20)

# True when building for 32-bit x86, where the program decodes with the library's fast form.
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  set(ROUNDTRIP_TARGET_X86_32 TRUE)
else()
  set(ROUNDTRIP_TARGET_X86_32 FALSE)
endif()
