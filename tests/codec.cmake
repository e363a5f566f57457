# The file layer and the file codec component.
lzrw_add_test(codec_file_test codec_file_test.cpp)
target_link_libraries(codec_file_test PRIVATE platform)
target_include_directories(codec_file_test PRIVATE ${PROJECT_SOURCE_DIR})

lzrw_add_test(codec_test
  codec_decompress_test.cpp
  codec_compress_test.cpp
  codec_adapter_test.cpp
)
target_link_libraries(codec_test PRIVATE codec)
target_include_directories(codec_test PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(codec_test PRIVATE LZRW1_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")

# The codec library alone, without the object model: thread counts, streams,
# memory and operations running side by side.
lzrw_add_test(codec_library_test codec_library_test.cpp codec_lzh_parallel_test.cpp)
target_link_libraries(codec_library_test PRIVATE lzrw1codec)
target_include_directories(codec_library_test PRIVATE ${PROJECT_SOURCE_DIR})
