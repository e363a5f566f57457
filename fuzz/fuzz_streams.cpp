// The streams against the one-shot calls, with piece sizes and room drawn
// from the input both ways: a container made of the input decodes alike
// (same result, same bytes, same end), the input's own container comes back
// whole and ends where it ends, and a compressing stream gives the one-shot
// bytes.
//
// Input: byte 0 picks the method, bytes 1..4 seed the piece sizes, bytes
// 5..6 the stored size of the made container; the rest is the payload.
#include <lzrw1.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/container.h"
#include "codec/engine.h"
#include "codec/streams.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sizes of pieces: mostly the short ones where a code or a chunk is cut,
// now and then a long one, never all zero for long.
struct Pieces {
  uint32_t state;
  size_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    switch (state % 8) {
      case 0:
        return 0;
      case 1:
        return 64 + state / 8 % 4000;
      default:
        return 1 + state / 8 % 70;
    }
  }
};

struct Outcome {
  bool ok = false;
  Bytes out;
  size_t used = 0;
};

Outcome OneShot(const Bytes& container) {
  Outcome result;
  try {
    lzrw1::MemorySource source(container.data(), container.size());
    lzrw1::VectorSink sink(result.out);
    lzrw1::Engine codec;
    codec.Decompress(source, sink);
    result.used = static_cast<size_t>(codec.BytesRead() - codec.ReadAhead());
    result.ok = true;
  } catch (const lzrw1::Exception&) {
  }
  return result;
}

Outcome Streamed(const Bytes& container, Pieces& pieces, size_t most_out) {
  Outcome result;
  lzrw1::DecompressStream stream;
  result.out.resize(most_out + 64);
  size_t made = 0;
  int code = LZRW1_OK;
  for (size_t calls = 0; code == LZRW1_OK; ++calls) {
    if (calls > 64 * (container.size() + most_out) + 1000) std::abort();  // no progress
    const size_t give = std::min(pieces.Next(), container.size() - result.used);
    const size_t room = std::min(pieces.Next(), result.out.size() - made);
    size_t used = 0;
    size_t written = 0;
    code = stream.Decompress(container.data() + result.used, give, used, result.out.data() + made,
                             room, written, result.used + give == container.size());
    if (used > give || written > room) std::abort();
    result.used += used;
    made += written;
  }
  result.out.resize(made);
  result.ok = code == LZRW1_STREAM_END;
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const bool fast = data[0] & 1;
  Pieces pieces{(uint32_t{data[1]} | uint32_t{data[2]} << 8 | uint32_t{data[3]} << 16 |
                 uint32_t{data[4]} << 24) |
                1u};
  const uint32_t stored = uint32_t{data[5]} | uint32_t{data[6]} << 8;
  const Bytes payload(data + 7, data + size);

  // Whatever the payload holds, as a container's payload.
  Bytes made(8);
  lzrw1::PutLe32(made.data(), fast ? lzrw1::LzrwMagic : lzrw1::LzhMagic);
  lzrw1::PutLe32(made.data() + 4, stored);
  made.insert(made.end(), payload.begin(), payload.end());
  const Outcome one = OneShot(made);
  const Outcome streamed = Streamed(made, pieces, stored);
  if (one.ok != streamed.ok) std::abort();
  if (one.ok && (one.out != streamed.out || one.used != streamed.used)) std::abort();

  // The payload's own container, with bytes behind it that are not its.
  const Bytes packed =
      lzrw1::CompressMemory(payload.data(), payload.size(),
                            fast ? lzrw1::TCompressMode::Fast : lzrw1::TCompressMode::Good);
  Bytes followed = packed;
  followed.insert(followed.end(), data, data + std::min<size_t>(size, 9));
  const Outcome back = Streamed(followed, pieces, payload.size());
  if (!back.ok || back.out != payload || back.used != packed.size()) std::abort();

  // The compressing stream.
  lzrw1::CompressStream compress;
  if (compress.Start(fast ? LZRW1_METHOD_LZRW1KH : LZRW1_METHOD_LZH, payload.size()) != LZRW1_OK) {
    std::abort();
  }
  Bytes coded(packed.size() + 64);
  size_t fed = 0;
  size_t got = 0;
  int code = LZRW1_OK;
  for (size_t calls = 0; code == LZRW1_OK; ++calls) {
    if (calls > 64 * (payload.size() + packed.size()) + 1000) std::abort();
    const size_t give = std::min(pieces.Next(), payload.size() - fed);
    const size_t room = std::min(pieces.Next(), coded.size() - got);
    size_t used = 0;
    size_t written = 0;
    code = compress.Compress(payload.data() + fed, give, used, coded.data() + got, room, written,
                             fed + give == payload.size());
    fed += used;
    got += written;
  }
  coded.resize(got);
  if (code != LZRW1_STREAM_END || coded != packed) std::abort();
  return 0;
}
