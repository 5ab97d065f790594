# Where `cmake --install` puts the program and its documents, and the Debian package CPack builds of them.

include(GNUInstallDirs)

install(TARGETS roundtrip RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/doc/roundtrip.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE"
              "${PROJECT_SOURCE_DIR}/packaging/copyright"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME roundtrip)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one NRV2E compression round trip through the UCL library")
set(CPACK_PACKAGE_DESCRIPTION [[roundtrip builds a fixed 1 MiB text of number words, compresses it with the
UCL library's NRV2E method at level 1 while timing the call, decompresses it with
the library's bounds-checked decoder and prints an exact, repeatable report of
the sizes, the saving and the time the compression took.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# Named here rather than left to CPack, which asks the host and would call a 32-bit build amd64.
if(ROUNDTRIP_TARGET_X86_32)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
else()
  execute_process(COMMAND dpkg --print-architecture
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The roundtrip developers <roundtrip@example.invalid>")
# The runtime packages the binary needs (the library's among them) come from dpkg-shlibdeps, never
# from a hand-kept list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
