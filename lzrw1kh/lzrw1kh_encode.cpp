#include "lzrw1kh/lzrw1kh_encode.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lzrw1kh {

namespace {

int16_t* table = nullptr;

// Start-up obtains the table and exit releases it, so CompressBlock never
// allocates.
struct HashTableLifetime {
  HashTableLifetime() {
    try {
      table = detail::ObtainHashTable(&std::malloc);
    } catch (const ELzrw1KHCompressor& failure) {
      detail::StartupFailed(failure);
    }
  }
  ~HashTableLifetime() {
    std::free(table);
    table = nullptr;
  }
  HashTableLifetime(const HashTableLifetime&) = delete;
  HashTableLifetime& operator=(const HashTableLifetime&) = delete;
};

const HashTableLifetime lifetime;

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// How many of the first bytes two 8-byte words share.
inline uint32_t EqualBytes(uint64_t a, uint64_t b) {
  const uint64_t diff = a ^ b;
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<uint32_t>(std::countr_zero(diff)) / 8;
  } else {
    return static_cast<uint32_t>(std::countl_zero(diff)) / 8;
  }
}

// Length of the common prefix of a and b, at most `limit` bytes; reads no
// byte at or beyond a + limit (b lies before a).
inline uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t n = 0;
  while (limit - n >= 8) {
    const uint64_t x = Load64(a + n);
    const uint64_t y = Load64(b + n);
    if (x != y) return n + EqualBytes(x, y);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// Looks up the slot of the three bytes at x and puts x in it. Returns the
// length of the match with the slot's candidate, 0 when it holds none (then
// `distance` is unspecified); `candidate` tells which.
inline uint32_t Measure(const uint8_t* source, uint32_t x, uint32_t length, int16_t* slots,
                        uint32_t& distance, bool& candidate) {
  int16_t& slot = slots[HashSlot(source[x], source[x + 1], source[x + 2])];
  const int32_t entry = slot;
  slot = static_cast<int16_t>(x);
  // Entries are earlier item starts of this block, so an occupied slot is
  // always behind x.
  distance = x - static_cast<uint32_t>(entry);
  candidate = entry >= 0 && distance <= MAX_OFFSET;
  // Without a candidate, x is compared with itself and the miss forced, so
  // the common case takes no unpredictable branch.
  const uint8_t* const here = source + x;
  const uint8_t* const there = candidate ? source + entry : here;
  // The last bytes compared may lie beyond the input; the end test then wins
  // whatever they hold, so the bound is taken first and they are not read.
  if (length - x >= MAX_COPY) [[likely]] {
    constexpr uint64_t kFirstByte = std::endian::native == std::endian::little ? 1 : 1ull << 63;
    const uint64_t diff = (Load64(here) ^ Load64(there)) | (candidate ? 0 : kFirstByte);
    if (diff != 0) [[likely]]
      return EqualBytes(diff, 0);
    return 8 + CommonLength(here + 8, there + 8, MAX_COPY - 8);
  }
  return candidate ? CommonLength(here, there, length - x) : 0;
}

// Input left from which the encoder's fast road may load a whole match's
// worth of bytes without looking at the end of the block.
constexpr uint32_t kWideRoom = MAX_COPY + 8;

// HashSlot of the first three bytes of a little-endian word.
inline uint32_t WordSlot(uint64_t word) {
  const auto w = static_cast<uint32_t>(word);
  const uint32_t v = ((w & 0xFF) << 8) ^ ((w >> 4) & 0xFF0) ^ ((w >> 16) & 0xFF);
  return ((v * 40543u) >> 4) & 0xFFF;
}

// HashSlot of the second to fourth bytes of a little-endian word.
inline uint32_t NextWordSlot(uint64_t word) {
  const auto w = static_cast<uint32_t>(word);
  const uint32_t v = (w & 0xFF00) ^ ((w >> 12) & 0xFF0) ^ (w >> 24);
  return ((v * 40543u) >> 4) & 0xFFF;
}

// The body of FindMatch.
inline bool Probe(const uint8_t* source, uint32_t x, uint32_t length, int16_t* slots,
                  uint16_t& match_length, uint16_t& match_position) {
  uint32_t distance = 0;
  bool candidate = false;
  const uint32_t found = Measure(source, x, length, slots, distance, candidate);
  if (!candidate) return false;
  match_length = static_cast<uint16_t>(found);
  match_position = static_cast<uint16_t>(x - distance);
  return found >= MIN_COPY;
}

// Where the match at x is measured from: the slot's entry when it lies 1 to
// MAX_OFFSET bytes back, else x itself with the miss set, which fails the
// measure at the first byte. An empty slot (-1) taken as 16 bits lies more
// than MAX_OFFSET behind every position, so one unsigned test covers both.
// The test is a select: on real text and programs it is as good as random,
// and GCC, left to itself, branches on it (about 15-20% slower there,
// slightly faster on very regular text).
struct Candidate {
  uint32_t from;
  uint32_t miss;
};

inline Candidate CandidateAt(uint32_t x, int32_t entry) {
  const uint32_t candidate = static_cast<uint16_t>(entry);
  const uint32_t distance = x - candidate;
  uint32_t from = x;
  uint32_t miss = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  asm("cmpl %[most], %[d]\n\tcmovbe %[c], %[r]\n\tseta %b[m]"
      : [r] "+r"(from), [m] "+q"(miss)
      : [d] "r"(distance), [most] "i"(MAX_OFFSET), [c] "r"(candidate)
      : "cc");
#else
  const bool near = distance <= MAX_OFFSET;
  from = near ? candidate : from;
  miss = near ? 0 : 1;
#endif
  return {from, miss};
}

// The length of the match at x (whose first bytes are `word`) with the
// slot's entry, 0 when it is not a candidate.
inline uint32_t MatchAt(const uint8_t* source, uint32_t x, uint64_t word, int32_t entry) {
  const Candidate candidate = CandidateAt(x, entry);
  const uint8_t* const there = source + candidate.from;
  const uint64_t diff = (word ^ Load64(there)) | candidate.miss;
  return diff != 0 ? static_cast<uint32_t>(std::countr_zero(diff)) / 8
                   : 8 + CommonLength(source + x + 8, there + 8, MAX_COPY - 8);
}

// Codes items from x on while no run can start there (the next byte
// differs) and the group holds fewer than 16 items; the caller has made sure
// that the rest of the group fits in the input and the output without looking
// at their ends. One 8-byte load serves the hash and the first step of the
// measure, and the slot of the following position is looked up ahead, since
// a literal is the likely outcome and that lookup would otherwise wait for
// this item's decision; only after a copy is a slot looked up afresh.
// The position, control word and end of the output move on.
struct Cursor {
  uint32_t x;
  uint32_t control;
  uint8_t* out;
};

inline void FastItems(const uint8_t* source, int16_t* slots, Cursor& at) {
  uint32_t x = at.x;
  uint32_t control = at.control;
  uint8_t* out = at.out;
  const auto leave = [&] { at = {x, control, out}; };
  uint64_t word = Load64(source + x);
  bool more = ((word ^ (word >> 8)) & 0xFF) != 0;
  while (more) {
    uint32_t slot = WordSlot(word);
    int32_t entry = slots[slot];
    uint32_t next_slot = NextWordSlot(word);
    int32_t next_entry = slots[next_slot];
    slots[slot] = static_cast<int16_t>(x);
    uint32_t found = MatchAt(source, x, word, entry);
    // A branch on the outcome, not a select: the processor then runs on into
    // the next position while the measure is still being made.
    while (found < MIN_COPY) {
      *out++ = static_cast<uint8_t>(word);
      x += 1;
      control <<= 1;
      if (control >= (1u << ITEMS_PER_GROUP)) return leave();
      word = Load64(source + x);
      if (((word ^ (word >> 8)) & 0xFF) == 0) return leave();
      // The entry read ahead missed the last item's own position when both
      // share a slot.
      entry = next_slot == slot ? static_cast<int32_t>(x - 1) : next_entry;
      slot = next_slot;
      next_slot = NextWordSlot(word);
      next_entry = slots[next_slot];
      slots[slot] = static_cast<int16_t>(x);
      found = MatchAt(source, x, word, entry);
    }
    const uint32_t code = ((x - static_cast<uint32_t>(entry)) << 4) | (found - MIN_COPY);
    out[0] = static_cast<uint8_t>(code >> 8);
    out[1] = static_cast<uint8_t>(code);
    out += 2;
    x += found;
    control = (control << 1) | 1;
    if (control >= (1u << ITEMS_PER_GROUP)) break;
    word = Load64(source + x);
    more = ((word ^ (word >> 8)) & 0xFF) != 0;
  }
  leave();
}

// One block on its way: its buffers and table, and how far coding has come.
struct Lane {
  const uint8_t* source;
  uint8_t* dest;
  int16_t* slots;
  uint16_t* hashes;  // batched: the slot of each position, from HashPositions
  BlockJob* job;
  uint32_t length;
  uint32_t x;  // next input byte
  uint32_t y;  // next free output byte
  uint32_t z;  // the current group's control word slot
  // The current group's bits, the first item highest, above a marker bit
  // that reaches bit 16 once the group holds 16 items.
  uint32_t control;
  // A run carried the block too near its end for the rest of its group to
  // keep pace with the others.
  bool apart;
};

Lane Begin(const uint8_t* source, uint8_t* dest, uint32_t length, int16_t* slots) {
  // Every block starts from an empty table, so a block depends on itself alone.
  std::memset(slots, 0xFF, HASH_SLOTS * sizeof(int16_t));
  dest[0] = FLAG_COMPRESSED;
  return Lane{source, dest, slots, nullptr, nullptr, length, 0, 3, 1, 1, false};
}

inline bool GroupFull(const Lane& lane) { return lane.control >= (1u << ITEMS_PER_GROUP); }

// A group's slot is reserved only when a 17th item is known to follow.
inline void NextGroup(Lane& lane) {
  lane.dest[lane.z] = static_cast<uint8_t>(lane.control >> 8);
  lane.dest[lane.z + 1] = static_cast<uint8_t>(lane.control);
  lane.z = lane.y;
  lane.y += 2;
  lane.control = 1;
}

// Codes the rest of the block item by item.
void Continue(Lane& lane) {
  const uint8_t* const source = lane.source;
  uint8_t* const dest = lane.dest;
  int16_t* const slots = lane.slots;
  const uint32_t length = lane.length;
  uint32_t x = lane.x;
  uint32_t y = lane.y;
  uint32_t z = lane.z;
  uint32_t control = lane.control;

  // Once the output has caught up with the input the block will be stored, so
  // coding stops; an item then may have reached up to six bytes past it.
  while (x < length && y <= length) {
    if (control >= (1u << ITEMS_PER_GROUP)) {
      dest[z] = static_cast<uint8_t>(control >> 8);
      dest[z + 1] = static_cast<uint8_t>(control);
      z = y;
      y += 2;
      control = 1;
    }

    // Away from the ends of the input and the output, positions whose next
    // byte differs (no run can start there) take a shorter road until the
    // group is full, its bounds taken once for the rest of the group.
    if constexpr (std::endian::native == std::endian::little) {
      const uint32_t items_left =
          ITEMS_PER_GROUP + 1 - static_cast<uint32_t>(std::bit_width(control));
      if (length - x >= items_left * MAX_COPY + kWideRoom && y + items_left * 2 <= length)
          [[likely]] {
        Cursor at{x, control, dest + y};
        FastItems(source, slots, at);
        x = at.x;
        control = at.control;
        y = static_cast<uint32_t>(at.out - dest);
        if (control >= (1u << ITEMS_PER_GROUP)) continue;
      }
    }

    const uint8_t value = source[x];
    uint32_t run = 1;
    if (x + 1 < length && source[x + 1] == value) {
      const uint32_t limit = std::min(MAX_RUN_CODED, length - x);
      const uint64_t pattern = 0x0101010101010101ull * value;
      run = 2;
      while (limit - run >= 8) {
        const uint64_t next = Load64(source + x + run);
        if (next != pattern) break;
        run += 8;
      }
      while (run < limit && source[x + run] == value) ++run;
    }

    // Runs are tested before the hash and never enter it.
    if (run >= MIN_RUN) {
      const uint32_t code = run - MIN_RUN;
      dest[y] = 0;
      dest[y + 1] = static_cast<uint8_t>(code >> 8);
      dest[y + 2] = static_cast<uint8_t>(code);
      dest[y + 3] = value;
      y += 4;
      x += run;
      control = (control << 1) | 1;
    } else {
      // Literal and copy are written alike, the choice made by data rather
      // than by a branch the processor would often guess wrong. A literal's
      // second byte lies in room the next item or control word overwrites.
      uint32_t distance = 0;
      bool candidate = false;
      const uint32_t found = Measure(source, x, length, slots, distance, candidate);
      const bool copy = found >= MIN_COPY;
      const uint32_t code = (distance << 4) | ((found - MIN_COPY) & 0x0F);
      dest[y] = copy ? static_cast<uint8_t>(code >> 8) : value;
      dest[y + 1] = static_cast<uint8_t>(code);
      y += copy ? 2 : 1;
      x += copy ? found : 1;
      control = (control << 1) | (copy ? 1 : 0);
    }
  }
  lane.x = x;
  lane.y = y;
  lane.z = z;
  lane.control = control;
}

// Stores the last control word and picks the block's form; returns its
// length.
uint16_t Finish(const Lane& lane) {
  uint8_t* const dest = lane.dest;
  const uint32_t length = lane.length;
  const auto items = static_cast<uint32_t>(std::bit_width(lane.control)) - 1;
  const uint32_t control = (lane.control & ~(1u << items)) << (ITEMS_PER_GROUP - items);
  dest[lane.z] = static_cast<uint8_t>(control >> 8);
  dest[lane.z + 1] = static_cast<uint8_t>(control);

  // A coded form as long as the input still counts as coded.
  if (lane.y > length) {
    dest[0] = FLAG_COPIED;
    if (length > 0) std::memcpy(dest + 1, lane.source, length);
    return static_cast<uint16_t>(length + 1);
  }
  return static_cast<uint16_t>(lane.y);
}

// True when a whole group of items from here stays clear of the ends of the
// input and the output: each item reaches at most MAX_COPY bytes on and four
// bytes out (a run; one that goes further is seen to).
inline bool GroupFits(const Lane& lane) {
  const uint32_t reserve = GroupFull(lane) ? 2 : 0;
  return lane.length - lane.x >= ITEMS_PER_GROUP * MAX_COPY + kWideRoom &&
         lane.y + reserve + ITEMS_PER_GROUP * 4 <= lane.length;
}

// A run item at x, where at least MIN_RUN equal bytes stand and the end of
// the input is further off than that.
void RunItem(Lane& lane) {
  const uint8_t* const at = lane.source + lane.x;
  const uint8_t value = at[0];
  const uint32_t limit = std::min(MAX_RUN_CODED, lane.length - lane.x);
  const uint64_t pattern = 0x0101010101010101ull * value;
  uint32_t run = MIN_RUN;
  while (limit - run >= 8 && Load64(at + run) == pattern) run += 8;
  while (run < limit && at[run] == value) ++run;
  uint8_t* const out = lane.dest + lane.y;
  const uint32_t code = run - MIN_RUN;
  out[0] = 0;
  out[1] = static_cast<uint8_t>(code >> 8);
  out[2] = static_cast<uint8_t>(code);
  out[3] = value;
  lane.y += 4;
  lane.x += run;
  lane.control = (lane.control << 1) | 1;
  if (lane.length - lane.x < ITEMS_PER_GROUP * MAX_COPY + kWideRoom) lane.apart = true;
}

// MatchAt without a branch on the length, from x + MAX_COPY readable bytes
// on: with SSE2 the MAX_COPY bytes are compared at once.
inline uint32_t FullMatchAt(const uint8_t* source, uint32_t x, [[maybe_unused]] uint64_t word,
                            int32_t entry) {
#if defined(__SSE2__)
  const Candidate candidate = CandidateAt(x, entry);
  const auto load = [](const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  const uint8_t* const here = source + x;
  const uint8_t* const there = source + candidate.from;
  // Bit i set: byte i agrees, for i below MAX_COPY; the second compare
  // supplies the last two.
  const auto head =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(here), load(there))));
  const auto tail =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(here + 2), load(there + 2))));
  const uint32_t same = head | ((tail >> 14) << 16);
  // Without a candidate the miss is forced at the first byte.
  const uint32_t differ = ~same | candidate.miss;  // never 0: bits from MAX_COPY up
