# The Debian package of the app: `cpack -G DEB` in the build folder. It holds what
# `cmake --install` installs (the program, its desktop entry and icon); the libraries it links
# are found by dpkg-shlibdeps, and the fonts, the Qt platform plugins and the keyring that it
# needs at run time are listed here.
# Installing and packaging take what is built and do not build the whole tree (with its tests)
# first: build the program (`cmake --build build --target varnolt-store-app`), then install or pack.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_PACKAGE_NAME "varnolt-store-app")
set(CPACK_PACKAGE_VENDOR "Varnolt")
set(CPACK_PACKAGE_CONTACT "Varnolt <support@varnolt.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "KORVA companion app for the browser POS")
set(CPACK_PACKAGE_DESCRIPTION
    "Connects the shop's browser POS to EC card terminals (easyZVT), CashGuard cash recyclers and the customer display.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Varnolt Store App")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VN_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-inter, fonts-material-design-icons-iconfont, gnome-keyring")

include(CPack)
