// The C API's streams as plain state machines over the caller's pieces.
#include "codec/streams.h"

#include <lzrw1.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/container.h"
#include "lzh/lzh_encode.h"
#include "lzrw1kh/lzrw1kh.h"

namespace lzrw1 {

// --- Decompression. ---

bool DecompressStream::Gather(uint8_t* to, std::size_t& have, std::size_t want) {
  const std::size_t n = std::min(want - have, in_left_);
  if (n > 0) std::memcpy(to + have, in_, n);
  have += n;
  in_ += n;
  in_left_ -= n;
  return have == want;
}

void DecompressStream::Give(const uint8_t* from, std::size_t& at, std::size_t end) {
  const std::size_t n = std::min(end - at, out_left_);
  if (n > 0) std::memcpy(out_, from + at, n);
  at += n;
  out_ += n;
  out_left_ -= n;
}

int DecompressStream::Decompress(const uint8_t* src, std::size_t src_size, std::size_t& src_used,
                                 uint8_t* dst, std::size_t dst_capacity, std::size_t& dst_written,
                                 bool last) {
  src_used = dst_written = 0;
  if (result_ != LZRW1_OK) return result_;
  in_ = src;
  in_left_ = src_size;
  out_ = dst;
  out_left_ = dst_capacity;
  int code = LZRW1_OK;
  try {
    code = phase_ == Phase::Header ? Header(last) : LZRW1_OK;
    if (code == LZRW1_OK && phase_ != Phase::Header)
      code = phase_ == Phase::Lzh ? Lzh(last) : Lzrw(last);
  } catch (const std::bad_alloc&) {
    code = Fail(LZRW1_ERROR_NO_MEMORY);
  } catch (const lzh::ElzhException&) {
    code = Fail(LZRW1_ERROR_NO_MEMORY);
  }
  src_used = src_size - in_left_;
  dst_written = dst_capacity - out_left_;
  return code;
}

int DecompressStream::Header(bool last) {
  const bool whole = Gather(header_, header_have_, 8);
  if (header_have_ >= 4) {
    const uint32_t magic = GetLe32(header_);
    if (magic != LzrwMagic && magic != LzhMagic) return Fail(LZRW1_ERROR_NOT_CONTAINER);
  }
  if (!whole) return last ? Fail(LZRW1_ERROR_CORRUPT) : LZRW1_OK;
  stored_ = static_cast<int32_t>(GetLe32(header_ + 4));
  if (stored_ < 0) return Fail(LZRW1_ERROR_CORRUPT);
  if (GetLe32(header_) == LzhMagic) {
    lzh_ = std::make_unique<lzh::StreamDecoder>(stored_);
    phase_ = Phase::Lzh;
  } else {
    chunk_.reset(new uint8_t[BufferSize]);
    block_.reset(new uint8_t[BufferSize]);
    phase_ = Phase::Length;
  }
  return LZRW1_OK;
}

int DecompressStream::Lzrw(bool last) {
  for (;;) {
    switch (phase_) {
      case Phase::Length:
        if (!Gather(chunk_.get(), chunk_have_, 2))
          return last ? Fail(LZRW1_ERROR_CORRUPT) : LZRW1_OK;
        length_ = chunk_[0] | std::size_t{chunk_[1]} << 8;
        // No block is empty or longer than a stored block.
        if (length_ == 0 || length_ > BlockSize + 1) return Fail(LZRW1_ERROR_CORRUPT);
        chunk_have_ = 0;
        phase_ = Phase::Chunk;
        break;
      case Phase::Chunk: {
        if (!Gather(chunk_.get(), chunk_have_, length_)) {
          return last ? Fail(LZRW1_ERROR_CORRUPT) : LZRW1_OK;
        }
        const uint16_t decoded =
            lzrw1kh::DecompressBlock(chunk_.get(), block_.get(), static_cast<uint16_t>(length_));
        if (decoded == lzrw1kh::BLOCK_MALFORMED || restored_ + decoded > stored_) {
          return Fail(LZRW1_ERROR_CORRUPT);
        }
        restored_ += decoded;
        block_at_ = 0;
        block_end_ = decoded;
        chunk_have_ = 0;
        phase_ = Phase::Block;
        break;
      }
      case Phase::Block:
        Give(block_.get(), block_at_, block_end_);
        if (block_at_ < block_end_) return LZRW1_OK;
        // The first chunk that decodes to less than a block is the last.
        if (block_end_ != BlockSize) {
          return Fail(restored_ == stored_ ? LZRW1_STREAM_END : LZRW1_ERROR_CORRUPT);
        }
        phase_ = Phase::Length;
        break;
      default:
        return Fail(LZRW1_ERROR_INTERNAL);
    }
  }
}

int DecompressStream::Lzh(bool last) {
  using Status = lzh::StreamDecoder::Status;
  for (;;) {
    std::size_t used = 0;
    const Status status = lzh_->Decode(in_, in_left_, used, last);
    in_ += used;
    in_left_ -= used;
    std::size_t pending = 0;
    const uint8_t* const bytes = lzh_->Pending(pending);
    std::size_t given = 0;
    Give(bytes, given, pending);
    lzh_->Take(given);
    if (status == Status::Corrupt) return Fail(LZRW1_ERROR_CORRUPT);
    if (given < pending) return LZRW1_OK;  // dst is full
    if (status == Status::Done) return Fail(LZRW1_STREAM_END);
    if (status == Status::NeedInput || out_left_ == 0) return LZRW1_OK;
  }
}

// --- Compression. ---

// The LZH coder between calls: the match finder stops between two tokens
// while fewer bytes are at hand than a token may ask for, and goes on from
// its cursor with the next piece.
struct CompressStream::Lzh {
  // A token reads at most MAX_MATCH bytes and the first of the next one.
  static constexpr std::size_t kEnough = lzh::MAX_MATCH + 4;