#if defined(__GNUC__)
  return static_cast<uint32_t>(__builtin_ctz(differ));
#else
  return static_cast<uint32_t>(std::countr_zero(differ));
#endif
#else
  return MatchAt(source, x, word, entry);
#endif
}

// One item of a lane inside a group that GroupFits. No branch depends on
// whether the item is a literal or a copy: the lanes' items then interleave
// freely, and one block's wait for its table and its candidate is filled by
// the others'.
inline void LaneItem(Lane& lane) {
  const uint8_t* const source = lane.source;
  const uint32_t x = lane.x;
  const uint64_t word = Load64(source + x);
  // Sixteen equal bytes start a run; both halves are tested at once, as
  // eight equal bytes alone are common in programs.
  const bool run = (((word ^ (word >> 8)) << 8) == 0) & (Load64(source + x + 8) == word);
  if (run) [[unlikely]] {
    RunItem(lane);
    return;
  }
  int16_t* const slots = lane.slots;
  const uint32_t slot = lane.hashes[x];
  const int32_t entry = slots[slot];
  slots[slot] = static_cast<int16_t>(x);
  const uint32_t found = FullMatchAt(source, x, word, entry);
  const uint32_t copy = found >= MIN_COPY ? 1 : 0;
  const uint32_t mask = 0u - copy;
  const uint32_t code = ((x - static_cast<uint16_t>(entry)) << 4) | (found - MIN_COPY);
  uint8_t* const out = lane.dest + lane.y;
  out[0] = static_cast<uint8_t>(((code >> 8) & mask) | (static_cast<uint32_t>(word) & ~mask));
  out[1] = static_cast<uint8_t>(code);
  lane.y += 1 + copy;
  lane.x = x + 1 + ((found - 1) & mask);
  lane.control = (lane.control << 1) | copy;
}

