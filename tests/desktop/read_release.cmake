# Reads CHANGELOG.md and LICENSE of the working directory the way the build
# does (cmake/release.cmake) and writes what it found to release-*.txt:
#   cmake -DPROJECT_VERSION=1.0.0 -DGLIMMERPATH_MAINTAINER="A <a@b>" -P read_release.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/release.cmake")
foreach(name RELEASE_DATE RELEASES_XML DEBIAN_CHANGELOG DEBIAN_VERSION LICENSE_COPYRIGHT
             LICENSE_DEP5)
  string(TOLOWER "${name}" file)
  file(WRITE "release-${file}.txt" "${GLIMMERPATH_${name}}")
endforeach()
