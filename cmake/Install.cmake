# What `cmake --install` puts where, and the packages CPack makes of it: two .debs (the viewer,
# and tarvok-import with GDAL's libraries, which a viewer alone has no use for) and a .tar.gz
# of both from the Linux build, a .zip from the Windows cross build.
#
# Linux (GNU layout):                          Windows (the zip's one folder):
#   bin/tarvok, tarvok-demo,                     "1 Start Tarvok demo.bat", tarvok.exe
#       tarvok-make-terrain, tarvok-make-font
#   bin/tarvok-import (component import)
#   share/tarvok/demo/                           demo/
#   share/man/man1/*.1.gz
#   share/doc/tarvok/ (README, docs/,            LICENSE.txt, THIRD-PARTY.md, README.txt
#       copyright, changelog)
#   share/doc/tarvok-import/ (component import)
#   share/tarvok/examples/dem.tif (component import)
#   share/applications/tarvok.desktop, share/icons/hicolor/scalable/apps/tarvok.svg
#   README.txt (the .tar.gz only: component archive)
include(GNUInstallDirs)
# Everything but the importer is the viewer's package.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME viewer)

set(TARVOK_PACKAGE_MAINTAINER "The Tarvok developers <tarvok-dev@example.org>"
    CACHE STRING "Maintainer named in the .deb")

if(WIN32)
  set(TARVOK_INSTALL_BINDIR .)
  set(TARVOK_INSTALL_DEMODIR demo)