// With a full batch the lanes' state is local, so the compiler can keep
// what it can of it in registers.
// Goes on group after group while every lane has room for the next.
void FullLaneGroup(Lane* lanes) {
  Lane local[BATCH_LANES];
  for (uint32_t i = 0; i < BATCH_LANES; ++i) local[i] = lanes[i];
  for (;;) {
    for (uint32_t item = 0; item < ITEMS_PER_GROUP; ++item) {
#pragma GCC unroll 8
      for (uint32_t i = 0; i < BATCH_LANES; ++i) {
        if (!local[i].apart) [[likely]]
          LaneItem(local[i]);
      }
    }
    bool fit = true;
    for (uint32_t i = 0; i < BATCH_LANES; ++i) fit = fit && !local[i].apart && GroupFits(local[i]);
    if (!fit) break;
    for (uint32_t i = 0; i < BATCH_LANES; ++i) NextGroup(local[i]);
  }
  for (uint32_t i = 0; i < BATCH_LANES; ++i) lanes[i] = local[i];
}

void LaneGroup(Lane* lanes, uint32_t count) {
  if (count == BATCH_LANES) return FullLaneGroup(lanes);
  for (uint32_t item = 0; item < ITEMS_PER_GROUP; ++item) {
    for (uint32_t i = 0; i < count; ++i) {
      if (!lanes[i].apart) [[likely]]
        LaneItem(lanes[i]);
    }
  }
}

