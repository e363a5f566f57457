lzrw_add_test(lzh_tests
  lzh_huffman_test.cpp
  lzh_decode_test.cpp
  lzh_encode_test.cpp
)
target_link_libraries(lzh_tests PRIVATE lzh)
