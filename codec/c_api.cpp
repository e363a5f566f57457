// The C API: the C++ library behind a boundary that lets no exception out.
#include <lzrw1.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

#include "codec/engine.h"
#include "codec/streams.h"
#include "lzh/lzh_format.h"

namespace {

using lzrw1::ErrorKind;

static_assert(-static_cast<int>(ErrorKind::Corrupt) == LZRW1_ERROR_CORRUPT &&
                  -static_cast<int>(ErrorKind::Misuse) == LZRW1_ERROR_MISUSE,
              "the kinds are the C codes' negatives");

int CodeOf(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Corrupt:
      return LZRW1_ERROR_CORRUPT;
    case ErrorKind::NotContainer:
      return LZRW1_ERROR_NOT_CONTAINER;
    case ErrorKind::OutputTooSmall:
      return LZRW1_ERROR_OUTPUT_TOO_SMALL;
    case ErrorKind::TooLarge:
      return LZRW1_ERROR_TOO_LARGE;
    case ErrorKind::Io:
      return LZRW1_ERROR_IO;
    case ErrorKind::NoMemory:
      return LZRW1_ERROR_NO_MEMORY;
    case ErrorKind::Misuse:
      return LZRW1_ERROR_MISUSE;
  }
  return LZRW1_ERROR_INTERNAL;
}

// Runs body, turning whatever it throws into a code.
template <class Body>
int Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const lzrw1::ELzrw1Exception& e) {
    return CodeOf(e.Kind());
  } catch (const lzh::ElzhException&) {
    // The LZH unit raises only when its tables cannot be had.
    return LZRW1_ERROR_NO_MEMORY;
  } catch (const std::bad_alloc&) {
    return LZRW1_ERROR_NO_MEMORY;
  } catch (const std::system_error&) {
    // What the system would not give: a thread, a lock.
    return LZRW1_ERROR_NO_MEMORY;
  } catch (...) {
    return LZRW1_ERROR_INTERNAL;
  }
}

// The caller's buffer; a write that does not fit writes nothing and is
// remembered, so the failure it causes is reported as the buffer's.
class BufferSink final : public lzrw1::Sink {
 public:
  BufferSink(uint8_t* data, std::size_t capacity) : data_(data), capacity_(capacity) {}
  int32_t Write(const uint8_t* buffer, int32_t count) override {
    if (count <= 0) return 0;
    if (static_cast<std::size_t>(count) > capacity_ - used_) {
      overflowed_ = true;
      return 0;
    }
    std::memcpy(data_ + used_, buffer, static_cast<std::size_t>(count));
    used_ += static_cast<std::size_t>(count);
    return count;
  }
  std::size_t Used() const { return used_; }
  bool Overflowed() const { return overflowed_; }

 private:
  uint8_t* data_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  bool overflowed_ = false;
};

int Result(int code, const BufferSink& sink) {
  return code != LZRW1_OK && sink.Overflowed() ? LZRW1_ERROR_OUTPUT_TOO_SMALL : code;
}

// The longest code the adaptive tree can give. A code of length d is a
// path root = a0, a1, ... ad = the leaf, each ai's sibling si. The tree keeps
// the sibling property, so it is a Huffman tree of its weights and no node
// weighs less than a deeper one: w(s(i+1)) >= w(a(i+2)), so w(ai) >=
// w(a(i+1)) + w(a(i+2)). With w(ad) >= 1 and w(a(d-1)) >= 2 the root weighs
// at least Fibonacci(d + 2). Codes are sent from a tree whose root weighs at
// most 0x8000 (it is rebuilt with halved weights when it gets there), and
// Fibonacci(23) = 28657 <= 32768 < Fibonacci(24) = 46368: d <= 21.
constexpr uint64_t kLongestLzhCode = 21;

bool KnownMethod(int method) {
  return method == LZRW1_METHOD_LZH || method == LZRW1_METHOD_LZRW1KH;
}

}  // namespace

// Plain state over the caller's pieces: no thread, nothing held but memory.
struct lzrw1_dstream {
  lzrw1::DecompressStream stream;
};

struct lzrw1_cstream {
  lzrw1::CompressStream stream;
};