// Puts the HashSlot of every position from 0 up to the last one a lane codes
// (length - MAX_COPY - 8 at the most) in hashes. Off the chain from one item
// to the next, and with SSE2 sixteen positions at a time.
void HashPositions(const uint8_t* source, uint32_t length, uint16_t* hashes) {
  uint32_t p = 0;
#if defined(__SSE2__)
  const auto load = [](const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  const __m128i zero = _mm_setzero_si128();
  const __m128i factor = _mm_set1_epi16(static_cast<int16_t>(40543));
  const auto slots = [&](__m128i s0, __m128i s1, __m128i s2) {
    const __m128i v =
        _mm_xor_si128(_mm_xor_si128(_mm_slli_epi16(s0, 8), _mm_slli_epi16(s1, 4)), s2);
    return _mm_srli_epi16(_mm_mullo_epi16(v, factor), 4);
  };
  // The last load ends at p + 17, inside the input.
  for (; p + 18 <= length; p += 16) {
    const __m128i b0 = load(source + p);
    const __m128i b1 = load(source + p + 1);
    const __m128i b2 = load(source + p + 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hashes + p),
                     slots(_mm_unpacklo_epi8(b0, zero), _mm_unpacklo_epi8(b1, zero),
                           _mm_unpacklo_epi8(b2, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hashes + p + 8),
                     slots(_mm_unpackhi_epi8(b0, zero), _mm_unpackhi_epi8(b1, zero),
                           _mm_unpackhi_epi8(b2, zero)));
  }
#endif
  for (; p + MAX_COPY + 8 <= length; ++p) {
    hashes[p] = static_cast<uint16_t>(HashSlot(source[p], source[p + 1], source[p + 2]));
  }
}

void CompressLanes(BlockJob* jobs, uint32_t count, int16_t* tables, uint16_t* hashes) {
  Lane lanes[BATCH_LANES];
  uint32_t active = 0;
  uint32_t next = 0;
  const auto begin = [&](int16_t* slots, uint16_t* positions) {
    BlockJob& job = jobs[next++];
    Lane lane = Begin(job.Source, job.Dest, job.SourceLength, slots);
    lane.job = &job;
    HashPositions(job.Source, job.SourceLength, positions);
    lane.hashes = positions;
    return lane;
  };
  while (active < BATCH_LANES && next < count) {
    lanes[active] = begin(tables + active * HASH_SLOTS, hashes + active * BLOCK_SIZE);
    ++active;
  }
  while (active > 1) {
    // Lanes go on in step a group at a time; one near an end finishes alone
    // and hands its table to the next block.
    for (uint32_t i = 0; i < active;) {
      Lane& lane = lanes[i];
      if (!lane.apart && GroupFits(lane)) {
        if (GroupFull(lane)) NextGroup(lane);
        ++i;
        continue;
      }
      Continue(lane);
      lane.job->Length = Finish(lane);
      if (next < count) {
        lane = begin(lane.slots, lane.hashes);
      } else {
        lane = lanes[--active];
      }
    }
    if (active > 1) LaneGroup(lanes, active);
  }
  if (active == 1) {
    Continue(lanes[0]);
    lanes[0].job->Length = Finish(lanes[0]);
  }
}
}  // namespace