  Lzh() {
    state.AllocTables();
    state.InitHuffman();
    lzh::TreeInit(state);
    state.ResetRing();
  }

  // Codes what the input allows into out; true once the stream is whole.
  bool Code(std::vector<uint8_t>& out, std::size_t fed, bool whole) {
    const auto fetch = [&](uint8_t& byte) {
      if (fetched == fed) return false;  // only at the end, as Stop sees to
      byte = input[fetched - input_base];
      ++fetched;
      return true;
    };
    // The cursor's look-ahead and the byte asked for after it are fetched.
    const auto stop = [&](const lzh::FinderCursor& at) {
      return !whole && fed - static_cast<std::size_t>(at.offset + at.len + 1) < kEnough;
    };
    struct Writer {
      std::vector<uint8_t>& out;
      void operator()(uint8_t* buffer, uint16_t, uint16_t& actual) {
        out.push_back(*buffer);
        actual = 1;
      }
    } writer{out};
    const auto emit = [&](uint16_t symbol, uint16_t position) {
      lzh::EmitToken(state, symbol, position, writer);
    };
    if (!started) {
      if (!whole && fed < kEnough) return false;
      lzh::StartFinder(state, cursor, fetch);
      started = true;
    }
    if (!lzh::RunFinder(state, cursor, fetch, emit, stop)) {
      // Keep only the bytes not yet fetched.
      input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(fetched - input_base));
      input_base = fetched;
      return false;
    }
    state.FlushBits(writer);
    return true;
  }

  lzh::LzhState state;
  lzh::FinderCursor cursor;
  bool started = false;
  std::vector<uint8_t> input;  // bytes from input_base on
  std::size_t input_base = 0;
  std::size_t fetched = 0;
};

CompressStream::CompressStream() = default;
CompressStream::~CompressStream() = default;

