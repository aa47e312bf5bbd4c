# The two packages, made by one `cpack` run in a build tree: a .deb of the usual tree (its
# dependencies found from the shared libraries the program links) and a .tar.gz of the portable
# folder. cpack_per_generator.cmake picks each package's component.
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME pointtool)
set(CPACK_PACKAGE_VENDOR "Wendrel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Nearest point, random points and perpendicular foot on longitude and latitude")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "A small window, with a command line beside it, for three exercises on points\n"
    "given as longitude and latitude: the place of a point list nearest to a known\n"
    "point, a file of random points in a box, and the foot of the perpendicular\n"
    "from a point to a segment.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_HOMEPAGE_URL ${POINTTOOL_CONTACT_URL})
set(CPACK_PACKAGE_CONTACT ${POINTTOOL_MAINTAINER})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_per_generator.cmake)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL desktop portable)

set(CPACK_DEBIAN_PACKAGE_NAME pointtool)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${POINTTOOL_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(POINTTOOL_WINDOW)
  # Qt's X11 platform plugin is a plugin, not a linked library, so shlibdeps cannot see it.
  # Chinese captions need a font that has them, or every one is a row of boxes; the window
  # falls back on it by itself.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wqy-microhei | fonts-noto-cjk")
endif()

set(CPACK_ARCHIVE_FILE_NAME pointtool-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
