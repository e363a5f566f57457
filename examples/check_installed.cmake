# Installs the library (components lib and dev) into a private prefix, builds the
# example against it twice (the CMake package, as a C++11 project whose
# standard the target raises, then pkg-config) and runs it.
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -P check_installed.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/run)
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --component lib --prefix ${prefix})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --component dev --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS} -pedantic-errors" -DCMAKE_CXX_STANDARD=11)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/pack ${WORK_DIR}/run)

file(GLOB_RECURSE pc_files ${prefix}/*/lzrw1.pc)
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
execute_process(COMMAND pkg-config --cflags --libs lzrw1 OUTPUT_VARIABLE flags
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know lzrw1")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
run(c++ -std=c++20 ${EXTRA_FLAGS} ${SOURCE_DIR}/examples/pack.cpp -o ${WORK_DIR}/pack-pc ${flags})
run(${WORK_DIR}/pack-pc ${WORK_DIR}/run)

# What the installed headers contain, and that they clash with no name of
# the user's.
set(INCLUDE_DIR ${prefix}/include)
set(CXX_FLAGS ${EXTRA_FLAGS} ${flags})
include(${SOURCE_DIR}/tests/installed/installed_headers.cmake)
