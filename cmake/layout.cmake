# Where the game installs, the names it goes by, and its release: read by the
# install rules and by the tests, which are configured before them (so this
# file holds only settings, and may be read twice).
include(GNUInstallDirs)

# The names the desktop knows the game by, set here and nowhere else.
set(GLIMMERPATH_APP_ID "io.github.glimmerpath.Glimmerpath" CACHE STRING
    "Reverse-DNS id of the desktop entry, metainfo and icons")
set(GLIMMERPATH_HOMEPAGE "https://glimmerpath.example" CACHE STRING
    "Project home page; the metainfo's screenshots live under its docs/screenshots/")
set(GLIMMERPATH_MAINTAINER "Glimmerpath developers <glimmerpath@example.invalid>" CACHE STRING
    "Maintainer named in the Debian package")

# The layout of a game on Debian (Policy 11.11, and the Games Team's
# checklist): the player's command in games/, the data in share/games/, and
# the program, which is not started by hand, in lib/games/. Each is a path
# below the prefix; a per-user install may put the command in bin/ instead.
set(GLIMMERPATH_INSTALL_BINDIR "games" CACHE STRING
    "Folder below the prefix for the player's command")
set(GLIMMERPATH_INSTALL_PROGRAMDIR "lib/games/glimmerpath" CACHE STRING
    "Folder below the prefix for the game program, which the command starts")
set(GLIMMERPATH_INSTALL_DATADIR "share/games/glimmerpath" CACHE STRING
    "Folder below the prefix for the game's read-only data")
set(GLIMMERPATH_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/glimmerpath")

# The release notes, the version check and the licence terms.
include("${CMAKE_CURRENT_LIST_DIR}/release.cmake")
