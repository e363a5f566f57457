# The C API's streams against the one-shot calls; long enough inputs for the
# LZH tree to rebuild.
lzrw_add_fuzzer(fuzz_streams fuzz_streams.cpp MAX_LEN 65536 lzrw1codec)
