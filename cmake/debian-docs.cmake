# Writes the two files Debian wants in /usr/share/doc/konvtal/, made from
# the project's own LICENSE and CHANGELOG.md so that neither is kept twice:
#
#   copyright   machine-readable (copyright-format 1.0), with the licence
#   changelog   every released version of CHANGELOG.md in Debian's format
#
#   cmake -DSOURCE_DIR=... -DOUTPUT_DIR=... -DVERSION=... -DMAINTAINER=...
#         -P cmake/debian-docs.cmake
#
# A version section of CHANGELOG.md is "## VERSION (YYYY-MM-DD)", or
# "## VERSION (YYYY-MM-DD HH:MM)" in UTC where two versions share a day
# (Debian wants every entry later than the one before), with paragraphs,
# "- " items and indented "- " sub-items below it; "## Unreleased" and what
# it lists are left out.  The newest version must be VERSION, the version
# being packaged.  Code marks (`) are dropped and every item is wrapped
# anew, its later lines indented under its first.
cmake_minimum_required(VERSION 3.16)

foreach(required SOURCE_DIR OUTPUT_DIR VERSION MAINTAINER)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "debian-docs.cmake: -D${required}=... is missing")
  endif()
endforeach()

# The text of `file` as a list of its lines; a ";" stands as <semicolon>,
# since CMake lists are separated by it.
function(read_lines file out)
  file(READ "${file}" text)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# ---------------------------------------------------------------- copyright
# The licence is MIT, which Debian calls Expat; its text goes below the
# License field with each line indented and each empty line written " .".
read_lines("${SOURCE_DIR}/LICENSE" licence_lines)
set(licence_text "")
set(in_body FALSE)
foreach(line IN LISTS licence_lines)
  if(line MATCHES "^Copyright")
    set(in_body TRUE)  # the notice above the body is the Copyright field
    continue()
  endif()
  if(NOT in_body)
    continue()
  endif()
  if(line STREQUAL "")
    string(APPEND licence_text " .\n")
  else()
    string(APPEND licence_text " ${line}\n")
  endif()
endforeach()
# The body starts after the blank line below the notice.
string(REGEX REPLACE "^ \\.\n" "" licence_text "${licence_text}")
file(STRINGS "${SOURCE_DIR}/LICENSE" notice REGEX "^Copyright")
string(REGEX REPLACE "^Copyright (\\(c\\) )?" "" notice "${notice}")
string(REPLACE "<semicolon>" ";" licence_text "${licence_text}")

file(WRITE "${OUTPUT_DIR}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: konvtal\n"
  "Upstream-Contact: ${MAINTAINER}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${notice}\n"
  "License: Expat\n"
  "\n"
  "License: Expat\n"
  "${licence_text}")

# ---------------------------------------------------------------- changelog
# Days since 1970-01-01 of a date in the Gregorian calendar.
function(days_since_epoch year month day out)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
    "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

# The date in the form a Debian changelog entry ends with.
function(debian_date iso out)
  string(REGEX MATCH "^([0-9]+)-0?([0-9]+)-0?([0-9]+)( ([0-9][0-9]):([0-9][0-9]))?$"
         ok "${iso}")
  if(NOT ok)
    message(FATAL_ERROR "CHANGELOG.md: ${iso} is no date YYYY-MM-DD [HH:MM]")
  endif()
  set(hour 0)
  set(minute 0)
  if(CMAKE_MATCH_4)
    set(hour ${CMAKE_MATCH_5})
    set(minute ${CMAKE_MATCH_6})
  endif()
  days_since_epoch(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} days)
  math(EXPR seconds "${days} * 86400 + ${hour} * 3600 + ${minute} * 60")
  set(ENV{SOURCE_DATE_EPOCH} ${seconds})
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:00 +0000" UTC)
  set(${out} "${date}" PARENT_SCOPE)
endfunction()

set(changelog "")
set(entry_date "")  # the date of the entry being written, empty outside one
set(newest_version "")
set(item "")        # the words of the item being gathered
set(item_depth 0)   # 0 for an item or a paragraph, 1 for a sub-item

