# Run by CPack after staging the files of a package: in the Debian package the
# game's command is also linked from /usr/games, where Debian keeps games.
# Each package is staged in a folder of its component's name.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(_games "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/game${CPACK_PACKAGING_INSTALL_PREFIX}/games")
  file(MAKE_DIRECTORY "${_games}")
  file(CREATE_LINK "${CPACK_MAROVANE_GAMES_LINK_TARGET}" "${_games}/marovane" SYMBOLIC)
endif()
