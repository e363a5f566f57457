// The LZH match finder of one stream on several threads, with the tokens of
// the one-thread finder. Each segment of the input but the first has a finder
// of its own that starts cold, some way before it; the finder whose tokens
// are the stream's hands the stream over to the next segment's at a token
// boundary where its complete state (ring, trees, cursor and pending match)
// equals the other's, since from there on both code the same tokens. Where the
// states never meet, it goes on itself, into the segment after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace lzrw1 {

// Tokens travel packed: a literal b is the byte b, the literal 0xFF is
// FF FF, and a match of length n (3..60) at position p is FF n p-low p-high.
struct PackedTokenReader {
  const uint8_t* at;
  const uint8_t* end;
  // Takes the next token; false when none is left.
  bool Next(uint16_t& symbol, uint16_t& position) {
    if (at == end) return false;
    const uint8_t first = *at++;
    if (first != 0xFF) {
      symbol = first;
      return true;
    }
    const uint8_t second = *at++;
    if (second == 0xFF) {
      symbol = 0xFF;
      return true;
    }
    symbol = static_cast<uint16_t>(second + 253);
    position = static_cast<uint16_t>(at[0] | at[1] << 8);
    at += 2;
    return true;
  }
};

// How the input is cut and how much is held. A finder started warm_up bytes
// before its segment has come to the state of one that came from the start
// after about 0.2-0.7 MB on programs and 0.4-1.1 MB on text; the checkpoints
// give it 1 MiB more. Segments are long against that, so that little work is
// done twice, and short enough for the input window and the tokens waiting for
// their turn to stay within a few MiB per finder.
struct LzhFinderLayout {
  unsigned finders = 2;  // threads, each with a segment at a time

  int64_t segment = int64_t{4} << 20;
  int64_t warm_up = int64_t{512} << 10;
  int64_t check_every = int64_t{64} << 10;
  unsigned checks = 16;  // at most kMostChecks
  // The input in memory, from the lowest offset a finder still reads: a
  // ring of this many bytes. The finders ahead wait for it to have room, so
  // it spans about as many segments as finders are to run at once.
  int64_t window = int64_t{4} << 20;
  // A finder takes the lock once per this many input bytes, and looks then
  // whether its job was called off.
  int64_t fetch_span = int64_t{64} << 10;
  std::size_t token_chunk = std::size_t{32} << 10;
  // Every read asks for this many bytes, as the one-thread coder's reads
  // do, so that a read that fails is met at the same byte.
  int32_t read_chunk = 32 << 10;
  // Token bytes a finder may hold that nobody has coded yet. A token takes
  // at most 2 bytes per input byte, so this must exceed
  // 2 * checks * check_every + token_chunk + 4, and a finder then never
  // waits for room before its last checkpoint, where the first finder may
  // be waiting for it.
  std::size_t most_waiting_tokens = std::size_t{9} << 18;
};
inline constexpr unsigned kMostChecks = 64;
// From about 8 finders on the Huffman coder, on one thread, is the floor:
// more only cost memory.
inline constexpr unsigned kMostFinders = 16;

// The layout for a number of finders (2 and up): what keeps that many busy
// with the memory it costs. See lzh_parallel.cpp for the figures.
LzhFinderLayout LzhLayoutFor(unsigned finders);

// Reads the input through read(buffer, count), which returns the bytes read,
// 0 at the end or a negative count when the read failed, and may raise;
// hands the tokens of the stream in order to code(packed, count), both on
// the calling thread. Runs layout.finders finder threads. After a failed read the
// tokens coded are those the one-thread finder makes before it asks for the
// first byte that read should have brought, and the result says it failed.
// An exception from either callback or a thread ends the threads and passes
// through. Memory depends on the layout, not on the input size.
struct LzhFinderResult {
  int64_t bytes_read = 0;
  bool read_failed = false;
  unsigned handovers = 0;   // segments whose tokens came from their own finder
  unsigned called_off = 0;  // segments' finders whose work was not used
};
LzhFinderResult FindLzhMatchesOnThreads(
    const std::function<int32_t(uint8_t*, int32_t)>& read,
    const std::function<void(const uint8_t*, std::size_t)>& code,
    const LzhFinderLayout& layout = {});

}  // namespace lzrw1
