# Where `cmake --install` puts the program and its documents, and the Debian packages CPack builds of
# them: the program's and its debug symbols', laid out as Debian lays out its own.

include(GNUInstallDirs)

set(ROUNDTRIP_PACKAGE_MAINTAINER "The roundtrip developers <roundtrip@example.invalid>"
    CACHE STRING "The Debian packages' Maintainer field and changelog signature: a name and an e-mail address")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(ROUNDTRIP_PACKAGE_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")

# The manual page and the changelog are installed as Debian wants them: compressed, with no time stamp.
configure_file("${PROJECT_SOURCE_DIR}/packaging/changelog.in" changelog.Debian @ONLY)
set(_documents "")
foreach(_pair IN ITEMS "${PROJECT_SOURCE_DIR}/doc/roundtrip.1|roundtrip.1.gz"
                       "${PROJECT_BINARY_DIR}/changelog.Debian|changelog.Debian.gz")
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _source)
  list(GET _pair 1 _compressed)
  add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/${_compressed}"
    COMMAND gzip -9n -c "${_source}" > "${PROJECT_BINARY_DIR}/${_compressed}"
    DEPENDS "${_source}" VERBATIM)
  list(APPEND _documents "${PROJECT_BINARY_DIR}/${_compressed}")
endforeach()
add_custom_target(compressed_documents ALL DEPENDS ${_documents})

install(TARGETS roundtrip RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_BINARY_DIR}/roundtrip.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
# The licence is stated in the copyright file, which names Debian's copy of its whole text.
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/packaging/copyright"
              "${PROJECT_BINARY_DIR}/changelog.Debian.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/lintian-overrides" RENAME roundtrip
        DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME roundtrip)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one NRV2E compression round trip through the UCL library")
# CPack does not wrap these lines; each must stay within Debian's 80 columns after its leading space.
set(CPACK_PACKAGE_DESCRIPTION [[roundtrip builds a fixed 1 MiB text of number words, compresses it with
the UCL library's NRV2E method at level 1 while timing the call, decompresses
it with the library's bounds-checked decoder and prints an exact, repeatable
report of the sizes, the saving and the time the compression took.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The program's debug information goes to roundtrip-dbgsym, under /usr/lib/debug/.build-id/, and the
# program itself is stripped; CPack splits only binaries that are not yet stripped.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_OBJCOPY_EXECUTABLE "${CMAKE_OBJCOPY}")
set(CPACK_READELF_EXECUTABLE "${CMAKE_READELF}")
# Mends what CPack leaves wrong in the debug-symbols package.
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/MendDebugSymbolsPackage.cmake")
# Named here rather than left to CPack, which asks the host and would call a 32-bit build amd64.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${ROUNDTRIP_DEBIAN_ARCH}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ROUNDTRIP_PACKAGE_MAINTAINER}")
# The runtime packages the binary needs (the library's among them) come from dpkg-shlibdeps, never
# from a hand-kept list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
