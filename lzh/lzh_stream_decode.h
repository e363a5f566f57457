// LZH decoder that stops and resumes at any input or output byte, for
// streams fed in pieces: plain state, no thread and no stack of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "lzh/huffman.h"
#include "lzh/lzh_decode.h"
#include "lzh/lzh_format.h"

namespace lzh {

// Decodes one stream into a window of its own, from which the caller takes
// the output. The bytes and the end are those of LzhDecode over the whole
// input: a token is decoded only once all its bits are at hand, and with
// the last piece a token whose bits do not all come is a cut stream.
class StreamDecoder {
  // The history the matches reach back into, then the output being made,
  // then room for the last match to run over and for copies 8 bytes wide.
  static constexpr std::size_t kHistory = RING_SIZE;
  static constexpr std::size_t kEnd = kHistory + detail::kChunkBytes;
  static constexpr std::size_t kWindowBytes = kEnd + MAX_MATCH + 8;
  // With this much input at hand any token decodes without running out: a
  // code is at most SYMBOL_COUNT - 1 bits, a position 14, and the bit buffer
  // takes up to 8 bytes ahead.
  static constexpr std::size_t kEnough = 64;
  static_assert((SYMBOL_COUNT - 1 + 14 + 7) / 8 + 8 <= kEnough);
  // A carried remainder is below kEnough, and so many more make it enough.
  static constexpr std::size_t kCarry = 2 * kEnough;

 public:
  enum class Status : uint8_t {
    NeedInput,  // every byte given was taken
    NeedRoom,   // take the pending output, then call again
    Done,       // the stream is whole; used ends just behind it
    Corrupt,    // cut short, or its last match runs past the size
  };

  // Takes the tables and the window; raises ElzhException or
  // std::bad_alloc when they cannot be had. size is the stored size.
  explicit StreamDecoder(int32_t size) : size_(size), window_(new uint8_t[kWindowBytes]) {
    state_.AllocTables();
    state_.InitHuffman();
    state_.ResetRing();
    detail::StartHistory(state_, window_.get());
  }

  // What a decoder holds, besides the few words of the object itself.
  static constexpr std::size_t kMemory =
      kWindowBytes + TREE_LEFT_ENTRIES * 2 + TREE_PARENT_ENTRIES * 2 + TREE_RIGHT_ENTRIES * 2 +
      RING_BUFFER_SIZE + HUFF_FREQ_ENTRIES * 2 + HUFF_PARENT_ENTRIES * 2 + HUFF_CHILD_ENTRIES * 2;

  // Goes on with in[0, count); used receives the bytes taken. last: no
  // input follows these bytes.
  Status Decode(const uint8_t* in, std::size_t count, std::size_t& used, bool last) {
    used = 0;
    std::size_t offset = 0;
    if (carried_ > 0) {
      // The bytes carried all belong to the token that did not fit; the new
      // ones go behind them until a token surely fits.
      const std::size_t add = count < kCarry - carried_ ? count : kCarry - carried_;
      if (add > 0) std::memcpy(carry_ + carried_, in, add);
      const std::size_t held = carried_ + add;
      std::size_t consumed = 0;
      const Status status = Run(carry_, held, consumed, last && add == count);
      if (consumed < carried_) {
        // Stopped before the new bytes: they are taken only to wait here.
        const std::size_t keep = status == Status::NeedInput ? held : carried_;
        std::memmove(carry_, carry_ + consumed, keep - consumed);
        carried_ = keep - consumed;
        used = status == Status::NeedInput ? add : 0;
        return status;
      }
      offset = consumed - carried_;
      carried_ = 0;
      if (status != Status::NeedInput || add == count) {
        if (status == Status::NeedInput) Carry(in + offset, count - offset);
        used = status == Status::NeedInput ? count : offset;
        return status;
      }
    }
    std::size_t consumed = 0;
    const Status status = Run(in + offset, count - offset, consumed, last);
    used = offset + consumed;
    if (status == Status::NeedInput) {
      Carry(in + used, count - used);
      used = count;
    }
    return status;
  }

  // The output decoded and not yet taken.
  const uint8_t* Pending(std::size_t& count) const {
    count = at_ - taken_;
    return window_.get() + taken_;
  }
  void Take(std::size_t count) { taken_ += count; }

 private:
  // The reader over one piece. Past its end, in the careful loop only, it
  // gives zero bytes that the token is known not to reach; they are dropped
  // after it.
  struct Piece {
    const uint8_t* at;
    const uint8_t* end;
    unsigned fillers = 0;
    void operator()(uint8_t* buffer, uint16_t, uint16_t& actual) {
      if (at < end) [[likely]] {
        *buffer = *at++;
      } else {
        *buffer = 0;
        ++fillers;
      }
      actual = 1;
    }
    const uint8_t* Ahead(std::size_t& available) const {
      available = static_cast<std::size_t>(end - at);
      return at;
    }
    void Skip(std::size_t count) { at += count; }
  };

