lzrw_add_fuzzer(fuzz_lzh_decode fuzz_lzh_decode.cpp lzh)
# Inputs past 32455 symbols make the adaptive tree rebuild.
lzrw_add_fuzzer(fuzz_lzh_roundtrip fuzz_lzh_roundtrip.cpp MAX_LEN 65536 lzh)
