include_guard(GLOBAL)

# swingref_sources_of(TARGET OUT): the sources of a library target, as absolute
# paths, for builds that compile the same code again with other options. A
# source's own options, set in the library's folder, are set on it in the
# caller's folder too (source properties belong to a folder), so that the copy
# differs from the library's only by the options its build adds.
function(swingref_sources_of target out)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(abs)
  foreach(s IN LISTS srcs)
    if(IS_ABSOLUTE ${s})
      set(path ${s})
    else()
      set(path ${dir}/${s})
    endif()
    list(APPEND abs ${path})
    get_source_file_property(options ${path} DIRECTORY ${dir} COMPILE_OPTIONS)
    if(options)
      set_source_files_properties(${path} PROPERTIES COMPILE_OPTIONS "${options}")
    endif()
  endforeach()
  set(${out} ${abs} PARENT_SCOPE)
endfunction()
