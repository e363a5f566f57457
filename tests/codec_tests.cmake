# The file layer and the file codec component.
lzrw_add_test(codec_file_test unit/platform_file_test.cpp)
target_link_libraries(codec_file_test PRIVATE platform_vcl)
target_include_directories(codec_file_test PRIVATE ${PROJECT_SOURCE_DIR})

lzrw_add_test(codec_test
  unit/codec_decompress_test.cpp
  unit/codec_compress_test.cpp
  unit/codec_adapter_test.cpp
)
target_link_libraries(codec_test PRIVATE tlzrw1)
target_include_directories(codec_test PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(codec_test PRIVATE LZRW1_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")

# The codec library alone, without the object model: thread counts, streams,
# memory and operations running side by side.
lzrw_add_test(codec_library_test
  unit/codec_library_test.cpp
  unit/codec_lzh_parallel_test.cpp
  unit/codec_errors_test.cpp
  unit/codec_bound_test.cpp
)
target_link_libraries(codec_library_test PRIVATE lzrw1codec lzrw1_c_api)
if(WIN32)
  # The C API's objects are linked in, not taken from lzrw1.dll.
  target_compile_definitions(codec_library_test PRIVATE LZRW1_STATIC)
endif()
target_include_directories(codec_library_test PRIVATE ${PROJECT_SOURCE_DIR})

# The C API and its shared library, as other languages use them: installed,
# then a C program, Python's ctypes, the list of exported names and the
# static libraries. The
# program builds with the host's compiler, so not in a cross build.
if(TARGET lzrw1_shared AND NOT LZRW_TSAN AND NOT CMAKE_CROSSCOMPILING)
  set(c_api_flags "$<$<BOOL:${LZRW_SANITIZE}>:-fsanitize=address,undefined>")
  foreach(mode c exports static)
    add_test(NAME codec.c_api_${mode}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/installed/codec_c_api.sh ${mode} ${CMAKE_BINARY_DIR}
              ${PROJECT_SOURCE_DIR} "${c_api_flags}")
    set_tests_properties(codec.c_api_${mode} PROPERTIES TIMEOUT 300)
  endforeach()
  # An interpreter cannot load a library built with the sanitizers.
  if(NOT LZRW_SANITIZE)
    add_test(NAME codec.c_api_python
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/installed/codec_c_api.sh python ${CMAKE_BINARY_DIR}
              ${PROJECT_SOURCE_DIR})
    set_tests_properties(codec.c_api_python PROPERTIES TIMEOUT 300)
  endif()
endif()

# The C API's streams and calls, its objects linked in, so they run wherever
# the library builds.
lzrw_add_test(codec_streams_test unit/codec_streams_test.cpp unit/codec_calls_test.cpp)
target_link_libraries(codec_streams_test PRIVATE lzrw1codec lzrw1_c_api)
if(WIN32)
  target_compile_definitions(codec_streams_test PRIVATE LZRW1_STATIC)
endif()
target_include_directories(codec_streams_test PRIVATE ${PROJECT_SOURCE_DIR})
