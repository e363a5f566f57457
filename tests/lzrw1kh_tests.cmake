lzrw_add_test(lzrw1kh_tests
  unit/lzrw1kh_block_test.cpp
  unit/lzrw1kh_roundtrip_test.cpp
)
target_link_libraries(lzrw1kh_tests PRIVATE lzrw1kh)
