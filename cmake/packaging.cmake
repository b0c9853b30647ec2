# What `cmake --install` puts where, and the Debian package CPack makes of it (scripts/package.sh).
set(KAROVEL_WEB_URL "https://example.org/karovel" CACHE STRING
    "Web address of the project for the AppStream metadata (its screenshot lives below it)")
# Installing (and packaging) builds only what it installs: scripts/package.sh builds the two programs,
# so a package need not wait for every test to build.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(karovel_pkg ${CMAKE_SOURCE_DIR}/packaging)
set(karovel_pkg_out ${CMAKE_BINARY_DIR}/packaging)
set(karovel_app_id org.karovel.Karovel)

configure_file(${karovel_pkg}/${karovel_app_id}.metainfo.xml ${karovel_pkg_out}/${karovel_app_id}.metainfo.xml
               @ONLY)

install(TARGETS karovel-rmp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET karovel-rmp-gdal)
  install(TARGETS karovel-rmp-gdal RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/karovel)
endif()
if(TARGET karovel)
  install(TARGETS karovel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${karovel_pkg}/${karovel_app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${karovel_pkg_out}/${karovel_app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${karovel_pkg}/karovel-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME karovel.xml)
install(FILES ${karovel_pkg}/karovel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 256)
  install(FILES ${karovel_pkg}/karovel-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME karovel.png)
endforeach()

# The man pages name the installed guide, so they are written when the prefix is known: at install time
# (CPack installs with its own prefix).
install(CODE "
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(KAROVEL_FULL_DOCDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
  foreach(page karovel.1 karovel-rmp.1)
    configure_file(\"${karovel_pkg}/\${page}.in\" \"${karovel_pkg_out}/\${page}\" @ONLY)
  endforeach()")
install(FILES ${karovel_pkg_out}/karovel.1 ${karovel_pkg_out}/karovel-rmp.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${CMAKE_SOURCE_DIR}/docs/USER-GUIDE.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
        FILES_MATCHING PATTERN "*.png")
install(FILES ${CMAKE_SOURCE_DIR}/examples/sample.gmap ${CMAKE_SOURCE_DIR}/examples/sample-east.map
              ${CMAKE_SOURCE_DIR}/examples/sample-north.png ${CMAKE_SOURCE_DIR}/examples/sample-east.png
              ${CMAKE_SOURCE_DIR}/examples/make_sample_maps.py
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME karovel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Karovel developers")
set(CPACK_PACKAGE_CONTACT "The Karovel developers <karovel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn map pictures into one RMP raster map for GPS receivers")
set(CPACK_PACKAGE_DESCRIPTION "Karovel calibrates map pictures (scans, screenshots, photos of paper maps) \
from two to five reference points each and writes them as the layers of one RMP raster-map file for \
handheld GPS receivers. The package holds the window program karovel and the command-line tool karovel-rmp.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KAROVEL_WEB_URL})
# The libraries the programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