int16_t* const& HashTable = table;

namespace detail {

int16_t* ObtainHashTable(void* (*obtain)(std::size_t)) {
  void* const memory = obtain(HASH_SLOTS * sizeof(int16_t));
  if (memory == nullptr) throw ELzrw1KHCompressor("LZRW1KH : no memory for HASH table");
  return static_cast<int16_t*>(memory);
}

void StartupFailed(const ELzrw1KHCompressor& failure) {
  std::fprintf(stderr, "%s\n", failure.what());
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace detail

bool FindMatch(const uint8_t* Source, uint16_t X, uint16_t SourceLength, int16_t* Table,
               uint16_t& MatchLength, uint16_t& MatchPosition) {
  return Probe(Source, X, SourceLength, Table, MatchLength, MatchPosition);
}

uint16_t CompressBlock(const uint8_t* Source, uint8_t* Dest, uint16_t SourceLength) {
  return CompressBlock(Source, Dest, SourceLength, table);
}

uint16_t CompressBlock(const uint8_t* Source, uint8_t* Dest, uint16_t SourceLength,
                       int16_t* Table) {
  Lane lane = Begin(Source, Dest, SourceLength, Table);
  Continue(lane);
  return Finish(lane);
}

void CompressBlocks(BlockJob* Jobs, uint32_t Count, int16_t* Tables, uint16_t* Hashes) {
  if constexpr (std::endian::native == std::endian::little) {
    CompressLanes(Jobs, Count, Tables, Hashes);
  } else {
    for (uint32_t i = 0; i < Count; ++i) {
      Jobs[i].Length = CompressBlock(Jobs[i].Source, Jobs[i].Dest, Jobs[i].SourceLength, Tables);
    }
  }
}

}  // namespace lzrw1kh
