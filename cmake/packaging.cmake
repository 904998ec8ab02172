# `cpack` in the build folder makes vantoro_<version>_amd64.deb from what
# `cmake --install` installs. Its dependencies come from the libraries the
# programs link (dpkg-shlibdeps), plus the font the windows are drawn with.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantoro)
set(CPACK_PACKAGE_VENDOR Vantoro)
set(CPACK_PACKAGE_CONTACT "Vantoro <support@vantoro.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch audio and video converter with ready-made presets")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Vantoro converts many video and audio files at once. Each file of the job list\n"
    "gets one of 197 presets in 24 output categories, from Blu-ray and AVCHD video to\n"
    "phones, smart TVs and audio, H.265, AV1, VP9, lossless audio, stream copy\n"
    "without re-encoding and hardware encoders, with six adjustable advanced\n"
    "choices. The window shows each file's progress and previews the selected\n"
    "file. The command vantoro-cli converts without a window.")
# All four parts of the version (the package's name carries it too).
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts in Chinese come from Qt's translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, qt6-translations-l10n")
# Folders open through xdg-open; on Wayland the window runs without Qt's
# Wayland plugin through XWayland. The file dialogs are the desktop's own
# through a platform theme (the portal's or GTK's), Qt's without one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-wayland, xdg-utils, qt6-xdgdesktopportal-platformtheme | qt6-gtk-platformtheme")
# The completion sound is played by one of these.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pulseaudio-utils | pipewire-bin | alsa-utils")

include(CPack)
