# No built program or library that is installed, packaged or loaded from the
# build tree searches the current directory for the libraries it needs: an
# empty entry of its runpath (a leading, trailing or doubled ':') is read by
# the loader as the current directory.
#   cmake -DFILES=a|b|... -P check_runpaths.cmake
string(REPLACE "|" ";" files "${FILES}")
foreach(file IN LISTS files)
  file(READ_ELF "${file}" RUNPATH runpath RPATH rpath)
  foreach(kind runpath rpath)
    if(NOT DEFINED ${kind})
      continue()
    endif()
    # READ_ELF gives the entries as a list; the x's keep a first or last empty one.
    string(REPLACE ":" ";" entries "x${${kind}}x")
    string(REPLACE ";" ":" shown "${${kind}}")
    foreach(entry IN LISTS entries)
      if(entry STREQUAL "x" OR entry STREQUAL "xx" OR entry STREQUAL "")
        message(FATAL_ERROR "${file}: its ${kind} '${shown}' has an empty entry, "
                            "which makes the loader search the current directory")
      endif()
    endforeach()
  endforeach()
endforeach()
message(STATUS "${FILES}: no empty runpath entry")
