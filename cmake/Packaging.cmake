# `cpack -G DEB` in a release build makes the package `velmora`, installing under /usr. Shared library
# dependencies come from dpkg-shlibdeps; what Qt loads as a plugin is named here by hand: the SVG
# icon engine draws the applications' icons, the image formats read covers in WebP, and Qt's Wayland
# platform opens the settings window in a Wayland session without XWayland. The X11 platform comes
# with Qt's GUI library itself.
# The Debian convention for who builds a package (DEBFULLNAME, DEBEMAIL) names the maintainer; the
# project has no address of its own to put there.
if(DEFINED ENV{DEBEMAIL})
    set(default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
    set(default_maintainer "Velmora developers <velmora@velmora.invalid>")
endif()
set(VELMORA_PACKAGE_MAINTAINER "${default_maintainer}" CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Velmora developers")
set(CPACK_PACKAGE_CONTACT "${VELMORA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Live state and a media player in a panel at the top of the screen")
set(CPACK_PACKAGE_DESCRIPTION "A black panel at the top centre of the screen that continues the camera
notch or floats as a pill. It shows the music that plays, the camera or screen
sharing in use, the volume and brightness levels and the lock state, and opens
into a media player for any MPRIS player.")
set(CPACK_STRIP_FILES ON)
# Install under the packaging prefix itself (with DESTDIR), so that paths written at install time,
# such as the desktop entry's Exec, are those of the installed system.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-image-formats-plugins, qt6-wayland")

# Every Debian package carries its copyright and, compressed, its changelog.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(changelog "${CMAKE_BINARY_DIR}/package/changelog")
file(WRITE "${changelog}" "velmora (${PROJECT_VERSION}) unstable; urgency=medium

  * Velmora ${PROJECT_VERSION}.

 -- ${VELMORA_PACKAGE_MAINTAINER}  ${changelog_date}
")
execute_process(COMMAND gzip -9nf "${changelog}" COMMAND_ERROR_IS_FATAL ANY)
install(FILES "${changelog}.gz" "${PROJECT_SOURCE_DIR}/data/copyright" DESTINATION share/doc/velmora)

include(CPack)
