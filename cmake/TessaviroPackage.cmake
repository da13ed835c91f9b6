# The Debian package, made by CPack (cpack -G DEB in the build directory). Depends is
# computed from the programs' libraries by dpkg-shlibdeps, plus what they load at run
# time without linking it: Qt's platform and picture plugins, GStreamer's plugins,
# the MIDI soundfont and the fonts the captions are drawn with.
include_guard(GLOBAL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaviro)
set(CPACK_PACKAGE_VENDOR "Tessaviro")
set(CPACK_PACKAGE_CONTACT "Tessaviro developers <tessaviro@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for packaged slideshow screen savers")
set(CPACK_PACKAGE_DESCRIPTION "Tessaviro Player plays screen savers made of pictures, transitions, melodies,
video clips and Flash movies, packaged as .scr files: in a window, full screen,
as an XScreenSaver or xsecurelock saver, with its settings dialog. It adds
thumbnails of .scr files to file managers and installs savers into XScreenSaver.")
# The package installs where the programs were built to look for their files.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(STATUS "The Debian package will install under ${CMAKE_INSTALL_PREFIX}, not /usr")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(tessaviro_runtime_depends
    qt6-qpa-plugins
    qt6-image-formats-plugins
    libqt6svg6
    gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good
    gstreamer1.0-plugins-bad
    gstreamer1.0-libav
    "timgm6mb-soundfont | fluid-soundfont-gm | musescore-general-soundfont"
    fonts-dejavu-core
    fonts-liberation2)
if(TESSAVIRO_FLASH)
    # The web engine's helper process is in a package of its own.
    list(APPEND tessaviro_runtime_depends libqt6webenginecore6-bin)
endif()
list(JOIN tessaviro_runtime_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-ugly, gstreamer1.0-pulseaudio | gstreamer1.0-alsa")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver, xsecurelock")
include(CPack)
