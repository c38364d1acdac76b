# Installs the build into a fresh folder and checks that no running copy's lock travels with it:
# a lock copied into a clinic's program folder would keep Zorv from starting there.
#   cmake -DBUILD_DIR=<build tree> -DPROGRAM_DIR=<its program folder> -DWORK_DIR=<scratch> -P tst_Install.cmake
set(_locks "${PROGRAM_DIR}/Zorv.lock" "${PROGRAM_DIR}/Zorv.lock.rmlock")
# A copy started from the build tree may hold the lock: plant only what is missing, remove only that.
set(_planted "")
foreach(_lock IN LISTS _locks)
  if(NOT EXISTS "${_lock}")
    file(WRITE "${_lock}" "12345\nZorv\nanother-pc\n")
    list(APPEND _planted "${_lock}")
  endif()
endforeach()

set(_prefix "${WORK_DIR}/installed")
file(REMOVE_RECURSE "${_prefix}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${_prefix}"
                RESULT_VARIABLE _result OUTPUT_QUIET)
file(REMOVE ${_planted})

if(NOT _result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${_result}")
endif()
if(NOT EXISTS "${_prefix}/DBZorv.mdb" OR NOT EXISTS "${_prefix}/Theme.adz")
  message(FATAL_ERROR "the installed folder lacks the databases")
endif()
# The package's marker would send a copied folder's data to the computer's data folder.
if(EXISTS "${_prefix}/packaged")
  file(REMOVE_RECURSE "${_prefix}")
  message(FATAL_ERROR "the installed folder holds the package's marker")
endif()
file(GLOB_RECURSE _found "${_prefix}/Zorv.lock*")
file(REMOVE_RECURSE "${_prefix}")
if(_found)
  message(FATAL_ERROR "the installed folder holds a lock: ${_found}")
endif()
