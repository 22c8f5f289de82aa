# Writes OUT, a header defining SWINGREF_COMMIT as the commit of SOURCE
# (git describe, with -dirty for uncommitted changes), or "unknown" outside a
# repository. Run at every build; the header is rewritten only when the
# commit changes, so nothing recompiles otherwise.
set(commit unknown)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE} describe --always --dirty --abbrev=12
                  OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND described)
    set(commit ${described})
  endif()
endif()
file(WRITE ${OUT}.new "#define SWINGREF_COMMIT \"${commit}\"\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
