"""The C API through Python's ctypes: memory round trips, errors, a stream.

    codec_c_api_ctypes.py PATH/liblzrw1.so.1
"""
import ctypes
import sys

lib = ctypes.CDLL(sys.argv[1])
size_t = ctypes.c_size_t
lib.lzrw1_version_string.restype = ctypes.c_char_p
lib.lzrw1_error_text.restype = ctypes.c_char_p
lib.lzrw1_compress_bound.restype = size_t
lib.lzrw1_compress_bound.argtypes = [size_t, ctypes.c_int]
lib.lzrw1_compress.argtypes = [ctypes.c_void_p, size_t, ctypes.c_void_p, size_t,
                               ctypes.POINTER(size_t), ctypes.c_int, ctypes.c_uint]
lib.lzrw1_decompress.argtypes = [ctypes.c_void_p, size_t, ctypes.c_void_p, size_t,
                                 ctypes.POINTER(size_t), ctypes.c_uint]
lib.lzrw1_dstream_create.restype = ctypes.c_void_p
lib.lzrw1_dstream_free.argtypes = [ctypes.c_void_p]
lib.lzrw1_dstream_decompress.argtypes = [ctypes.c_void_p, ctypes.c_void_p, size_t,
                                         ctypes.POINTER(size_t), ctypes.c_void_p, size_t,
                                         ctypes.POINTER(size_t), ctypes.c_int]

LZH, LZRW1KH = 0, 1
OK, STREAM_END, CORRUPT, NOT_CONTAINER, TOO_SMALL = 0, 1, -1, -2, -3
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def compress(data, method):
    bound = lib.lzrw1_compress_bound(len(data), method)
    out = ctypes.create_string_buffer(bound)
    n = size_t()
    rc = lib.lzrw1_compress(data, len(data), out, bound, ctypes.byref(n), method, 0)
    return rc, out.raw[:n.value]


def decompress(packed, capacity):
    out = ctypes.create_string_buffer(max(capacity, 1))
    n = size_t()
    rc = lib.lzrw1_decompress(packed, len(packed), out, capacity, ctypes.byref(n), 1)
    return rc, out.raw[:n.value]


def stream(packed, piece, room):
    handle = lib.lzrw1_dstream_create()
    out = ctypes.create_string_buffer(room)
    result = bytearray()
    at = 0
    rc = OK
    while rc == OK:
        chunk = packed[at:at + piece]
        used, written = size_t(), size_t()
        rc = lib.lzrw1_dstream_decompress(handle, chunk, len(chunk), ctypes.byref(used), out,
                                          room, ctypes.byref(written),
                                          int(at + len(chunk) >= len(packed)))
        at += used.value
        result += out.raw[:written.value]
    lib.lzrw1_dstream_free(handle)
    return rc, bytes(result)


data = b"".join(b"line %d of the T-KM50 driver set\n" % (i % 700) for i in range(3000))
data += bytes((i * 2654435761 >> 13) & 255 for i in range(40000))
check(lib.lzrw1_version_string().decode().count(".") == 2, "version string")
for method in (LZRW1KH, LZH):
    rc, packed = compress(data, method)
    check(rc == OK and len(packed) < len(data), f"compress {method}: {rc}")
    check(packed[:4] == (b"WRZL" if method == LZRW1KH else b"!HZL"), f"magic {method}")
    check(int.from_bytes(packed[4:8], "little") == len(data), f"stored size {method}")
    rc, back = decompress(packed, len(data))
    check(rc == OK and back == data, f"round trip {method}: {rc}")
    rc, _ = decompress(packed, len(data) - 1)
    check(rc == TOO_SMALL, f"short output {method}: {rc}")
    rc, back = stream(packed, 5000, 3000)
    check(rc == STREAM_END and back == data, f"stream {method}: {rc}")
    rc, _ = stream(packed[:-10], 5000, 3000)
    check(rc == CORRUPT, f"cut stream {method}: {rc}")
rc, _ = decompress(b"PK\x03\x04" + bytes(20), 100)
check(rc == NOT_CONTAINER, f"foreign magic: {rc}")
check(b"not a compressed file" == lib.lzrw1_error_text(NOT_CONTAINER), "error text")

if failures:
    print("FAIL:", *failures, sep="\n  ", file=sys.stderr)
    sys.exit(1)
print("ctypes: round trips, errors and stream passed")
