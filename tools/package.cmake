# The Debian package (make deb): the installed tree under /usr. Its
# dependencies are written here rather than worked out from the files, since
# SDL2 is only a recommendation: the window backend is loaded only when there
# is a display, and a headless run needs none of it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VIEWERS_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Mandelbrot viewers developers <viewers@example.org>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1 (>= 3.0), libdeflate0 (>= 1.0), libmpfr6 (>= 4.0), libgmp10 (>= 2:6.0)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0 (>= 2.0.12), libx11-6")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive viewers of the Mandelbrot set, with posters and movies")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
tileview fills the screen with tiles interpolated from sample orbits;
traceview traces the edges of the regions of equal iteration count. Both
run on a small virtual PC of their own, in an SDL2 window or headless to
PNG, and zoom far past the precision of doubles. viewof prints the
command line of a recorded session's last view; batchview makes posters
larger than any screen and zoom movies, locally or on a Slurm cluster.")
# Debian's copyright and changelog, compressed as its policy asks.
install(FILES ${CMAKE_SOURCE_DIR}/tools/package/copyright DESTINATION ${VIEWERS_INSTALL_DOCDIR})
execute_process(COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/tools/package/changelog
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${VIEWERS_INSTALL_DOCDIR})
include(CPack)
