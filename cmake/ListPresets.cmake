# Prints the names of the presets in CMakePresets.json that a user may name, one per line: those not
# hidden, of the kinds given (configure, build, test, workflow), or of all four. It reads the JSON itself,
# which every CMake from 3.25 on reads alike, where `cmake --list-presets` words its list as its version does.
# Usage: cmake [-DKINDS="configure;test"] -P cmake/ListPresets.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED KINDS)
  set(KINDS configure build test workflow)
endif()
file(READ "${CMAKE_CURRENT_LIST_DIR}/../CMakePresets.json" _presets)
set(_names "")
foreach(_kind IN LISTS KINDS)
  string(JSON _count ERROR_VARIABLE _absent LENGTH "${_presets}" "${_kind}Presets")
  if(_absent OR _count EQUAL 0)
    continue()
  endif()
  math(EXPR _last "${_count} - 1")
  foreach(_index RANGE ${_last})
    string(JSON _name GET "${_presets}" "${_kind}Presets" ${_index} name)
    string(JSON _hidden ERROR_VARIABLE _shown GET "${_presets}" "${_kind}Presets" ${_index} hidden)
    if(_shown OR NOT _hidden)
      string(APPEND _names "${_name}\n")
    endif()
  endforeach()
endforeach()
# message() writes to standard error; the list goes to standard output.
string(REGEX REPLACE "\n$" "" _names "${_names}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${_names}")
