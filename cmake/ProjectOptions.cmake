# Interface targets that carry the project's compiler settings to every target that links them.

add_library(roundtrip_warnings INTERFACE)
target_compile_options(roundtrip_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  $<$<BOOL:${ROUNDTRIP_WARNINGS_AS_ERRORS}>:-Werror>)

add_library(roundtrip_options INTERFACE)
target_compile_features(roundtrip_options INTERFACE cxx_std_20)
