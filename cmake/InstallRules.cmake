# Where `cmake --install` puts the program and its documents, under any prefix; the Debian packages are
# built from this install by debhelper (debian/), which adds the copyright and changelog and compresses.

include(GNUInstallDirs)

install(TARGETS roundtrip RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/doc/roundtrip.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
