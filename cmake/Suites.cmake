# The test command's suites, one CTest test each, which ./scripts/test.sh runs with ctest --preset suites
# once it has readied the machine. ROUNDTRIP_SUITE_LIST names every suite; ROUNDTRIP_SUITE_JOBS is how many
# jobs each gives its own builds and tests; the file ROUNDTRIP_NOT_RUN holds a line "NAME<TAB>OUTCOME" for
# each suite whose set-up said it cannot be had here ("skipped: REASON") or failed ("failed: REASON");
# ROUNDTRIP_TARBALLS is on when the package builds can be made here.
enable_testing()
set(_root "${PROJECT_SOURCE_DIR}")
set(_not_run "")
if(EXISTS "${ROUNDTRIP_NOT_RUN}")
  file(STRINGS "${ROUNDTRIP_NOT_RUN}" _not_run)
endif()

# Two fixtures that others need first, each made once in a run: the ci build, whose program every other
# build compares its report with, and the package builds' tarballs. The test command starts both while it
# readies the machine; here each is finished, or fails once, saying why.
add_test(NAME reference-build COMMAND "${CMAKE_COMMAND}" --build --preset ci WORKING_DIRECTORY "${_root}")
set_tests_properties(reference-build PROPERTIES FIXTURES_SETUP reference)
if(ROUNDTRIP_TARBALLS)
  add_test(NAME package-tarballs
    COMMAND bash -c "source scripts/setup.sh && source scripts/debian-tools.sh && build_tarball \"$(dpkg --print-architecture)\""
    WORKING_DIRECTORY "${_root}")
  set_tests_properties(package-tarballs PROPERTIES FIXTURES_SETUP tarballs)
endif()

# The longest suites first on a first run, so that the short ones fill in around them; later runs order
# them by the times CTest measured.
set(_costs readme 10 contributing 9 debian-checks 8 fuzzing 7 coverage 6 windows-x64 5 windows-x86 5)
foreach(_name IN LISTS ROUNDTRIP_SUITE_LIST)
  set(_outcome "")
  foreach(_line IN LISTS _not_run)
    if(_line MATCHES "^${_name}\t(.*)$")
      set(_outcome "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(_outcome MATCHES "^skipped: (.*)$")
    add_test(NAME ${_name} COMMAND "${_root}/tests/checks/Skip.sh" "${CMAKE_MATCH_1}")
  elseif(_outcome MATCHES "^failed: (.*)$")
    add_test(NAME ${_name} COMMAND sh -c "echo \"failed: $0\" >&2; exit 1" "${CMAKE_MATCH_1}")
  elseif(_name STREQUAL "coverage")
    add_test(NAME ${_name} COMMAND scripts/coverage.sh)
  elseif(_name STREQUAL "fuzzing")
    add_test(NAME ${_name} COMMAND scripts/fuzz.sh)
  elseif(_name STREQUAL "debian-checks")
    add_test(NAME ${_name} COMMAND scripts/debian-checks.sh)
  elseif(_name STREQUAL "lint")
    add_test(NAME ${_name} COMMAND scripts/lint.sh)
  elseif(_name STREQUAL "readme")
    add_test(NAME ${_name} COMMAND tests/checks/DocCommandsTest.sh "${_root}" README.md)
  elseif(_name STREQUAL "contributing")
    add_test(NAME ${_name} COMMAND tests/checks/DocCommandsTest.sh "${_root}" CONTRIBUTING.md)
  else()
    # A build preset: its configure, build and tests, each given the suite's jobs.
    add_test(NAME ${_name}
      COMMAND sh -c "cmake --preset \"$0\" && cmake --build --preset \"$0\" --parallel \"$1\" && ctest --preset \"$0\" --parallel \"$1\""
              ${_name} ${ROUNDTRIP_SUITE_JOBS})
  endif()
  list(FIND _costs ${_name} _at)
  set(_cost 1)
  if(_at GREATER_EQUAL 0)
    math(EXPR _at "${_at} + 1")
    list(GET _costs ${_at} _cost)
  endif()
  # The static checks configure trees of their own and need no build.
  set(_fixtures "")
  if(NOT _name STREQUAL "lint")
    set(_fixtures reference)
  endif()
  if(ROUNDTRIP_TARBALLS AND _name MATCHES "^(ci|debian-checks|readme|contributing)$")
    list(APPEND _fixtures tarballs)
  endif()
  # No input, as CI gives none; the suite's scripts give their builds the suite's jobs too.
  set_tests_properties(${_name} PROPERTIES
    WORKING_DIRECTORY "${_root}" SKIP_RETURN_CODE 77 PROCESSORS ${ROUNDTRIP_SUITE_JOBS} COST ${_cost}
    TIMEOUT 5400 FIXTURES_REQUIRED "${_fixtures}" ENVIRONMENT "ROUNDTRIP_JOBS=${ROUNDTRIP_SUITE_JOBS}")
endforeach()
