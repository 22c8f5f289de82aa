# Installs the build tree into a fresh prefix, moves the prefix (the tree must
# not depend on where it was installed), and checks that the installed
# swingref writes the same bytes as the build tree's, and that a program
# outside the tree builds against the installed package and runs as the
# installed swingref does.
# -DBUILD=<build dir> -DSOURCE=<source dir> -DSWINGREF=<build tree's swingref> -DWORK=<scratch dir>
# -DPYTHON=ON|OFF (whether the Python package was built) -DCXX=<the C++ compiler>
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/installed
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
file(RENAME ${WORK}/installed ${WORK}/moved)
foreach(program ${WORK}/moved/bin/swingref ${SWINGREF})
  string(MD5 tag ${program})
  execute_process(COMMAND ${program} run ${SOURCE}/examples/typical.toml -q -o ${WORK}/${tag}.csv
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} run failed (${status}): ${err}")
  endif()
  list(APPEND outputs ${WORK}/${tag}.csv)
endforeach()
list(GET outputs 0 a)
list(GET outputs 1 b)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${a} ${b} RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "the installed swingref writes other bytes than the build tree's")
endif()
set(expected lib/swingref/KELM.mexa64 lib/swingref/RUDA.mexa64 lib/swingref/libswingref_mat_reader.so
    lib/swingref/libswingref_zip.so include/swingref/executor/executor_step.h
    lib/libswingref_executor.a lib/libswingref_planner.a lib/cmake/swingref/swingrefConfig.cmake)
if(PYTHON)
  list(APPEND expected lib/python3/dist-packages/swingref/__init__.py
       lib/python3/dist-packages/swingref/libswingref_mat_reader.so)
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${WORK}/moved/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The installed program packs the FMUs, and reads a MAT-file back, through
# the plugins installed beside it, which it loads only then; without the MAT
# reader it says so.
execute_process(COMMAND ${WORK}/moved/bin/swingref fmu -o ${WORK}/fmus
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/fmus/swingref-fmi3.fmu)
  message(FATAL_ERROR "the installed swingref does not pack the FMUs (${status}): ${err}")
endif()
set(installed ${WORK}/moved/bin/swingref)
execute_process(COMMAND ${installed} run ${SOURCE}/examples/typical.toml -q -o ${WORK}/typical.mat
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(status EQUAL 0)
  execute_process(COMMAND ${installed} diff ${WORK}/typical.mat ${a}
                  RESULT_VARIABLE status OUTPUT_VARIABLE err ERROR_VARIABLE err)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed swingref does not read its MAT-file back (${status}): ${err}")
endif()
file(RENAME ${WORK}/moved/lib/swingref/libswingref_mat_reader.so ${WORK}/reader.so)
execute_process(COMMAND ${installed} diff ${WORK}/typical.mat ${a}
                RESULT_VARIABLE status OUTPUT_VARIABLE err ERROR_VARIABLE err)
file(RENAME ${WORK}/reader.so ${WORK}/moved/lib/swingref/libswingref_mat_reader.so)
if(status EQUAL 0 OR NOT err MATCHES "typical.mat: cannot be read without the MAT-file reader: the plugin libswingref_mat_reader.so")
  message(FATAL_ERROR "without its MAT-file reader the installed swingref says (${status}): ${err}")
endif()

# A program outside the tree finds the installed package, compiles every
# installed header of the logic, links the planner and the executor, and runs
# the typical plan to the same positions as the installed swingref.
set(consumer ${WORK}/consumer)
file(COPY ${SOURCE}/tests/repo_checks/consumer/ DESTINATION ${consumer}/source)
file(GLOB_RECURSE headers RELATIVE ${WORK}/moved/include/swingref
     ${WORK}/moved/include/swingref/common/*.h ${WORK}/moved/include/swingref/planner/*.h
     ${WORK}/moved/include/swingref/executor/*.h)
set(text "")
foreach(header IN LISTS headers)
  string(APPEND text "#include \"${header}\"\n")
endforeach()
file(WRITE ${consumer}/source/swingref_installed_headers.h "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${consumer}/source -B ${consumer}/build
                        -DCMAKE_PREFIX_PATH=${WORK}/moved -DCMAKE_CXX_COMPILER=${CXX}
                        -DCMAKE_BUILD_TYPE=Release
                        # The installed libraries were compiled with these (the
                        # sanitizers, say), so the consumer must link with them too.
                        "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${consumer}/build
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "a consumer of the installed package does not build:\n${out}")
endif()
set(steps 2000)
file(WRITE ${WORK}/run.toml "sampleRate = 100\nsteps = ${steps}\n[executor]\nrunCmd = 1\n"
     "[executor.plan]\nswingBreaks = [0, 50, 2618, 2718, 5286, 5336]\n"
     "swingAccels = [-2, 0, 2, 0, -2, 0]\nstrokeBreaks = [0, 50, 1309, 1359]\n")
execute_process(COMMAND ${WORK}/moved/bin/swingref run ${WORK}/run.toml -q --columns aPos,bPos
                OUTPUT_VARIABLE trace RESULT_VARIABLE status)
execute_process(COMMAND ${consumer}/build/consumer ${steps} OUTPUT_VARIABLE embedded)
string(REGEX MATCH "[^\n]+\n$" last "${trace}")
string(REPLACE "," " " last "${last}")
if(NOT status EQUAL 0 OR NOT embedded STREQUAL last)
  message(FATAL_ERROR "the embedded executor gives ${embedded}, swingref run ${last}")
endif()

file(REMOVE_RECURSE ${WORK})
