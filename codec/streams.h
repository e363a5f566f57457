// The C API's streams: a container decoded or coded in pieces of any size,
// each a plain object that starts no thread, so it can be dropped wherever it
// stands and carries on in a child after fork(). Results are the C codes of
// lzrw1.h. Not installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/engine.h"
#include "lzh/lzh_stream_decode.h"

namespace lzrw1 {

class DecompressStream {
 public:
  // The most a stream holds, whichever method its container names.
  static constexpr std::size_t kMemory = lzh::StreamDecoder::kMemory + sizeof(lzh::StreamDecoder);

  int Decompress(const uint8_t* src, std::size_t src_size, std::size_t& src_used, uint8_t* dst,
                 std::size_t dst_capacity, std::size_t& dst_written, bool last);

 private:
  enum class Phase : uint8_t { Header, Length, Chunk, Block, Lzh };
  int Fail(int code) { return result_ = code; }
  int Header(bool last);
  int Lzrw(bool last);
  int Lzh(bool last);
  // Moves what fits from src to the count bytes wanted at to; true once
  // they are all there.
  bool Gather(uint8_t* to, std::size_t& have, std::size_t want);
  void Give(const uint8_t* from, std::size_t& at, std::size_t end);

  // The current call's pieces.
  const uint8_t* in_ = nullptr;
  std::size_t in_left_ = 0;
  uint8_t* out_ = nullptr;
  std::size_t out_left_ = 0;

  int result_ = 0;  // LZRW1_OK while the container runs
  Phase phase_ = Phase::Header;
  uint8_t header_[8] = {};
  std::size_t header_have_ = 0;
  int32_t stored_ = 0;
  // LZRW1/KH: the chunk being gathered and the block it decoded to.
  std::unique_ptr<uint8_t[]> chunk_;
  std::unique_ptr<uint8_t[]> block_;
  std::size_t length_ = 0;
  std::size_t chunk_have_ = 0;
  std::size_t block_at_ = 0;
  std::size_t block_end_ = 0;
  int64_t restored_ = 0;
  // LZH.
  std::unique_ptr<lzh::StreamDecoder> lzh_;
};

class CompressStream {
 public:
  CompressStream();
  ~CompressStream();
  CompressStream(const CompressStream&) = delete;
  CompressStream& operator=(const CompressStream&) = delete;

  int Start(int method, std::size_t pledged);
  int Compress(const uint8_t* src, std::size_t src_size, std::size_t& src_used, uint8_t* dst,
               std::size_t dst_capacity, std::size_t& dst_written, bool last);

 private:
  int result_ = -7;  // LZRW1_ERROR_MISUSE until started
  bool fast_ = false;
  std::size_t pledged_ = 0;
  std::size_t fed_ = 0;
  // LZRW1/KH: the block being filled, then its chunk.
  std::unique_ptr<uint8_t[]> block_;
  std::unique_ptr<uint8_t[]> chunk_;
  std::size_t block_have_ = 0;
  bool closed_ = false;  // the last chunk has been made
  lzrw1kh::BlockEncoder encoder_;
  // LZH: the coder, taking input kLzhPiece bytes at a time.
  struct Lzh;
  static constexpr std::size_t kLzhPiece = 65536;
  std::unique_ptr<Lzh> lzh_;
  // Output made and not yet given.
  std::vector<uint8_t> out_;
  std::size_t out_at_ = 0;
};

}  // namespace lzrw1
