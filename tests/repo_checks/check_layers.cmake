cmake_minimum_required(VERSION 3.25)  # the policies of this project: IN_LIST, lists keep empty elements, globs follow no links
# Every include agrees with ARCHITECTURE.md: a file includes only its own
# folder's headers and those of the folders its layer's row "may include"
# names; outside planner/ and executor/ only the headers of theirs named as
# public; and the bare names of the platform's headers ("simstruc.h",
# "mex.h", ...) only in host/, platform/ and the two block files, which are
# compiled as the platform compiles them; and the layers above the host do not
# compile with host/ or platform/ on their include path.
# -DSOURCE=<source dir> [-DINCLUDES_<target>=DIR|DIR|...]
file(READ ${SOURCE}/ARCHITECTURE.md architecture)

# The public headers: from their lead-in to the sentence naming the internal ones.
string(FIND "${architecture}" "only these headers of" from)
string(FIND "${architecture}" "are internal to the executor" to)
if(from EQUAL -1 OR to EQUAL -1)
  message(FATAL_ERROR "ARCHITECTURE.md no longer lists the public headers")
endif()
math(EXPR length "${to} - ${from}")
string(SUBSTRING "${architecture}" ${from} ${length} public)

# The layer table: each row's folders and the folders it may include (the
# folder names of that cell, leaving out what is in parentheses or quoted as
# code); "anything" for a row that may include anything.
string(REGEX MATCH "\\| folder \\| layer \\|[^\n]*\n\\|[-|]+\\|\n(\\|[^\n]*\n)+" table "${architecture}")
if(NOT table)
  message(FATAL_ERROR "ARCHITECTURE.md no longer has the layer table")
endif()
string(REPLACE ";" "," table "${table}")  # a cell's semicolons are no list separators
string(REPLACE "\n" ";" rows "${table}")
list(REMOVE_AT rows 0 1)
set(folders)
foreach(row IN LISTS rows)
  if(row STREQUAL "")
    continue()
  endif()
  string(REGEX MATCH "^\\| ([^|]+) \\|" first "${row}")
  string(REGEX MATCHALL "`[a-z_]+/`" named "${CMAKE_MATCH_1}")
  string(REGEX MATCH "\\| ([^|]*) \\|$" last "${row}")
  set(cell "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "\\([^)]*\\)" "" cell "${cell}")
  string(REGEX REPLACE "`[^`]*`" "" cell "${cell}")
  string(REGEX MATCHALL "[a-z]+" words "${cell}")
  foreach(folder IN LISTS named)
    string(REGEX REPLACE "[`/]" "" folder "${folder}")
    list(APPEND folders ${folder})
    set(may_${folder} ${words})
  endforeach()
endforeach()

foreach(folder IN LISTS folders)
  set(kept)
  foreach(word IN LISTS may_${folder})
    if(word IN_LIST folders OR word STREQUAL "anything")
      list(APPEND kept ${word})
    endif()
  endforeach()
  set(may_${folder} ${kept})
endforeach()

# The two block files are compiled as the platform compiles them: they include
# "simstruc.h" and end with the platform's trailer.
set(block_files planner/kelm.cpp executor/ruda.cpp)

file(GLOB_RECURSE files RELATIVE ${SOURCE} ${SOURCE}/*.h ${SOURCE}/*.cpp ${SOURCE}/*.c)
set(problems)
foreach(file IN LISTS files)
  if(file MATCHES "^build")
    continue()
  endif()
  string(REGEX REPLACE "/.*" "" layer "${file}")
  if(NOT layer IN_LIST folders)
    list(APPEND problems "${file}: its folder ${layer}/ has no row in ARCHITECTURE.md's layer table")
    continue()
  endif()
  set(may ${may_${layer}})
  file(STRINGS ${SOURCE}/${file} includes REGEX "^#include \"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    if(header MATCHES "/")
      string(REGEX REPLACE "/.*" "" target "${header}")
      if(NOT target IN_LIST folders OR NOT EXISTS ${SOURCE}/${header})
        continue()  # one of another project, or generated in the build tree
      endif()
    elseif(EXISTS ${SOURCE}/host/${header})
      set(target host)
    elseif(EXISTS ${SOURCE}/platform/${header})
      set(target platform)
    else()
      continue()  # beside the including file
    endif()
    if(NOT header MATCHES "/" AND NOT layer MATCHES "^(host|platform)$" AND NOT file IN_LIST block_files)
      list(APPEND problems "${file} includes \"${header}\" by its bare name, which only host/, platform/ and the block files may")
    endif()
    if(target STREQUAL layer OR "anything" IN_LIST may OR file IN_LIST block_files AND target STREQUAL "host")
      continue()
    endif()
    if(NOT target IN_LIST may)
      list(JOIN may ", " allowed)
      list(APPEND problems "${file} includes ${header}, but ${layer}/ may include only: ${allowed}")
    elseif(target MATCHES "^(planner|executor)$")
      string(FIND "${public}" "`${header}`" at)
      if(at EQUAL -1)
        list(APPEND problems "${file} includes ${header}, which ARCHITECTURE.md does not name as public")
      endif()
    endif()
  endforeach()
endforeach()
# host/ and platform/ are no include directories of the layers above the
# host: -DINCLUDES_<target>=DIR|DIR|... for each such target.
get_cmake_property(variables VARIABLES)
foreach(variable IN LISTS variables)
  if(variable MATCHES "^INCLUDES_(.+)$")
    set(target ${CMAKE_MATCH_1})
    string(REPLACE "|" ";" dirs "${${variable}}")
    foreach(dir IN LISTS dirs)
      file(TO_CMAKE_PATH "${dir}" dir)
      if(dir MATCHES "/(host|platform)/?$")
        list(APPEND problems "${target} compiles with ${dir} on its include path")
      endif()
    endforeach()
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "layering:\n  ${text}")
endif()
