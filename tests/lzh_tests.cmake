lzrw_add_test(lzh_tests
  unit/lzh_huffman_test.cpp
  unit/lzh_decode_test.cpp
  unit/lzh_encode_test.cpp
)
target_link_libraries(lzh_tests PRIVATE lzh)
