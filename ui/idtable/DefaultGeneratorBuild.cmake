# Configures a fresh folder with CMake's default generator (Unix Makefiles, which unlike Ninja
# makes no output folder by itself) and builds the id tables alone: every generated header and
# template source must appear. cmake -DSOURCE=<tree> -DFOLDER=<scratch folder> -P this file.
foreach(required SOURCE FOLDER)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "DefaultGeneratorBuild.cmake needs -D${required}=...")
  endif()
endforeach()

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    file(REMOVE_RECURSE ${FOLDER})
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
endfunction()

file(REMOVE_RECURSE ${FOLDER})
run_step("configure with Unix Makefiles" ${CMAKE_COMMAND} -S ${SOURCE} -B ${FOLDER} -G "Unix Makefiles")
run_step("build of the id tables" ${CMAKE_COMMAND} --build ${FOLDER} --target id_tables)
set(missing "")
foreach(generated screenpack/FacepackIds.h screenpack/FacepackIds.cpp syslib/PanelkitIds.h syslib/PanelkitIds.cpp
                  console/screen/ConsolePicturesIds.h console/screen/ConsolePicturesIds.cpp)
  if(NOT EXISTS ${FOLDER}/generated/${generated})
    list(APPEND missing ${generated})
  endif()
endforeach()
file(REMOVE_RECURSE ${FOLDER})
if(missing)
  message(FATAL_ERROR "the id tables' build made no ${missing}")
endif()
message(STATUS "the id tables build with Unix Makefiles")
