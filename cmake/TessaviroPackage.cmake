# The Debian packages, made by CPack (cpack -G DEB in the build directory) from one
# build, one per install component:
#   tessaviro        the programs, the demo, the desktop files; no web engine
#   tessaviro-flash  the Flash part (the module the player loads) and Ruffle
# Depends is computed from each package's libraries by dpkg-shlibdeps, plus what the
# programs load at run time without linking it: Qt's platform and picture plugins,
# GStreamer's plugins, the MIDI soundfont, the fonts the captions are drawn with, Qt's
# Wayland platform (tessaviro-idle starts the saver on a Wayland session's own), and for
# Flash the web engine's helper process.
include_guard(GLOBAL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaviro)
set(CPACK_PACKAGE_VENDOR "Tessaviro")
set(CPACK_PACKAGE_CONTACT "Tessaviro developers <tessaviro@localhost>")
# The package installs where the programs were built to look for their files.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(STATUS "The Debian packages will install under ${CMAKE_INSTALL_PREFIX}, not /usr")
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL main)
if(TESSAVIRO_FLASH)
    list(APPEND CPACK_COMPONENTS_ALL flash)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_MAIN_PACKAGE_NAME tessaviro)
set(CPACK_COMPONENT_MAIN_DESCRIPTION "player for packaged slideshow screen savers
Tessaviro Player plays screen savers made of pictures, transitions, melodies,
video clips and Flash movies, packaged as .scr files: in a window, full screen,
as an XScreenSaver or xsecurelock saver, with its settings dialog. It adds
thumbnails of .scr files to file managers and installs savers into XScreenSaver.
Flash slides need the package tessaviro-flash; without it they are skipped.")
set(main_depends
    qt6-qpa-plugins
    qt6-wayland
    qt6-image-formats-plugins
    libqt6svg6
    gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good
    gstreamer1.0-plugins-bad
    gstreamer1.0-libav
    "timgm6mb-soundfont | fluid-soundfont-gm | musescore-general-soundfont"
    fonts-dejavu-core
    fonts-liberation2)
list(JOIN main_depends ", " CPACK_DEBIAN_MAIN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_MAIN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-ugly, gstreamer1.0-pulseaudio | gstreamer1.0-alsa")
# A default install stays lean: the line that skips a Flash slide names what to add.
set(CPACK_DEBIAN_MAIN_PACKAGE_SUGGESTS "tessaviro-flash, xscreensaver, xsecurelock")

set(CPACK_DEBIAN_FLASH_PACKAGE_NAME tessaviro-flash)
set(CPACK_COMPONENT_FLASH_DESCRIPTION "Flash slides for Tessaviro Player
The module that plays the Flash movies of Tessaviro screen savers, with Ruffle
inside Qt's web engine. A movie reaches no network and no file.")
# The module is loaded only by the player of the same build.
set(CPACK_DEBIAN_FLASH_PACKAGE_DEPENDS "tessaviro (= ${PROJECT_VERSION}), libqt6webenginecore6-bin")
# Ruffle was in the one package of 0.1: an upgrade hands its files over cleanly.
set(CPACK_DEBIAN_FLASH_PACKAGE_REPLACES "tessaviro (<< 0.2.0)")
set(CPACK_DEBIAN_FLASH_PACKAGE_BREAKS "tessaviro (<< 0.2.0)")
include(CPack)
