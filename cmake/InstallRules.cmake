# Where `cmake --install` puts the program and its documents; debhelper adds the copyright and changelog.

include(GNUInstallDirs)

install(TARGETS roundtrip RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The manual page's exit statuses come from the README's and the Windows guide's tables, read again when
# either changes.
set(_exit_status_sources "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/doc/windows.md"
                         "${PROJECT_SOURCE_DIR}/scripts/exit-statuses.sh")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_exit_status_sources})
execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/exit-statuses.sh" man
                OUTPUT_VARIABLE EXIT_STATUS OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _exit_status_result)
if(NOT _exit_status_result EQUAL 0)
  message(FATAL_ERROR "scripts/exit-statuses.sh found no exit status tables in README.md and doc/windows.md")
endif()
set(ROUNDTRIP_MANUAL_PAGE "${PROJECT_BINARY_DIR}/doc/roundtrip.1")
configure_file("${PROJECT_SOURCE_DIR}/doc/roundtrip.1.in" "${ROUNDTRIP_MANUAL_PAGE}" @ONLY)
install(FILES "${ROUNDTRIP_MANUAL_PAGE}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
