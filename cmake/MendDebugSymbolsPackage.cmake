# Run by CPack after it builds the packages (CPACK_POST_BUILD_SCRIPTS): rebuilds the debug-symbols
# package as Debian builds its own. CPack lists absolute staging paths in its md5sums, leaves the debug
# file executable, gives it no documentation and no source; Debian's -dbgsym packages point their
# documentation at the main package's, built from the same source.

foreach(_package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _package MATCHES "\\.ddeb$")
    continue()
  endif()
  get_filename_component(_work "${_package}" DIRECTORY)
  set(_root "${_work}/dbgsym-root")
  file(REMOVE_RECURSE "${_root}")
  execute_process(COMMAND dpkg-deb -R "${_package}" "${_root}" COMMAND_ERROR_IS_FATAL ANY)

  file(GLOB_RECURSE _debug_files RELATIVE "${_root}" "${_root}/usr/lib/debug/*")
  set(_sums "")
  foreach(_file IN LISTS _debug_files)
    file(CHMOD "${_root}/${_file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 "${_root}/${_file}" _sum)
    string(APPEND _sums "${_sum}  ${_file}\n")
  endforeach()
  file(MAKE_DIRECTORY "${_root}/usr/share/doc")
  file(CREATE_LINK "${CPACK_PACKAGE_NAME}" "${_root}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym" SYMBOLIC)
  # Policy allows that link between packages of one source, so the control file names it as Debian's do.
  file(READ "${_root}/DEBIAN/control" _control)
  file(WRITE "${_root}/DEBIAN/control" "Source: ${CPACK_PACKAGE_NAME}\n${_control}")

  file(WRITE "${_root}/DEBIAN/md5sums" "${_sums}")

  file(REMOVE "${_package}")
  execute_process(COMMAND dpkg-deb --root-owner-group -b "${_root}" "${_package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${_root}")
endforeach()
