# The releases, read from CHANGELOG.md: the newest entry must name the project
# version, and its date and notes feed the metainfo, the Debian changelog and
# the man page. Sets
#   GLIMMERPATH_RELEASE_DATE        the newest release's date, YYYY-MM-DD
#   GLIMMERPATH_RELEASES_XML        the metainfo's <release> elements
#   GLIMMERPATH_DEBIAN_CHANGELOG    the text of changelog.Debian
#   GLIMMERPATH_DEBIAN_VERSION      the package version, <version>-<revision>
#   GLIMMERPATH_LICENSE_COPYRIGHT   "2026 The Glimmerpath developers", from LICENSE
#   GLIMMERPATH_LICENSE_DEP5        LICENSE's terms as a DEP-5 License: text

set(GLIMMERPATH_CHANGELOG "${CMAKE_SOURCE_DIR}/CHANGELOG.md")
set(GLIMMERPATH_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
if(NOT CMAKE_SCRIPT_MODE_FILE)  # the tests read this file through cmake -P
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${GLIMMERPATH_CHANGELOG}" "${GLIMMERPATH_LICENSE}")
endif()

# The package is made by the project itself, once per release: revision 1.
set(GLIMMERPATH_DEBIAN_REVISION 1)
set(GLIMMERPATH_DEBIAN_VERSION "${PROJECT_VERSION}-${GLIMMERPATH_DEBIAN_REVISION}")

# glimmerpath_rfc2822_day(VAR year month day): VAR = "Tue, 22 Dec 2026", the
# date form of a Debian changelog trailer.
function(glimmerpath_rfc2822_day var year month day)
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET month_offsets ${index} offset)
  list(GET months ${index} month_name)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  # Sakamoto's method: 0 is Sunday.
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  list(GET weekdays ${weekday} weekday_name)
  set(${var} "${weekday_name}, ${day} ${month_name} ${year}" PARENT_SCOPE)
endfunction()

function(glimmerpath_xml_escape var text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# Reads CHANGELOG.md line by line (no CMake lists: a note may hold a ';').
function(glimmerpath_read_changelog)
  file(READ "${GLIMMERPATH_CHANGELOG}" text)
  string(APPEND text "\n## end\n")
  set(xml "")
  set(debian "")
  set(newest "")
  set(newest_date "")
  set(version "")
  set(item "")          # the note being read, joined into one line
  set(item_lines "")    # the same note as the Debian changelog's lines
  set(items_xml "")
  set(items_debian "")
  set(line_no 0)
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    string(SUBSTRING "${text}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${text}" ${next} -1 text)
    math(EXPR line_no "${line_no} + 1")
    string(REGEX REPLACE "[ \t\r]+$" "" line "${line}")

    set(ends_item FALSE)
    if(line STREQUAL "" OR line MATCHES "^## " OR line MATCHES "^- ")
      set(ends_item TRUE)
    endif()
    if(ends_item AND NOT item STREQUAL "")
      glimmerpath_xml_escape(item_xml "${item}")
      string(APPEND items_xml "          <li>${item_xml}</li>\n")
      string(APPEND items_debian "${item_lines}")
      set(item "")
      set(item_lines "")
    endif()

    if(line MATCHES "^## ")
      if(NOT version STREQUAL "")
        if(items_xml STREQUAL "")
          message(FATAL_ERROR "CHANGELOG.md: release ${version} has no notes")
        endif()
        string(APPEND xml
          "    <release version=\"${version}\" date=\"${date}\">\n"
          "      <description>\n"
          "        <ul>\n"
          "${items_xml}"
          "        </ul>\n"
          "      </description>\n"
          "    </release>\n")
        string(APPEND debian
          "glimmerpath (${version}-${GLIMMERPATH_DEBIAN_REVISION}) unstable; urgency=medium\n\n"
          "${items_debian}\n"
          " -- ${GLIMMERPATH_MAINTAINER}  ${trailer_date} 00:00:00 +0000\n\n")
      endif()
      set(items_xml "")
      set(items_debian "")
      if(line STREQUAL "## end")
        break()
      endif()
      if(NOT line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) - (20[0-9][0-9])-([01][0-9])-([0-3][0-9])$")
        message(FATAL_ERROR "CHANGELOG.md:${line_no}: a release heading is "
                            "\"## <major.minor.patch> - <YYYY-MM-DD>\", not \"${line}\"")
      endif()
      set(version "${CMAKE_MATCH_1}")
      set(date "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")
      set(year "${CMAKE_MATCH_2}")
      set(month "${CMAKE_MATCH_3}")
      set(day "${CMAKE_MATCH_4}")
      # Without the leading zero (a REGEX command resets CMAKE_MATCH_n).
      string(REGEX REPLACE "^0" "" month "${month}")
      string(REGEX REPLACE "^0" "" day "${day}")
      glimmerpath_rfc2822_day(trailer_date ${year} ${month} ${day})
      if(newest STREQUAL "")
        set(newest "${version}")
        set(newest_date "${date}")
      endif()
    elseif(line MATCHES "^- (.+)$")
      if(version STREQUAL "")
        message(FATAL_ERROR "CHANGELOG.md:${line_no}: a note before the first release heading")
      endif()
      set(item "${CMAKE_MATCH_1}")
      set(item_lines "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  +(.+)$" AND NOT item STREQUAL "")
      string(APPEND item " ${CMAKE_MATCH_1}")
      string(APPEND item_lines "    ${CMAKE_MATCH_1}\n")
    elseif(NOT line STREQUAL "" AND NOT version STREQUAL "")
      message(FATAL_ERROR "CHANGELOG.md:${line_no}: below a release heading, "
                          "only notes (\"- \") and their indented continuations: \"${line}\"")
    endif()
  endwhile()

  if(NOT newest STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "CHANGELOG.md's newest release is \"${newest}\" but the project "
                        "version is ${PROJECT_VERSION}: add the release's entry at the top")
  endif()
  set(GLIMMERPATH_RELEASE_DATE "${newest_date}" PARENT_SCOPE)
  set(GLIMMERPATH_RELEASES_XML "${xml}" PARENT_SCOPE)
  set(GLIMMERPATH_DEBIAN_CHANGELOG "${debian}" PARENT_SCOPE)
endfunction()

# LICENSE: a "Copyright (c) <years> <holders>" line, a blank line, the terms.
function(glimmerpath_read_license)
  file(READ "${GLIMMERPATH_LICENSE}" text)
  if(NOT text MATCHES "^Copyright \\(c\\) ([^\n]+)\n\n(.+)$")
    message(FATAL_ERROR "LICENSE: expected a copyright line, a blank line and the terms")
  endif()
  set(GLIMMERPATH_LICENSE_COPYRIGHT "${CMAKE_MATCH_1}" PARENT_SCOPE)
  string(STRIP "${CMAKE_MATCH_2}" terms)
  # DEP-5: each line indented by one space, an empty line written " .".
  string(REPLACE "\n" "\n " terms " ${terms}")
  string(REGEX REPLACE "\n \n" "\n .\n" terms "${terms}")
  set(GLIMMERPATH_LICENSE_DEP5 "${terms}" PARENT_SCOPE)
endfunction()

glimmerpath_read_changelog()
glimmerpath_read_license()
