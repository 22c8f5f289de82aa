include_guard(GLOBAL)

# swingref_sources_of(TARGET OUT): the sources of a library target, as absolute
# paths, for builds that compile the same code again with other options.
function(swingref_sources_of target out)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(abs)
  foreach(s IN LISTS srcs)
    if(IS_ABSOLUTE ${s})
      list(APPEND abs ${s})
    else()
      list(APPEND abs ${dir}/${s})
    endif()
  endforeach()
  set(${out} ${abs} PARENT_SCOPE)
endfunction()