else()
  set(TARVOK_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(TARVOK_INSTALL_DEMODIR ${CMAKE_INSTALL_DATADIR}/tarvok/demo)
endif()

install(TARGETS tarvok RUNTIME DESTINATION ${TARVOK_INSTALL_BINDIR})

# The demo by name, not the folder: a working copy's demo/ may hold what a run left there.
install(FILES demo/scene.txt demo/options.txt demo/terrain.raw demo/terrain.tga
        DESTINATION ${TARVOK_INSTALL_DEMODIR})
install(FILES demo/${TARVOK_FONT_IMAGE} demo/${TARVOK_FONT_DIR}/LICENSE.txt
        DESTINATION ${TARVOK_INSTALL_DEMODIR}/${TARVOK_FONT_DIR})

if(WIN32)
  # CRLF, as cmd and Notepad expect. The batch file is the way in, so its name comes first in
  # the folder however it is listed (Explorer, dir, ls; folders aside): before LICENSE.txt
  # and README.txt, with or without case.
  set(TARVOK_DEMO_BATCH "1 Start Tarvok demo.bat")
  configure_file(packaging/demo.bat.in "${TARVOK_DEMO_BATCH}" NEWLINE_STYLE CRLF)
  configure_file(packaging/README-windows.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${TARVOK_DEMO_BATCH}"
          ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES THIRD-PARTY.md DESTINATION .)
else()
  # Installed under names that say whose they are: a bare make_terrain in /usr/bin could be
  # anyone's. install(TARGETS) cannot rename, and only it strips, so a stripped install
  # (CPack's) strips the renamed copy here.
  function(tarvok_install_renamed target name)
    install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR}
            RENAME ${name} ${ARGN})
    if(CMAKE_STRIP)
      install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\"
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\")
endif()" ${ARGN})
    endif()
  endfunction()

  # The asset generators go along for whoever wants a landscape of their own; a Windows user
  # of the zip wants the viewer only.
  tarvok_install_renamed(make_terrain tarvok-make-terrain)
  set(TARVOK_MAN_PAGES tarvok tarvok-demo tarvok-make-terrain)
  if(TARGET make_font_image)
    tarvok_install_renamed(make_font_image tarvok-make-font)
    list(APPEND TARVOK_MAN_PAGES tarvok-make-font)
  endif()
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
  install(FILES packaging/tarvok.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  # Manual pages and the changelog gzipped as Debian has them: -9, and -n so that the bytes do
  # not change with the build's time.
  # gzip -k keeps the file beside its .gz.
  find_program(TARVOK_GZIP gzip REQUIRED)
  function(tarvok_gzip file)
    add_custom_command(OUTPUT ${file}.gz
      COMMAND ${TARVOK_GZIP} -9nkf ${file}
      DEPENDS ${file} VERBATIM)
  endfunction()

  set(compressed)
  if(TARGET tarvok-import)
    list(APPEND TARVOK_MAN_PAGES tarvok-import)
  endif()
  # Each program's page is written from its own --help at build time (cmake/man_page.cmake),
  # so that it tells the options the program tells; tarvok-demo, which has none, is
  # configured as it stands.
  set(TARVOK_PAGE_PROGRAM_tarvok tarvok)
  set(TARVOK_PAGE_PROGRAM_tarvok-make-terrain make_terrain)
  set(TARVOK_PAGE_PROGRAM_tarvok-make-font make_font_image)
  set(TARVOK_PAGE_PROGRAM_tarvok-import tarvok-import)
  foreach(page IN LISTS TARVOK_MAN_PAGES)
    set(template ${CMAKE_CURRENT_SOURCE_DIR}/packaging/man/${page}.1.in)
    set(program ${TARVOK_PAGE_PROGRAM_${page}})
    if(program)
      add_custom_command(OUTPUT man/${page}.1
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${page}
                -DTEMPLATE=${template} -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1
                -DVERSION=${PROJECT_VERSION}
                -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/man_page.cmake
        DEPENDS ${program} ${template} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/man_page.cmake
        VERBATIM)
    else()
      configure_file(${template} man/${page}.1 @ONLY)
    endif()
    tarvok_gzip(${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1)
    list(APPEND compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz)
    set(component viewer)
    if(page STREQUAL "tarvok-import")
      set(component import)
    endif()
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endforeach()
  # Every page formats without one warning from groff, as lintian checks them.
  if(TARVOK_BUILD_TESTS)
    find_program(TARVOK_GROFF groff)
    if(NOT TARVOK_GROFF)
      message(FATAL_ERROR "The tests check the manual pages with groff, which was not found "
                          "(Debian: groff-base), or configure with -DTARVOK_BUILD_TESTS=OFF")
    endif()
    list(TRANSFORM TARVOK_MAN_PAGES PREPEND ${CMAKE_CURRENT_BINARY_DIR}/man/ OUTPUT_VARIABLE pages)
    list(TRANSFORM pages APPEND .1)
    add_test(NAME man_pages COMMAND ${CMAKE_COMMAND} -DGROFF=${TARVOK_GROFF} "-DPAGES=${pages}"
             -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/man_pages.cmake)
    set_tests_properties(man_pages PROPERTIES LABELS man)
  endif()

  # The changelog's newest entry names the version; a release that forgets it must not pass.
  file(STRINGS packaging/changelog changelog_head LIMIT_COUNT 1)
  if(NOT changelog_head MATCHES "^tarvok \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog's first entry is not version ${PROJECT_VERSION}: "
                        "${changelog_head}")
  endif()
  # The package is its own upstream (a native package), whose changelog Debian names
  # changelog.gz.
  configure_file(packaging/changelog changelog COPYONLY)
  tarvok_gzip(${CMAKE_CURRENT_BINARY_DIR}/changelog)
  list(APPEND compressed ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  add_custom_target(tarvok_compressed_docs ALL DEPENDS ${compressed})

  # The machine-readable copyright, with the licence texts taken from the files that hold
  # them, in the format's paragraph form: each line indented, an empty one a lone ".".
  function(tarvok_licence_paragraph file from variable)
    file(READ ${file} text)
    string(FIND "${text}" "${from}" start)
    if(start LESS 0)
      message(FATAL_ERROR "${file} no longer holds \"${from}\"")
    endif()
    string(SUBSTRING "${text}" ${start} -1 text)
    string(STRIP "${text}" text)
    string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" text "${text}")
    string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" text "${text}")
    string(REPLACE "\n" "\n " text " ${text}")
    set(${variable} "${text}" PARENT_SCOPE)
  endfunction()
  tarvok_licence_paragraph(${CMAKE_CURRENT_SOURCE_DIR}/LICENSE "Permission is hereby"
                           TARVOK_LICENSE_TEXT)
  tarvok_licence_paragraph(${CMAKE_CURRENT_SOURCE_DIR}/demo/${TARVOK_FONT_DIR}/LICENSE.txt
                           "Copyright (c) 2003" TARVOK_FONT_LICENSE_TEXT)
  configure_file(packaging/copyright.in copyright @ONLY)

  # Each package's own folder under share/doc, as Debian wants: the importer's package has
  # the copyright too (it carries the font into every scene it writes).
  set(TARVOK_DOCDIR_VIEWER ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarvok)
  # The README as a package's user reads it: the source tree's, its sections on building
  # from the source (the scripts a package user has not got) replaced by one on what is
  # installed; its links lead to the pages installed beside it, in docs/, as in the tree.
  file(READ README.md readme)
  file(READ packaging/README-installed.md installed_section)
  foreach(section "The two commands" "Install")
    string(FIND "${readme}" "\n## ${section}\n" start)
    if(start LESS 0)
      message(FATAL_ERROR "README.md has no section \"${section}\" for the installed README "
                          "to leave out (packaging/README-installed.md replaces it)")
    endif()
    math(EXPR start "${start} + 1")
    string(SUBSTRING "${readme}" ${start} -1 rest)
    string(FIND "${rest}" "\n## " length)
    math(EXPR length "${length} + 1")
    string(SUBSTRING "${readme}" 0 ${start} before)
    string(SUBSTRING "${rest}" ${length} -1 after)
    if(section STREQUAL "The two commands")
      set(readme "${before}${installed_section}\n${after}")
    else()
      set(readme "${before}${after}")
    endif()
  endforeach()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/README.md "${readme}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md
               packaging/README-installed.md)
  file(GLOB pages CONFIGURE_DEPENDS docs/*.md docs/*.png)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
                ${CMAKE_CURRENT_BINARY_DIR}/README.md THIRD-PARTY.md
          DESTINATION ${TARVOK_DOCDIR_VIEWER})
  install(FILES ${pages} DESTINATION ${TARVOK_DOCDIR_VIEWER}/docs)
  if(TARGET tarvok-import)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarvok-import COMPONENT import)
    # An elevation model to try the importer on (scripts/make-example-model.sh made it).
    install(FILES examples/dem.tif DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvok/examples
            COMPONENT import)
  endif()

  # The tarball's README: what it needs installed and where things are. In no full install
  # (it would land at the top of the prefix) and in no .deb: only the archive asks for it.
  configure_file(packaging/README-linux.txt.in README-linux.txt @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README-linux.txt DESTINATION . RENAME README.txt
          COMPONENT archive EXCLUDE_FROM_ALL)
endif()

# A project that takes Tarvok in with add_subdirectory makes its own packages.
if(NOT TARVOK_IS_TOP_LEVEL)
  return()
endif()

set(CPACK_PACKAGE_NAME tarvok)
set(CPACK_PACKAGE_VENDOR "The Tarvok developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Real-time heightmap terrain viewer on OpenGL 1.1")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Whatever the umask of whoever packages.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tarvok-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
  # One folder of that name: unpacked with another tool than Explorer's "Extract all", or into
  # a folder that holds other things, it stays together.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_PACKAGE_FILE_NAME tarvok-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVOK_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Both packages come from the one source, whose changelog they carry.
  set(CPACK_DEBIAN_PACKAGE_SOURCE tarvok)
  # dpkg-shlibdeps (dpkg-dev, which build-essential brings) names the packages of the
  # libraries the programs link: SDL2, GLU and libOpenGL, libcurl, FreeType for the font
  # tool, the C and C++ runtimes; apt then pulls them in for
  # `apt-get install ./tarvok_*.deb`. SDL loads libGL.so.1 (GLX, and through it Mesa's driver)
  # only at run time, which no link shows, so libgl1 is named by hand; CPack puts the computed
  # list after it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # One .deb a component: tarvok_VERSION_ARCH.deb, the viewer as before, and
  # tarvok-import_VERSION_ARCH.deb, which brings GDAL and the viewer it writes scenes for.
  # The .tar.gz stays one tree of both (packaging/CPackOptions.cmake.in).
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL viewer)
  set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME tarvok)
  # libcurl from 7.85, whose options keep a redirect within its scheme (shlibdeps asks less).
  set(CPACK_DEBIAN_VIEWER_PACKAGE_DEPENDS "libgl1, libcurl4 (>= 7.85.0)")
  # libcurl checks https servers against these.
  set(CPACK_DEBIAN_VIEWER_PACKAGE_RECOMMENDS ca-certificates)
  # Each package's first line is its own summary (CPackOptions keeps CPack from putting the
  # one above both); the lines stay within 80 columns, as apt shows them.
  set(CPACK_DEBIAN_VIEWER_DESCRIPTION "real-time heightmap terrain viewer on OpenGL
Tarvok shows a landscape made from a heightmap and lets you fly over it with
the mouse and the keys. It reads a scene file (a raw 8- or 16-bit heightmap,
its size, a patch size and a TGA texture), cuts the terrain into patches,
sorts them into an octree, culls them against the view frustum every frame
and draws what is visible over a green reference grid, with the frame rate in
a bitmap font. It needs no more than OpenGL 1.1.

tarvok-demo starts it on the bundled demo landscape; tarvok-make-terrain and
tarvok-make-font make fractal landscapes and font images of one's own.")
  if(TARGET tarvok-import)
    list(APPEND CPACK_COMPONENTS_ALL import)
    set(CPACK_DEBIAN_IMPORT_PACKAGE_NAME tarvok-import)
    set(CPACK_DEBIAN_IMPORT_PACKAGE_SECTION science)
    set(CPACK_COMPONENT_IMPORT_DEPENDS viewer)
    set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
    set(CPACK_DEBIAN_IMPORT_DESCRIPTION "elevation models as scenes for the Tarvok terrain viewer
tarvok-import turns an elevation model that GDAL reads (GeoTIFF, SRTM .hgt,
ESRI ASCII grid, 16-bit PNG, ENVI/BIL and more) into a scene folder that the
Tarvok viewer runs as it stands: the heights resampled onto square cells,
north up, small holes of no data filled, and a texture coloured by height and
shaded by the relief.")
  endif()
  configure_file(packaging/CPackOptions.cmake.in CPackOptions.cmake @ONLY)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackOptions.cmake)
endif()

include(CPack)