  void Carry(const uint8_t* bytes, std::size_t count) {
    if (count > 0) std::memcpy(carry_ + carried_, bytes, count);
    carried_ += count;
  }

  // Gives the whole bytes the bit buffer holds back to the piece, so that
  // between calls it holds only the rest of the last byte taken, and returns
  // where the piece now stands.
  std::size_t GiveBack(const Piece& piece, const uint8_t* start) {
    const unsigned whole = state_.InBitCount / 8;
    state_.InBitCount -= 8 * whole;
    state_.InBitBuffer =
        state_.InBitCount == 0 ? 0 : state_.InBitBuffer & ~(~uint64_t{0} >> state_.InBitCount);
    return static_cast<std::size_t>(piece.at - start) - whole;
  }

  // Whether the bits buffered and those the piece holds carry the whole
  // next token; looks without changing anything.
  bool Fits(const Piece& piece) const {
    uint64_t bits = state_.InBitBuffer;
    unsigned have = state_.InBitCount;
    const uint8_t* at = piece.at;
    unsigned bit = 0;
    const auto next = [&]() {
      if (have == 0) {
        if (at == piece.end) return false;
        bits = uint64_t{*at++} << 56;
        have = 8;
      }
      bit = static_cast<unsigned>(bits >> 63);
      bits <<= 1;
      --have;
      return true;
    };
    const uint16_t* const child = state_.HuffChild;
    unsigned c = child[ROOT_NODE];
    while (c < NODE_COUNT) {
      if (!next()) return false;
      c = child[c + bit];
    }
    if (c - NODE_COUNT < 256) return true;
    unsigned first = 0;
    for (unsigned k = 0; k < 8; ++k) {
      if (!next()) return false;
      first = first << 1 | bit;
    }
    for (unsigned k = PositionDecodeLength[first] + 6u - 8u; k != 0; --k) {
      if (!next()) return false;
    }
    return true;
  }

  void Token(Piece& piece, std::size_t& at, int64_t& count) {
    detail::DecodeToken(state_, piece, window_.get(), at, count);
  }

  // A token in the careful loop: only once Fits, and the fillers it asked
  // for go again.
  void CarefulToken(Piece& piece, std::size_t& at, int64_t& count) {
    Token(piece, at, count);
    state_.InBitCount -= 8 * piece.fillers;
    piece.fillers = 0;
  }

  // Decodes from buffer[0, count) until the stream ends, the window is full
  // or the bytes run out; consumed receives where the buffer then stands.
  Status Run(const uint8_t* buffer, std::size_t count, std::size_t& consumed, bool last) {
    Piece piece{buffer, buffer + count};
    // Locals, so that the window's stores do not make them reloaded.
    std::size_t at = at_;
    int64_t produced = produced_;
    const auto stop = [&](Status status) {
      at_ = at;
      produced_ = produced;
      consumed = status == Status::Corrupt ? count : GiveBack(piece, buffer);
      return status;
    };
    if (size_ < 0) return stop(Status::Corrupt);
    if (size_ == 0) {
      // An empty input still leaves its one literal in the stream: it is
      // read past, for the input to end behind the stream, though a stream
      // without it is no failure.
      if (!ended_) {
        if (static_cast<std::size_t>(piece.end - piece.at) >= kEnough || Fits(piece)) {
          std::size_t drop_at = at;
          int64_t dropped = 0;
          CarefulToken(piece, drop_at, dropped);
        } else if (!last) {
          return stop(Status::NeedInput);
        } else {
          piece.at = piece.end;
        }
        ended_ = true;
      }
      return stop(Status::Done);
    }
    for (;;) {
      if (produced >= size_) {
        // The last match may carry the count past the size, which no
        // encoder writes.
        return stop(produced == size_ ? Status::Done : Status::Corrupt);
      }
      if (at >= kEnd) [[unlikely]] {
        if (taken_ < detail::kChunkBytes) return stop(Status::NeedRoom);
        // What ran over and the history behind it move to the front.
        std::memmove(window_.get(), window_.get() + detail::kChunkBytes, at - detail::kChunkBytes);
        at -= detail::kChunkBytes;
        taken_ -= detail::kChunkBytes;
      }
      if (static_cast<std::size_t>(piece.end - piece.at) >= kEnough) [[likely]] {
        Token(piece, at, produced);
      } else if (Fits(piece)) {
        CarefulToken(piece, at, produced);
      } else {
        return stop(last ? Status::Corrupt : Status::NeedInput);
      }
    }
  }

  LzhState state_;
  int32_t size_;
  int64_t produced_ = 0;  // wide: the last match may carry it past INT32_MAX
  bool ended_ = false;    // the size-0 stream's literal was read past
  std::unique_ptr<uint8_t[]> window_;
  std::size_t at_ = kHistory;     // where the next output byte goes
  std::size_t taken_ = kHistory;  // the first output byte not yet taken
  uint8_t carry_[kCarry];
  std::size_t carried_ = 0;
};

}  // namespace lzh
