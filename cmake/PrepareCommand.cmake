# Sets the variable out to the command that prepares this machine for the build being configured, for the
# messages that name what it lacks: ./scripts/prepare.sh with the preset whose folder the build tree is, or
# with fallback.
function(roundtrip_prepare_command out fallback)
  cmake_path(GET CMAKE_BINARY_DIR PARENT_PATH _parent)
  cmake_path(GET CMAKE_BINARY_DIR FILENAME _name)
  cmake_path(SET _presets_folder NORMALIZE "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../build")
  if(_parent STREQUAL _presets_folder)
    set(${out} "./scripts/prepare.sh ${_name}" PARENT_SCOPE)
  else()
    set(${out} "./scripts/prepare.sh ${fallback}" PARENT_SCOPE)
  endif()
endfunction()

# Stops, naming what and the command that installs it, when the result variable found is false. That
# command may find that this release cannot have the build (no Wine, no library for an architecture), and
# the message says so.
function(roundtrip_require_found found what fallback)
  if(NOT ${found})
    roundtrip_prepare_command(_prepare "${fallback}")
    message(FATAL_ERROR "${what} is not installed here: run ${_prepare}, which installs what this build needs "
                        "or says why this Debian release cannot have it")
  endif()
endfunction()

# Finds the program name into the cache variable var, or stops, naming the command that prepares it.
function(roundtrip_require_program var name fallback)
  find_program(${var} NAMES "${name}" NO_CMAKE_FIND_ROOT_PATH)
  roundtrip_require_found(${var} "${name}" "${fallback}")
endfunction()
