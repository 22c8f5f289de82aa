include_guard(GLOBAL)

# swingref_add_sfunction(NAME SOURCE LIBS...): the block module NAME.mexa64 in
# the binary output directory, built from the block source SOURCE and its logic
# libraries against the stand-in libmex and libmx, exporting only mexFunction.
# MATLAB_MEX_FILE is defined as the platform's mex defines it, so the block's
# trailer takes the gateway.
#
# On Windows (the cross-build of scripts/windows) the module is NAME.mexw64,
# its one export given by mexfunction.def.
function(swingref_add_sfunction name source)
  if(WIN32)
    add_library(${name} MODULE ${source} ${PROJECT_SOURCE_DIR}/platform/mexfunction.def)
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".mexw64")
    target_compile_definitions(${name} PRIVATE MATLAB_MEX_FILE)
    target_link_libraries(${name} PRIVATE swingref::sfunction ${ARGN})
    return()
  endif()
  set(map ${PROJECT_SOURCE_DIR}/platform/mexfunction.map)
  add_library(${name} MODULE ${source})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".mexa64"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN"
    LINK_DEPENDS ${map})
  target_compile_definitions(${name} PRIVATE MATLAB_MEX_FILE)
  target_link_options(${name} PRIVATE "LINKER:--version-script=${map}")
  target_link_libraries(${name} PRIVATE swingref::sfunction ${ARGN})
endfunction()
