// LZRW1/KH block encoder and its process-wide hash table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <lzrw1_errors.hpp>

#include "lzrw1kh/lzrw1kh_format.h"

namespace lzrw1kh {

class ELzrw1KHCompressor : public lzrw1::Exception {
 public:
  using lzrw1::Exception::Exception;
};

inline constexpr uint32_t HASH_SLOTS = 4096;
inline constexpr int16_t HASH_EMPTY = -1;

// The encoder's table of HASH_SLOTS positions, obtained at start-up and
// released at exit. A program that cannot obtain it ends at start-up with
// "LZRW1KH : no memory for HASH table".
extern int16_t* const& HashTable;

// The slot of the three bytes s0 s1 s2. Only the low 16 bits of the product
// reach the slot, so 16-bit arithmetic gives the same answer.
constexpr uint32_t HashSlot(uint8_t s0, uint8_t s1, uint8_t s2) {
  const uint32_t v = ((((uint32_t{s0} << 4) ^ s1) << 4) ^ s2);
  return ((v * 40543u) >> 4) & 0xFFF;
}

// Looks up the three bytes at X in Table and measures the candidate there
// against Source, up to MAX_COPY bytes and the end of the input. Writes
// MatchLength and MatchPosition only when the slot holds a position 1..4095
// bytes back; returns true for a match of MIN_COPY bytes or more. Always
// records X in the slot. Reads Source[X + 2], so two bytes past the input
// must be readable.
bool FindMatch(const uint8_t* Source, uint16_t X, uint16_t SourceLength, int16_t* Table,
               uint16_t& MatchLength, uint16_t& MatchPosition);

// Codes SourceLength (0..BLOCK_SIZE) bytes of Source into Dest and returns the
// block length, 1..SourceLength+1. Reads up to two bytes past the input (their
// values never change the result) and may write up to SourceLength+6 bytes of
// Dest. Uses the process-wide HashTable: one call at a time.
uint16_t CompressBlock(const uint8_t* Source, uint8_t* Dest, uint16_t SourceLength);

// The same with the caller's table of HASH_SLOTS entries, so encoders on
// several threads, each with its own table, never meet.
uint16_t CompressBlock(const uint8_t* Source, uint8_t* Dest, uint16_t SourceLength, int16_t* Table);

// A table of its own for one encoder; blocks coded with it come out exactly
// as with the process-wide one.
struct BlockEncoder {
  uint16_t Compress(const uint8_t* Source, uint8_t* Dest, uint16_t SourceLength) {
    return CompressBlock(Source, Dest, SourceLength, Table);
  }
  int16_t Table[HASH_SLOTS];
};

// One block of a batch: its input (SourceLength bytes, two more readable),
// room for SourceLength + 6 bytes of block at Dest, and, once coded, the
// block's length.
struct BlockJob {
  const uint8_t* Source;
  uint8_t* Dest;
  uint16_t SourceLength;
  uint16_t Length;
};

// Blocks a batch codes at once.
inline constexpr uint32_t BATCH_LANES = 4;

// Codes each of Count jobs into exactly the block CompressBlock would make,
// several at a time on the calling thread with their work interleaved, so
// that one block's waits on memory are filled with another's. Tables holds
// BATCH_LANES * HASH_SLOTS entries of the caller's, Hashes BATCH_LANES *
// BLOCK_SIZE (the slot of every position of the blocks in hand).
void CompressBlocks(BlockJob* Jobs, uint32_t Count, int16_t* Tables, uint16_t* Hashes);

// Tables of its own for batches.
struct BatchEncoder {
  void Compress(BlockJob* Jobs, uint32_t Count) {
    CompressBlocks(Jobs, Count, &Tables[0][0], &Hashes[0][0]);
  }
  int16_t Tables[BATCH_LANES][HASH_SLOTS];
  uint16_t Hashes[BATCH_LANES][BLOCK_SIZE];
};

namespace detail {

// Obtains a table of HASH_SLOTS entries from `obtain` (the heap at start-up);
// raises ELzrw1KHCompressor when it yields nothing.
int16_t* ObtainHashTable(void* (*obtain)(std::size_t));

// Start-up without a table: no exception can be caught that early, so the
// program ends here with the exception's message on standard error.
[[noreturn]] void StartupFailed(const ELzrw1KHCompressor& failure);

}  // namespace detail

}  // namespace lzrw1kh
