# The installed game (cmake --install, GNUInstallDirs) and its Debian package
# (cpack -G DEB): the two programs, the packed resources, the desktop entry,
# the AppStream metainfo, the icons made by datagen and the manual pages.
# The resources must have been built first (the gamedata target).

set(TORVANE_APP_ID "io.github.vaneworks.Torvane")
# Where the project's pages would be; the metainfo's screenshots are the
# PNGs under docs/screens/ at that place.
set(TORVANE_HOMEPAGE "https://github.com/vaneworks/torvane")
set(TORVANE_SCREENS_URL "https://raw.githubusercontent.com/vaneworks/torvane/main/docs/screens")

set(TORVANE_DESKTOP_OUT ${CMAKE_BINARY_DIR}/desktop)
configure_file(${CMAKE_CURRENT_LIST_DIR}/torvane.desktop.in ${TORVANE_DESKTOP_OUT}/${TORVANE_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/torvane.metainfo.xml.in
               ${TORVANE_DESKTOP_OUT}/${TORVANE_APP_ID}.metainfo.xml @ONLY)

# The icons, drawn by datagen from the game's own sprite recipes.
set(TORVANE_ICON_SIZES 16 24 32 48 64 128 256)
set(icon_files)
foreach(size ${TORVANE_ICON_SIZES})
  list(APPEND icon_files ${TORVANE_DESKTOP_OUT}/icons/${size}.png)
endforeach()
file(GLOB icon_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data-src/pictures/sprites/*.txt)
add_custom_command(OUTPUT ${icon_files}
  COMMAND $<TARGET_FILE:datagen> ${CMAKE_SOURCE_DIR}/data-src ${TORVANE_DESKTOP_OUT}/icons icons
  DEPENDS datagen ${icon_sources} ${CMAKE_SOURCE_DIR}/data-src/pictures/palette.txt
  COMMENT "Drawing the desktop icons"
  VERBATIM)
add_custom_target(desktop_icons ALL DEPENDS ${icon_files})

install(TARGETS torvane torvane-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(CODE "
  if(NOT EXISTS \"${TORVANE_GAME_DIR}/data/res.am\")
    message(FATAL_ERROR \"${TORVANE_GAME_DIR}/data/res.am is missing: build the gamedata target first \"
                        \"(cmake --build ${CMAKE_BINARY_DIR} --target gamedata)\")
  endif()")
install(FILES ${TORVANE_GAME_DIR}/data/res.am DESTINATION ${TORVANE_INSTALL_DATA_DIR}/data)
install(FILES ${TORVANE_DESKTOP_OUT}/${TORVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TORVANE_DESKTOP_OUT}/${TORVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${TORVANE_ICON_SIZES})
  install(FILES ${TORVANE_DESKTOP_OUT}/icons/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${TORVANE_APP_ID}.png)
endforeach()
# Manual pages, compressed as Debian's packages keep them.
set(man_pages)
foreach(page torvane.6 torvane-tool.6)
  add_custom_command(OUTPUT ${TORVANE_DESKTOP_OUT}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TORVANE_DESKTOP_OUT}/man
    COMMAND sh -c "gzip -9n < '${CMAKE_SOURCE_DIR}/docs/man/${page}' > '${TORVANE_DESKTOP_OUT}/man/${page}.gz'"
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page}
    VERBATIM)
  list(APPEND man_pages ${TORVANE_DESKTOP_OUT}/man/${page}.gz)
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The package's copyright, changelog (compressed, as Debian keeps it) and
# lintian's notes on the one place it departs from the games layout.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${TORVANE_DESKTOP_OUT}/changelog @ONLY)
add_custom_command(OUTPUT ${TORVANE_DESKTOP_OUT}/changelog.gz
  COMMAND sh -c "gzip -9n < '${TORVANE_DESKTOP_OUT}/changelog' > '${TORVANE_DESKTOP_OUT}/changelog.gz'"
  DEPENDS ${TORVANE_DESKTOP_OUT}/changelog
  VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${TORVANE_DESKTOP_OUT}/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${TORVANE_DESKTOP_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/torvane)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME torvane)

# ---- Debian package ----------------------------------------------------------
set(CPACK_PACKAGE_NAME torvane)
set(CPACK_PACKAGE_VENDOR "Vane Works")
set(CPACK_PACKAGE_CONTACT "Vane Works <torvane@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "2D action game: steer a drifter through a drifting field of blocks")
set(CPACK_PACKAGE_DESCRIPTION "Torvane is a single-player 2D action game. Gravity pulls the drifter down,
a key lifts it, the arrow keys push it sideways, and the view drifts on by
itself: fall out of it and the drifter is lost. Five stages, two guardians,
replays of the best games and a music room.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${TORVANE_HOMEPAGE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