int CompressStream::Start(int method, std::size_t pledged) {
  result_ = LZRW1_ERROR_MISUSE;
  if (method != LZRW1_METHOD_LZH && method != LZRW1_METHOD_LZRW1KH) return result_;
  if (pledged > LZRW1_MAX_STORED_SIZE) return result_ = LZRW1_ERROR_TOO_LARGE;
  fast_ = method == LZRW1_METHOD_LZRW1KH;
  pledged_ = pledged;
  fed_ = 0;
  block_have_ = 0;
  closed_ = false;
  out_at_ = 0;
  out_.clear();
  lzh_.reset();
  try {
    out_.resize(8);
    PutLe32(out_.data(), fast_ ? LzrwMagic : LzhMagic);
    PutLe32(out_.data() + 4, static_cast<uint32_t>(pledged));
    if (fast_) {
      // Zeroed: the block encoder reads a little beyond its input.
      if (!block_) block_.reset(new uint8_t[BufferSize]());
      if (!chunk_) chunk_.reset(new uint8_t[BufferSize + 2]);
    } else {
      lzh_ = std::make_unique<Lzh>();
    }
  } catch (const std::bad_alloc&) {
    return result_ = LZRW1_ERROR_NO_MEMORY;
  }
  return result_ = LZRW1_OK;
}

int CompressStream::Compress(const uint8_t* src, std::size_t src_size, std::size_t& src_used,
                             uint8_t* dst, std::size_t dst_capacity, std::size_t& dst_written,
                             bool last) {
  src_used = dst_written = 0;
  if (result_ != LZRW1_OK) return result_;
  // The container stores the size first, so the amount is fixed at the start.
  if (src_size > pledged_ - fed_ || (last && fed_ + src_size < pledged_)) {
    return result_ = LZRW1_ERROR_MISUSE;
  }
  try {
    for (;;) {
      // Give what is made.
      const std::size_t n = std::min(out_.size() - out_at_, dst_capacity - dst_written);
      if (n > 0) std::memcpy(dst + dst_written, out_.data() + out_at_, n);
      out_at_ += n;
      dst_written += n;
      if (out_at_ < out_.size()) return LZRW1_OK;  // dst is full
      out_.clear();
      out_at_ = 0;
      if (closed_) return result_ = LZRW1_STREAM_END;
      if (!fast_) {
        // A piece at a time, so that what waits for room stays small.
        const std::size_t take = std::min(src_size - src_used, kLzhPiece);
        if (take > 0) {
          lzh_->input.insert(lzh_->input.end(), src + src_used, src + src_used + take);
        }
        src_used += take;
        fed_ += take;
        closed_ = lzh_->Code(out_, fed_, fed_ == pledged_);
        if (out_.empty() && src_used == src_size && !closed_) return LZRW1_OK;
        continue;
      }
      // Blocks of BlockSize, then the rest, which may be empty: as the
      // one-shot call cuts them.
      const std::size_t take = std::min(src_size - src_used, BlockSize - block_have_);
      if (take > 0) std::memcpy(block_.get() + block_have_, src + src_used, take);
      block_have_ += take;
      src_used += take;
      fed_ += take;
      if (block_have_ < BlockSize && fed_ < pledged_) return LZRW1_OK;
      const uint16_t length =
          encoder_.Compress(block_.get(), chunk_.get() + 2, static_cast<uint16_t>(block_have_));
      chunk_[0] = static_cast<uint8_t>(length);
      chunk_[1] = static_cast<uint8_t>(length >> 8);
      out_.assign(chunk_.get(), chunk_.get() + 2 + length);
      closed_ = block_have_ < BlockSize;
      block_have_ = 0;
    }
  } catch (const std::bad_alloc&) {
    return result_ = LZRW1_ERROR_NO_MEMORY;
  } catch (const Exception&) {
    // The LZH tables.
    return result_ = LZRW1_ERROR_NO_MEMORY;
  }
}

}  // namespace lzrw1