namespace {

// A stream call of either direction, its arguments checked.
template <class Stream, class Call>
int StreamCall(Stream* stream, Call call, const void* src, size_t src_size, size_t* src_used,
               void* dst, size_t dst_capacity, size_t* dst_written, int last) {
  if (src_used != nullptr) *src_used = 0;
  if (dst_written != nullptr) *dst_written = 0;
  if (stream == nullptr || src_used == nullptr || dst_written == nullptr ||
      (src == nullptr && src_size > 0) || (dst == nullptr && dst_capacity > 0)) {
    return LZRW1_ERROR_MISUSE;
  }
  return (stream->stream.*call)(static_cast<const uint8_t*>(src), src_size, *src_used,
                                static_cast<uint8_t*>(dst), dst_capacity, *dst_written, last != 0);
}

}  // namespace

extern "C" {

unsigned lzrw1_version_number(void) { return LZRW1_VERSION_NUMBER; }

const char* lzrw1_version_string(void) { return LZRW1_VERSION_STRING; }

size_t lzrw1_compress_bound(size_t size, int method) {
  if (size > LZRW1_MAX_STORED_SIZE || !KnownMethod(method)) return 0;
  const uint64_t n = size;
  const uint64_t header = 8;
  uint64_t bound;
  if (method == LZRW1_METHOD_LZRW1KH) {
    // Every block stored: a flag byte and a 2-byte length per chunk, one
    // chunk per 32768 bytes and the closing one.
    bound = header + n + 3 * (n / lzrw1::BlockSize + 1);
  } else {
    // No code is longer than kLongestLzhCode bits, so no byte costs more:
    // a literal is one code for one byte, a match one code and at most 14
    // bits of position for 3 bytes or more. An empty input still codes one
    // literal; the flush pads the last bits to a byte.
    bound = header + (kLongestLzhCode * std::max<uint64_t>(n, 1) + 7) / 8;
  }
  // Where size_t has 32 bits, the largest inputs have no bound it can hold.
  return bound <= SIZE_MAX ? static_cast<std::size_t>(bound) : 0;
}

int lzrw1_compress(const void* src, size_t src_size, void* dst, size_t dst_capacity,
                   size_t* dst_size, int method, unsigned threads) {
  if (dst_size == nullptr) return LZRW1_ERROR_MISUSE;
  *dst_size = 0;
  if ((src == nullptr && src_size > 0) || (dst == nullptr && dst_capacity > 0) ||
      !KnownMethod(method)) {
    return LZRW1_ERROR_MISUSE;
  }
  if (src_size > LZRW1_MAX_STORED_SIZE) return LZRW1_ERROR_TOO_LARGE;
  BufferSink sink(static_cast<uint8_t*>(dst), dst_capacity);
  const int code = Guarded([&] {
    lzrw1::MemorySource source(static_cast<const uint8_t*>(src), src_size);
    lzrw1::Engine codec;
    codec.SetThreads(threads);
    codec.Compress(
        source, sink, static_cast<int32_t>(src_size),
        method == LZRW1_METHOD_LZRW1KH ? lzrw1::TCompressMode::Fast : lzrw1::TCompressMode::Good);
    return LZRW1_OK;
  });
  if (code == LZRW1_OK) *dst_size = sink.Used();
  return Result(code, sink);
}

int lzrw1_decompress(const void* src, size_t src_size, void* dst, size_t dst_capacity,
                     size_t* dst_size, unsigned threads) {
  size_t src_used = 0;
  return lzrw1_decompress_ex(src, src_size, dst, dst_capacity, dst_size, &src_used, threads);
}

int lzrw1_decompress_ex(const void* src, size_t src_size, void* dst, size_t dst_capacity,
                        size_t* dst_size, size_t* src_used, unsigned threads) {
  if (dst_size != nullptr) *dst_size = 0;
  if (src_used != nullptr) *src_used = 0;
  if (dst_size == nullptr || src_used == nullptr) return LZRW1_ERROR_MISUSE;
  if ((src == nullptr && src_size > 0) || (dst == nullptr && dst_capacity > 0)) {
    return LZRW1_ERROR_MISUSE;
  }
  lzrw1_header header;
  if (const int code = lzrw1_read_header(src, src_size, &header); code != LZRW1_OK) return code;
  if (header.stored_size < 0) return LZRW1_ERROR_CORRUPT;
  if (static_cast<std::size_t>(header.stored_size) > dst_capacity) {
    return LZRW1_ERROR_OUTPUT_TOO_SMALL;
  }
  BufferSink sink(static_cast<uint8_t*>(dst), dst_capacity);
  int64_t used = 0;
  const int code = Guarded([&] {
    lzrw1::MemorySource source(static_cast<const uint8_t*>(src), src_size);
    lzrw1::Engine codec;
    codec.SetThreads(threads);
    codec.Decompress(source, sink);
    // What the LZH decoder read ahead lies behind the container.
    used = codec.BytesRead() - codec.ReadAhead();
    return LZRW1_OK;
  });
  if (code == LZRW1_OK) {
    *dst_size = sink.Used();
    *src_used = static_cast<std::size_t>(used);
  }
  return Result(code, sink);
}

int lzrw1_read_header(const void* src, size_t src_size, lzrw1_header* header) {
  if (header == nullptr || (src == nullptr && src_size > 0)) return LZRW1_ERROR_MISUSE;
  return Guarded([&] {
    const lzrw1::ContainerInfo info =
        lzrw1::ReadContainerInfo(static_cast<const uint8_t*>(src), src_size);
    // A negative size is no size a container can hold: damage.
    if (info.StoredSize < 0) return LZRW1_ERROR_CORRUPT;
    header->method = info.Magic == lzrw1::LzrwMagic ? LZRW1_METHOD_LZRW1KH : LZRW1_METHOD_LZH;
    header->stored_size = info.StoredSize;
    return LZRW1_OK;
  });
}

const char* lzrw1_error_text(int code) {
  switch (code) {
    case LZRW1_OK:
      return "no error";
    case LZRW1_STREAM_END:
      return "end of the container";
    case LZRW1_ERROR_CORRUPT:
      return "the container is damaged or cut short";
    case LZRW1_ERROR_NOT_CONTAINER:
      return "not a compressed file";
    case LZRW1_ERROR_OUTPUT_TOO_SMALL:
      return "the output buffer is too small";
    case LZRW1_ERROR_TOO_LARGE:
      return "too large for the container (at most 2147483647 bytes)";
    case LZRW1_ERROR_IO:
      return "input or output failed";
    case LZRW1_ERROR_NO_MEMORY:
      return "out of memory";
    case LZRW1_ERROR_MISUSE:
      return "invalid argument or call";
    case LZRW1_ERROR_INTERNAL:
      return "internal error";
    default:
      return "unknown result code";
  }
}

size_t lzrw1_dstream_memory(void) {
  return sizeof(lzrw1_dstream) + lzrw1::DecompressStream::kMemory;
}

lzrw1_dstream* lzrw1_dstream_create(void) { return new (std::nothrow) lzrw1_dstream; }

void lzrw1_dstream_free(lzrw1_dstream* stream) { delete stream; }

int lzrw1_dstream_decompress(lzrw1_dstream* stream, const void* src, size_t src_size,
                             size_t* src_used, void* dst, size_t dst_capacity, size_t* dst_written,
                             int last) {
  return StreamCall(stream, &lzrw1::DecompressStream::Decompress, src, src_size, src_used, dst,
                    dst_capacity, dst_written, last);
}

lzrw1_cstream* lzrw1_cstream_create(void) { return new (std::nothrow) lzrw1_cstream; }

void lzrw1_cstream_free(lzrw1_cstream* stream) { delete stream; }

int lzrw1_cstream_start(lzrw1_cstream* stream, int method, size_t pledged_size) {
  if (stream == nullptr) return LZRW1_ERROR_MISUSE;
  return stream->stream.Start(method, pledged_size);
}

int lzrw1_cstream_compress(lzrw1_cstream* stream, const void* src, size_t src_size,
                           size_t* src_used, void* dst, size_t dst_capacity, size_t* dst_written,
                           int last) {
  return StreamCall(stream, &lzrw1::CompressStream::Compress, src, src_size, src_used, dst,
                    dst_capacity, dst_written, last);
}

}  // extern "C"
