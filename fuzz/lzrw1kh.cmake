# libFuzzer steers by coverage, so the codec itself must carry the
# instrumentation, not just the target's own source.
if(LZRW_FUZZ)
  target_compile_options(lzrw1kh PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
endif()
lzrw_add_fuzzer(fuzz_lzrw1kh_decode fuzz_lzrw1kh_decode.cpp lzrw1kh)
lzrw_add_fuzzer(fuzz_lzrw1kh_roundtrip fuzz_lzrw1kh_roundtrip.cpp lzrw1kh)
