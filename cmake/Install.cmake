# What `cmake --install` puts where, and the packages CPack makes of it: two .debs (the viewer,
# and tarvok-import with GDAL's libraries, which a viewer alone has no use for) and a .tar.gz
# of both from the Linux build, a .zip from the Windows cross build.
#
# Linux (GNU layout):                     Windows (the unpacked zip):
#   bin/tarvok, tools, tarvok-demo          tarvok.exe, "Tarvok demo.bat"
#   bin/tarvok-import (component import)
#   share/tarvok/demo/                      demo/
#   share/doc/tarvok/                       LICENSE.txt, THIRD-PARTY.md, README.md
#   share/applications/tarvok.desktop
include(GNUInstallDirs)
# Everything but the importer is the viewer's package.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME viewer)

set(TARVOK_PACKAGE_MAINTAINER "The Tarvok developers <tarvok-dev@example.org>"
    CACHE STRING "Maintainer named in the .deb")

if(WIN32)
  set(TARVOK_INSTALL_BINDIR .)
  set(TARVOK_INSTALL_DEMODIR demo)
  set(TARVOK_INSTALL_DOCDIR .)
else()
  set(TARVOK_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(TARVOK_INSTALL_DEMODIR ${CMAKE_INSTALL_DATADIR}/tarvok/demo)
  # Not CMAKE_INSTALL_DOCDIR: that follows the project's name, Tarvok, and the package's
  # files go under the package's name.
  set(TARVOK_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarvok)
endif()

install(TARGETS tarvok RUNTIME DESTINATION ${TARVOK_INSTALL_BINDIR})

# The demo by name, not the folder: a working copy's demo/ may hold what a run left there.
install(FILES demo/scene.txt demo/options.txt demo/terrain.raw demo/terrain.tga
        DESTINATION ${TARVOK_INSTALL_DEMODIR})
install(FILES demo/${TARVOK_FONT_IMAGE} demo/${TARVOK_FONT_DIR}/LICENSE.txt
        DESTINATION ${TARVOK_INSTALL_DEMODIR}/${TARVOK_FONT_DIR})

if(WIN32)
  # CRLF, as cmd expects of a batch file.
  configure_file("packaging/Tarvok demo.bat.in" "Tarvok demo.bat" NEWLINE_STYLE CRLF)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/Tarvok demo.bat" DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES THIRD-PARTY.md README.md DESTINATION .)
else()
  # The asset generators go along for whoever wants a landscape of their own; a Windows user
  # of the zip wants the viewer only.
  foreach(tool IN ITEMS make_terrain make_font_image)
    if(TARGET ${tool})
      install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
  endforeach()
  if(TARGET tarvok-import)
    install(TARGETS tarvok-import RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT import)
  endif()

  # The launcher finds the demo relative to itself, so that one script serves /usr, any
  # --prefix and an unpacked tarball alike.
  file(RELATIVE_PATH TARVOK_DEMO_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR}
       ${CMAKE_INSTALL_FULL_DATADIR}/tarvok/demo)
  configure_file(packaging/tarvok-demo.in tarvok-demo @ONLY)
  install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/tarvok-demo DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES packaging/tarvok.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  install(FILES README.md LICENSE THIRD-PARTY.md DESTINATION ${TARVOK_INSTALL_DOCDIR})
  install(FILES demo/${TARVOK_FONT_DIR}/LICENSE.txt DESTINATION ${TARVOK_INSTALL_DOCDIR}
          RENAME LICENSE-font.txt)
endif()

# A project that takes Tarvok in with add_subdirectory makes its own packages.
if(NOT TARVOK_IS_TOP_LEVEL)
  return()
endif()

set(CPACK_PACKAGE_NAME tarvok)
set(CPACK_PACKAGE_VENDOR "The Tarvok developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Real-time heightmap terrain viewer on OpenGL 1.1")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarvok reads a scene of an 8-bit heightmap and a TGA texture, sorts the terrain's \
patches into an octree, culls them against the view frustum and draws what is visible over a \
reference grid; mouse and keys fly the camera. tarvok-demo starts it on the bundled demo.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tarvok-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
  # Unpacked by "Extract all", which already makes a folder named after the zip.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_PACKAGE_FILE_NAME tarvok-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVOK_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # dpkg-shlibdeps (dpkg-dev, which build-essential brings) names the packages of the
  # libraries the programs link: SDL2, GLU and libOpenGL, FreeType for make_font_image, the C
  # and C++ runtimes; apt then pulls them in for `apt-get install ./tarvok_*.deb`. SDL loads
  # libGL.so.1 (GLX, and through it Mesa's driver) only at run time, which no link shows, so
  # libgl1 is named by hand; CPack puts the computed list after it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # One .deb a component: tarvok_VERSION_ARCH.deb, the viewer as before, and
  # tarvok-import_VERSION_ARCH.deb, which brings GDAL and the viewer it writes scenes for.
  # The .tar.gz stays one tree of both.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL viewer)
  set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME tarvok)
  set(CPACK_DEBIAN_VIEWER_PACKAGE_DEPENDS libgl1)
  # CPack puts the one summary line above each package's own text.
  set(CPACK_DEBIAN_VIEWER_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  if(TARGET tarvok-import)
    list(APPEND CPACK_COMPONENTS_ALL import)
    set(CPACK_DEBIAN_IMPORT_PACKAGE_NAME tarvok-import)
    set(CPACK_DEBIAN_IMPORT_PACKAGE_SECTION science)
    set(CPACK_COMPONENT_IMPORT_DEPENDS viewer)
    set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
    set(CPACK_DEBIAN_IMPORT_DESCRIPTION
        "tarvok-import turns an elevation model that GDAL reads (GeoTIFF, SRTM .hgt, ESRI ASCII \
grid and more) into a scene folder the Tarvok viewer runs as it is.")
  endif()
endif()

include(CPack)
