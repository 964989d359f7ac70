# Installing the game on a Linux desktop: the binary, its data, the player's
# launcher, the desktop entry, metainfo, icons, manual page and documents, and
# the Debian package.
include("${CMAKE_CURRENT_LIST_DIR}/layout.cmake")

# Installing and packaging take the tree as it was built; they never build.
# The package test runs cpack while other tests run the game: a relink then
# would pull the binary from under them.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Debian's hardening for the program and the libraries it is built from:
# checked libc calls in optimized builds, and a global offset table made
# read-only before the game starts.
if(NOT GLIMMERPATH_SANITIZE)
  foreach(part glimmer glimmer_file rl_sdl rl_sdl_draw rl_sound_length glimmerpath)
    if(TARGET ${part})
      target_compile_definitions(${part} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    endif()
  endforeach()
  target_link_options(glimmerpath PRIVATE LINKER:-z,now)
endif()
# The program keeps the name glimmerpath, which is also the window class the
# desktop entry matches windows by.
install(TARGETS glimmerpath RUNTIME DESTINATION "${GLIMMERPATH_INSTALL_PROGRAMDIR}")
# A stripped install (cpack, or cmake --install --strip) also drops the
# compiler's notes, as Debian's own packages do.
install(CODE "set(glimmerpath_objcopy \"${CMAKE_OBJCOPY}\")
              set(glimmerpath_program_dir \"${GLIMMERPATH_INSTALL_PROGRAMDIR}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    if(NOT IS_ABSOLUTE "${glimmerpath_program_dir}")
      set(glimmerpath_program_dir "${CMAKE_INSTALL_PREFIX}/${glimmerpath_program_dir}")
    endif()
    execute_process(COMMAND "${glimmerpath_objcopy}" --remove-section=.comment
                            --remove-section=.note
                            "$ENV{DESTDIR}${glimmerpath_program_dir}/glimmerpath"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "objcopy could not strip the notes from the game program")
    endif()
  endif()
]])
if(IS_DIRECTORY "${CMAKE_SOURCE_DIR}/assets")
  install(DIRECTORY "${CMAKE_SOURCE_DIR}/assets/" DESTINATION "${GLIMMERPATH_INSTALL_DATADIR}/assets"
          PATTERN ".*" EXCLUDE)
else()
  message(WARNING "assets/ is missing: the installed game will have no data to load")
endif()

# glimmerpath_shell_word(VAR text): VAR = text as one single-quoted shell word.
function(glimmerpath_shell_word var text)
  string(REPLACE "'" "'\\''" text "${text}")
  set(${var} "'${text}'" PARENT_SCOPE)
endfunction()

# The launcher finds the game relative to itself, else at the configured prefix.
function(glimmerpath_absolute var dir)
  if(IS_ABSOLUTE "${dir}")
    set(${var} "${dir}" PARENT_SCOPE)
  else()
    set(${var} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
glimmerpath_absolute(launcher_bindir "${GLIMMERPATH_INSTALL_BINDIR}")
glimmerpath_absolute(launcher_game "${GLIMMERPATH_INSTALL_PROGRAMDIR}/glimmerpath")
glimmerpath_absolute(launcher_assets "${GLIMMERPATH_INSTALL_DATADIR}/assets")
file(RELATIVE_PATH launcher_bin_to_game "${launcher_bindir}" "${launcher_game}")
file(RELATIVE_PATH launcher_bin_to_assets "${launcher_bindir}" "${launcher_assets}")
glimmerpath_shell_word(LAUNCHER_BIN_TO_GAME "${launcher_bin_to_game}")
glimmerpath_shell_word(LAUNCHER_BIN_TO_ASSETS "${launcher_bin_to_assets}")
glimmerpath_shell_word(LAUNCHER_GAME "${launcher_game}")
glimmerpath_shell_word(LAUNCHER_ASSETS "${launcher_assets}")
configure_file("${CMAKE_SOURCE_DIR}/tools/launcher/glimmerpath.in"
               "${CMAKE_BINARY_DIR}/launcher/glimmerpath" @ONLY)
install(PROGRAMS "${CMAKE_BINARY_DIR}/launcher/glimmerpath" DESTINATION "${GLIMMERPATH_INSTALL_BINDIR}")

# Desktop entry, metainfo, icons, the manual page and the documents.
add_subdirectory("${CMAKE_SOURCE_DIR}/data" "${CMAKE_BINARY_DIR}/data")

# cpack -G DEB: one package for Debian 12, its library dependencies read from
# the binary by dpkg-shlibdeps.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "glimmerpath")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${GLIMMERPATH_DEBIAN_REVISION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small 2D platform game of coins, traps and a run clock")
set(CPACK_PACKAGE_CONTACT "${GLIMMERPATH_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GLIMMERPATH_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${GLIMMERPATH_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(GLIMMERPATH_BACKEND STREQUAL "raylib")
  # raylib's GLFW and audio layer open these at run time, where dpkg-shlibdeps
  # cannot see them (measured with LD_DEBUG=files on raylib 4.2 and 5.5).
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libgl1, libx11-6, libx11-xcb1, libxcursor1, libxi6, libxinerama1, libxrandr2")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2")
endif()
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Steer one character through seven short levels. Each exit opens only once\n"
    "the level's coins are collected; traps kill on touch, and some stay hidden\n"
    "until they are first touched. A run clock and a death count are kept as your\n"
    "record. Plays with the keyboard or a gamepad.")
include(CPack)
