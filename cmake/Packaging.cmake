# `cpack -G DEB` in a release build makes the package `velmora`, installing under /usr. Shared library
# dependencies come from dpkg-shlibdeps; what Qt loads as a plugin is named here by hand (the SVG
# icon engine draws the applications' icons).
set(VELMORA_PACKAGE_MAINTAINER "Velmora developers <velmora@invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Velmora developers")
set(CPACK_PACKAGE_CONTACT "${VELMORA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Live state and a media player in a panel at the top of the screen")
set(CPACK_PACKAGE_DESCRIPTION "A black panel at the top centre of the screen that continues the camera \
notch or floats as a pill. It shows the music that plays, the camera or screen sharing in use, the \
volume and brightness levels and the lock state, and opens into a media player for any MPRIS player.")
set(CPACK_STRIP_FILES ON)
# Install under the packaging prefix itself (with DESTDIR), so that paths written at install time,
# such as the desktop entry's Exec, are those of the installed system.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")

include(CPack)