# The text of an item without Markdown's code marks, wrapped to 79 columns
# under its bullet: "  * " for an item, "    - " for a sub-item, and each
# line after the first indented under the first one's text.
function(wrapped_item depth words out)
  if(depth EQUAL 0)
    set(bullet "  * ")
    set(indent "    ")
  else()
    set(bullet "    - ")
    set(indent "      ")
  endif()
  # Plain string operations from here on: a list would take a backslash,
  # "[" and "]" of the text for its own.
  string(REPLACE "<semicolon>" ";" words "${words}")
  string(REPLACE "`" "" words "${words}")
  string(REGEX REPLACE "  +" " " words "${words}")
  string(STRIP "${words}" words)
  set(text "")
  set(rest "${bullet}${words}")
  string(LENGTH "${rest}" length)
  while(length GREATER 79)
    # Break at the last blank that leaves the line at most 79 long, or at
    # the first blank after the indent when one word is longer than that.
    string(SUBSTRING "${rest}" 0 80 head)
    string(FIND "${head}" " " cut REVERSE)
    string(LENGTH "${indent}" start)
    if(cut LESS_EQUAL start)
      string(SUBSTRING "${rest}" ${start} -1 tail)
      string(FIND "${tail}" " " cut)
      if(cut EQUAL -1)
        break()
      endif()
      math(EXPR cut "${cut} + ${start}")
    endif()
    string(SUBSTRING "${rest}" 0 ${cut} line)
    math(EXPR cut "${cut} + 1")
    string(SUBSTRING "${rest}" ${cut} -1 rest)
    string(APPEND text "${line}\n")
    set(rest "${indent}${rest}")
    string(LENGTH "${rest}" length)
  endwhile()
  set(${out} "${text}${rest}\n" PARENT_SCOPE)
endfunction()

macro(end_item)
  if(NOT item STREQUAL "")
    wrapped_item(${item_depth} "${item}" wrapped)
    string(APPEND changelog "${wrapped}")
    set(item "")
  endif()
endmacro()

macro(end_entry)
  end_item()
  if(entry_date)
    debian_date(${entry_date} date)
    string(APPEND changelog "\n -- ${MAINTAINER}  ${date}\n")
    set(entry_date "")
  endif()
endmacro()

# Sections are "## ..." lines; below a version, a "- " line starts an item,
# an indented "- " line a sub-item, and a line after a blank one a
# paragraph, which becomes an item too; every other line goes on the one
# before.  "## Unreleased" and what stands below it are left out.
read_lines("${SOURCE_DIR}/CHANGELOG.md" changelog_lines)
set(after_blank TRUE)
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## ")
    end_entry()
    if(line MATCHES "^## ([0-9][^ ]*) \\(([0-9-]+( [0-9:]+)?)\\)$")
      if(changelog STREQUAL "")
        set(newest_version ${CMAKE_MATCH_1})
      else()
        string(APPEND changelog "\n")
      endif()
      string(APPEND changelog
             "konvtal (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
      set(entry_date ${CMAKE_MATCH_2})
    elseif(NOT line STREQUAL "## Unreleased")
      message(FATAL_ERROR "CHANGELOG.md: '${line}' is no '## VERSION (DATE)'")
    endif()
    set(after_blank TRUE)
  elseif(NOT entry_date)
    continue()
  elseif(line STREQUAL "")
    set(after_blank TRUE)
  else()
    if(line MATCHES "^- (.*)$" OR after_blank)
      end_item()
      set(item_depth 0)
      string(REGEX REPLACE "^- " "" item "${line}")
    elseif(line MATCHES "^ +- (.*)$")
      end_item()
      set(item_depth 1)
      set(item "${CMAKE_MATCH_1}")
    else()
      string(APPEND item " ${line}")
    endif()
    set(after_blank FALSE)
  endif()
endforeach()
end_entry()

if(NOT newest_version STREQUAL VERSION)
  message(FATAL_ERROR "CHANGELOG.md: the newest version is "
          "'${newest_version}', but the package is ${VERSION}: add a section "
          "'## ${VERSION} (YYYY-MM-DD)'")
endif()
string(REPLACE "<semicolon>" ";" changelog "${changelog}")
file(WRITE "${OUTPUT_DIR}/changelog" "${changelog}")
