// The C API: the C++ library behind a boundary that lets no exception out.
#include <lzrw1.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "codec/engine.h"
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

// The decoder runs on a thread of its own, which waits inside its reads and
// writes whenever the caller's pieces run out: the stream and the caller take
// turns, so only one of them runs at a time, and the caller's buffers are
// touched only while it is inside lzrw1_dstream_decompress. While the decoder
// waits for the rest of a read, or to hand out the rest of a write, the
// caller's calls fill or drain that request themselves and wake the decoder
// only once it is met: small pieces cost a copy, not a turn each.
struct lzrw1_dstream {
  class PieceSource final : public lzrw1::Source {
   public:
    explicit PieceSource(lzrw1_dstream& stream) : stream_(stream) {}
    int32_t Read(uint8_t* buffer, int32_t count) override { return stream_.Take(buffer, count); }

   private:
    lzrw1_dstream& stream_;
  };
  class PieceSink final : public lzrw1::Sink {
   public:
    explicit PieceSink(lzrw1_dstream& stream) : stream_(stream) {}
    int32_t Write(const uint8_t* buffer, int32_t count) override {
      return stream_.Give(buffer, count);
    }

   private:
    lzrw1_dstream& stream_;
  };

  ~lzrw1_dstream() {
    if (worker.joinable()) {
      {
        const std::lock_guard lock(mutex);
        cancelled = true;
        caller_turn = false;
      }
      turn.notify_all();
      worker.join();
    }
  }

  // Called on the worker with the mutex free.
  void Run() {
    PieceSource source(*this);
    PieceSink sink(*this);
    const int code = Guarded([&] {
      lzrw1::Engine codec;
      codec.Decompress(source, sink);
      return LZRW1_STREAM_END;
    });
    const std::lock_guard lock(mutex);
    result = cancelled ? LZRW1_ERROR_MISUSE : code;
    caller_turn = true;
    turn.notify_all();
  }

  // Hands the turn to the caller and waits for it back; false when the
  // stream is being freed.
  bool Yield(std::unique_lock<std::mutex>& lock) {
    caller_turn = true;
    turn.notify_all();
    turn.wait(lock, [this] { return !caller_turn; });
    return !cancelled;
  }

  // Moves what the caller's piece holds into the decoder's pending read.
  void FillWant() {
    const std::size_t n = std::min(in_left, want_left);
    if (n == 0) return;
    std::memcpy(want, in, n);
    want += n;
    want_left -= n;
    in += n;
    in_left -= n;
    in_used += n;
  }

  // Moves the decoder's pending write into the caller's room.
  void DrainPending() {
    const std::size_t n = std::min(out_left, pending_left);
    if (n == 0) return;
    std::memcpy(out, pending, n);
    pending += n;
    pending_left -= n;
    out += n;
    out_left -= n;
    out_written += n;
  }

  int32_t Take(uint8_t* buffer, int32_t count) {
    std::unique_lock lock(mutex);
    want = buffer;
    want_left = static_cast<std::size_t>(count);
    for (;;) {
      FillWant();
      if (want_left == 0 || last) break;
      if (!Yield(lock)) return -1;
    }
    const auto got = count - static_cast<int32_t>(want_left);
    want_left = 0;
    return got;
  }

  int32_t Give(const uint8_t* buffer, int32_t count) {
    std::unique_lock lock(mutex);
    pending = buffer;
    pending_left = static_cast<std::size_t>(count);
    for (;;) {
      DrainPending();
      if (pending_left == 0) break;
      if (!Yield(lock)) return 0;
    }
    return count;
  }

  std::mutex mutex;
  std::condition_variable turn;
  bool caller_turn = true;
  bool cancelled = false;
  int result = LZRW1_OK;  // LZRW1_OK while the stream runs
  std::thread worker;
  // The caller's pieces of the current call.
  const uint8_t* in = nullptr;
  std::size_t in_left = 0;
  std::size_t in_used = 0;
  uint8_t* out = nullptr;
  std::size_t out_left = 0;
  std::size_t out_written = 0;
  bool last = false;
  // The decoder's read and write waiting for the caller, in its own buffers.
  uint8_t* want = nullptr;
  std::size_t want_left = 0;
  const uint8_t* pending = nullptr;
  std::size_t pending_left = 0;
};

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
  if (dst_size == nullptr) return LZRW1_ERROR_MISUSE;
  *dst_size = 0;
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
  const int code = Guarded([&] {
    lzrw1::MemorySource source(static_cast<const uint8_t*>(src), src_size);
    lzrw1::Engine codec;
    codec.SetThreads(threads);
    codec.Decompress(source, sink);
    return LZRW1_OK;
  });
  if (code == LZRW1_OK) *dst_size = sink.Used();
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

lzrw1_dstream* lzrw1_dstream_create(void) { return new (std::nothrow) lzrw1_dstream; }

void lzrw1_dstream_free(lzrw1_dstream* stream) { delete stream; }

int lzrw1_dstream_decompress(lzrw1_dstream* stream, const void* src, size_t src_size,
                             size_t* src_used, void* dst, size_t dst_capacity, size_t* dst_written,
                             int last) {
  if (src_used != nullptr) *src_used = 0;
  if (dst_written != nullptr) *dst_written = 0;
  if (stream == nullptr || src_used == nullptr || dst_written == nullptr ||
      (src == nullptr && src_size > 0) || (dst == nullptr && dst_capacity > 0)) {
    return LZRW1_ERROR_MISUSE;
  }
  std::unique_lock lock(stream->mutex);
  if (stream->result != LZRW1_OK) return stream->result;
  stream->in = static_cast<const uint8_t*>(src);
  stream->in_left = src_size;
  stream->in_used = 0;
  stream->out = static_cast<uint8_t*>(dst);
  stream->out_left = dst_capacity;
  stream->out_written = 0;
  stream->last = last != 0;
  // A read or write the decoder waits on is served here; the decoder wakes
  // only once it is met, or the input has ended.
  bool wake = true;
  if (stream->want_left > 0) {
    stream->FillWant();
    wake = stream->want_left == 0 || stream->last;
  } else if (stream->pending_left > 0) {
    stream->DrainPending();
    wake = stream->pending_left == 0;
  }
  if (wake) {
    stream->caller_turn = false;
    if (!stream->worker.joinable()) {
      try {
        stream->worker = std::thread([stream] { stream->Run(); });
      } catch (...) {
        stream->caller_turn = true;
        return LZRW1_ERROR_NO_MEMORY;
      }
    } else {
      stream->turn.notify_all();
    }
    stream->turn.wait(lock, [stream] { return stream->caller_turn; });
  }
  *src_used = stream->in_used;
  *dst_written = stream->out_written;
  stream->in = nullptr;
  stream->out = nullptr;
  stream->in_left = stream->out_left = 0;
  const int result = stream->result;
  if (result != LZRW1_OK) {
    lock.unlock();
    stream->worker.join();
  }
  return result;
}

}  // extern "C"
