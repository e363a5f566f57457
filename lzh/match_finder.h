// The LZH match finder: 256 binary search trees over the ring positions, one
// per first byte of a position's 60-byte key. Its contract is the trees (empty
// them, insert a position and find its longest match, insert two at once,
// delete one), the cursor between two tokens and a snapshot of the whole
// state, and the finder that runs over them (started from the beginning of a
// stream or cold at an offset, run until told to stop). The encoder and the
// finders on threads of their own all stand on it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "lzh/huffman.h"
#include "lzh/lzh_format.h"

namespace lzh {

// Empties all 256 trees.
inline void TreeInit(LzhState& state) {
  for (unsigned i = RING_SIZE + 1; i <= RING_SIZE + 256; ++i) state.TreeRight[i] = NO_NODE;
  for (unsigned i = 0; i <= RING_SIZE; ++i) state.TreeParent[i] = NO_NODE;
}

namespace detail {

// Keys are compared eight bytes at a time; the last word is the one ending at
// byte 59, which may go back over bytes already found equal, so a key at ring
// position 4095 is never read past its end.
inline constexpr unsigned kLastWord = MAX_MATCH - 8;
inline unsigned WordStart(unsigned from) { return from < kLastWord ? from : kLastWord; }

// Returns if_above when a > b, else otherwise, without a branch: which way
// the search turns is close to a coin toss, and compilers tend to branch on it.
inline unsigned PickIfAbove(uint64_t a, uint64_t b, unsigned if_above, unsigned otherwise) {
#if defined(__x86_64__) && defined(__GNUC__)
  asm("cmpq %[b], %[a]\n\tcmova %[x], %[r]"
      : [r] "+r"(otherwise)
      : [a] "r"(a), [b] "r"(b), [x] "r"(if_above)
      : "cc");
  return otherwise;
#else
  const unsigned mask = 0u - static_cast<unsigned>(a > b);
  return otherwise ^ ((otherwise ^ if_above) & mask);
#endif
}

// Returns if_true when condition holds, else otherwise, without a branch: for
// conditions as good as random, on which compilers still tend to branch.
template <class T>
inline T PickIf(bool condition, T if_true, T otherwise) {
#if defined(__x86_64__) && defined(__GNUC__)
  asm("testb %[c], %[c]\n\tcmovne %[x], %[r]"
      : [r] "+r"(otherwise)
      : [c] "q"(condition), [x] "r"(if_true)
      : "cc");
  return otherwise;
#else
  return condition ? if_true : otherwise;
#endif
}

// Where the search path of a key ends: the last node visited, whether the
// key sorts after it (or equals it in all 60 bytes), and the best candidate's
// rank: the shared length above 4096 - distance, so that one maximum picks the
// longer match and, of equal length, the nearer one.
struct PathEnd {
  unsigned node;
  unsigned best;
  bool greater;
  bool equal;
};

// Ranks below kNoMatch share 2 bytes or fewer and never count.
inline constexpr unsigned kNoMatch = (MATCH_THRESHOLD + 1u) << 12;

// The walk of WalkPath as an object, for two walks at once; a single walk
// is faster with WalkPath's locals.
class Walk {
 public:
  Walk(const uint8_t* ring, const uint16_t* right, unsigned r)
      : key_(ring + r), r_(r), key_word_(LoadBigEndian64(ring + r + 1)) {
    p_ = RING_SIZE + 1u + key_[0];
    next_ = right[p_];
  }

  bool Ended() const { return next_ == NO_NODE; }

  // Goes down one level; the walk must not have ended.
  void Step(const uint8_t* ring, const uint16_t* left, const uint16_t* right) {
    const unsigned p = next_;
    p_ = p;
    const unsigned left_child = left[p];
    const unsigned right_child = right[p];
    // (p - r) mod 4096 is 4096 - distance.
    const unsigned nearness = (p - r_) & RING_MASK;
    uint64_t a = key_word_;
    uint64_t b = LoadBigEndian64(ring + start_ + p);
    unsigned at = start_;
    if (a == b) [[unlikely]] {
      const uint8_t* const node = ring + p;
      do {
        if (at == kLastWord) {
          best_ = (unsigned{MAX_MATCH} << 12) | nearness;
          equal_ = true;
          next_ = NO_NODE;
          return;
        }
        at = WordStart(at + 8);
        a = LoadBigEndian64(key_ + at);
        b = LoadBigEndian64(node + at);
      } while (a == b);
    }
    next_ = PickIfAbove(a, b, right_child, left_child);
    const unsigned i = at + static_cast<unsigned>(__builtin_clzll(a ^ b)) / 8;
    const unsigned rank = (i << 12) | nearness;
    best_ = rank > best_ ? rank : best_;
    const unsigned bound = shared_lesser_ < shared_greater_ ? shared_lesser_ : shared_greater_;
    shared_lesser_ = PickIfAbove(a, b, i, shared_lesser_);
    shared_greater_ = PickIfAbove(a, b, shared_greater_, i);
    greater_ = a > b;
    start_ = WordStart(bound);
    key_word_ = LoadBigEndian64(key_ + start_);
  }

  PathEnd End() const { return {p_, best_, greater_, equal_}; }

 private:
  const uint8_t* key_;
  unsigned r_;
  unsigned best_ = kNoMatch;
  // A stored key never changes while its position is in a tree (a byte is
  // replaced only after every key holding it has left), so each tree stays
  // ordered and every node below the current one shares at least the smaller
  // of the prefixes shared with the nearest lesser and greater nodes passed.
  // The bound used lags one level behind (still a bound, as the subtree only
  // narrows), which keeps the comparison's result off the path to the next
  // comparison's loads: per level the walk waits only for the node's key word
  // at the bound, one compare and the pick of a child.
  unsigned shared_lesser_ = 1;
  unsigned shared_greater_ = 1;
  unsigned start_ = 1;   // where the next word compared starts
  uint64_t key_word_;    // the key's word there
  unsigned p_ = 0;       // the node last visited
  unsigned next_ = 0;    // the link to follow, NO_NODE once the walk has ended
  bool greater_ = true;  // from the root slot the first step goes right
  bool equal_ = false;
};

// Walks the tree of the key at ring position r from its root slot down to an
// empty link or to a node with the same key.
inline PathEnd WalkPath(const uint8_t* ring, const uint16_t* left, const uint16_t* right,
                        unsigned r) {
  const uint8_t* const key = ring + r;
  unsigned best = kNoMatch;
  // A stored key never changes while its position is in a tree (a byte is
  // replaced only after every key holding it has left), so each tree stays
  // ordered and every node below the current one shares at least the smaller
  // of the prefixes shared with the nearest lesser and greater nodes passed.
  // The bound used lags one level behind (still a bound, as the subtree only
  // narrows), which keeps the comparison's result off the path to the next
  // comparison's loads: per level the walk waits only for the node's key word
  // at the bound, one compare and the pick of a child.
  unsigned shared_lesser = 1;
  unsigned shared_greater = 1;
  unsigned start = 1;  // where the first word compared starts
  uint64_t key_word = LoadBigEndian64(key + start);
  const uint8_t* ring_at_start = ring + start;
  unsigned p = RING_SIZE + 1u + key[0];
  bool greater = true;  // from the root slot the first step goes right
  unsigned next = right[p];
  while (next != NO_NODE) {
    p = next;
    const unsigned left_child = left[p];
    const unsigned right_child = right[p];
    // (p - r) mod 4096 is 4096 - distance.
    const unsigned nearness = (p - r) & RING_MASK;
    uint64_t a = key_word;
    uint64_t b = LoadBigEndian64(ring_at_start + p);
    unsigned at = start;
    if (a == b) [[unlikely]] {
      const uint8_t* const node = ring + p;
      do {
        if (at == kLastWord) return {p, (unsigned{MAX_MATCH} << 12) | nearness, false, true};
        at = WordStart(at + 8);
        a = LoadBigEndian64(key + at);
        b = LoadBigEndian64(node + at);
      } while (a == b);
    }
    next = PickIfAbove(a, b, right_child, left_child);
    const unsigned i = at + static_cast<unsigned>(__builtin_clzll(a ^ b)) / 8;
    const unsigned rank = (i << 12) | nearness;
    best = rank > best ? rank : best;
    const unsigned bound = shared_lesser < shared_greater ? shared_lesser : shared_greater;
    shared_lesser = PickIfAbove(a, b, i, shared_lesser);
    shared_greater = PickIfAbove(a, b, shared_greater, i);
    greater = a > b;
    start = WordStart(bound);
    key_word = LoadBigEndian64(key + start);
    ring_at_start = ring + start;
  }
  return {p, best, greater, false};
}

}  // namespace detail

namespace detail {

// Hangs r where its walk ended and sets the match registers from it.
inline void HangPath(LzhState& state, uint16_t r, const PathEnd& end) {
  uint16_t* const left = state.TreeLeft;
  uint16_t* const right = state.TreeRight;
  uint16_t* const parent = state.TreeParent;
  const unsigned p = end.node;
  if (end.equal) {
    state.MatchLength = MAX_MATCH;
    state.MatchPosition = static_cast<uint16_t>(RING_MASK - (end.best & RING_MASK));
    // p holds the same key: r takes its place and p leaves the tree.
    parent[r] = parent[p];
    left[r] = left[p];
    right[r] = right[p];
    parent[left[p]] = r;
    parent[right[p]] = r;
    if (right[parent[p]] == p) {
      right[parent[p]] = r;
    } else {
      left[parent[p]] = r;
    }
    parent[p] = NO_NODE;
    return;
  }
  // r becomes a new leaf.
  left[r] = NO_NODE;
  right[r] = NO_NODE;
  *detail::PickIf(end.greater, right + p, left + p) = r;
  parent[r] = static_cast<uint16_t>(p);
  // Only a candidate leaves a nearness (4096 - distance, never 0) in best.
  const unsigned nearness = end.best & RING_MASK;
  state.MatchLength = static_cast<int16_t>(detail::PickIf(nearness != 0, end.best >> 12, 0u));
  state.MatchPosition = static_cast<uint16_t>(
      detail::PickIf(nearness != 0, RING_MASK - nearness, unsigned{state.MatchPosition}));
}

}  // namespace detail

// Looks for the longest earlier key sharing more than 2 bytes with the key at
// ring position r, along the single search path of r's tree, and hangs r into
// that tree. Sets MatchLength (0 when nothing shares 3 bytes, else 3..60) and,
// when it finds a candidate, MatchPosition (distance - 1; the nearest wins a
// tie). A node equal in all 60 bytes is replaced by r.
// Kept out of line: inlined into the caller's loop, the walk loses registers
// to it and keeps the node it follows on the stack.
[[gnu::noinline]] inline void TreeInsert(LzhState& state, uint16_t r) {
  detail::HangPath(state, r,
                   detail::WalkPath(state.RingBuffer, state.TreeLeft, state.TreeRight, r));
}

// The match registers as one insertion leaves them.
struct MatchRegisters {
  int16_t length;
  uint16_t position;
};

// TreeInsert(first) then TreeInsert(second), for two keys in different
// trees, so that neither walk meets what the other changes. The walks go
// down side by side, and the loads of one level of each overlap. Returns the
// registers as the first insertion left them; the state holds the second's.
[[gnu::noinline]] inline MatchRegisters TreeInsertTwo(LzhState& state, uint16_t first,
                                                      uint16_t second) {
  const uint8_t* const ring = state.RingBuffer;
  const uint16_t* const left = state.TreeLeft;
  const uint16_t* const right = state.TreeRight;
  detail::Walk a(ring, right, first);
  detail::Walk b(ring, right, second);
  while (!a.Ended() && !b.Ended()) {
    a.Step(ring, left, right);
    b.Step(ring, left, right);
  }
  while (!a.Ended()) a.Step(ring, left, right);
  while (!b.Ended()) b.Step(ring, left, right);
  detail::HangPath(state, first, a.End());
  const MatchRegisters after_first{state.MatchLength, state.MatchPosition};
  detail::HangPath(state, second, b.End());
  return after_first;
}

// Takes ring position p out of its tree; nothing when it is in none.
inline void TreeDelete(LzhState& state, uint16_t p) {
  uint16_t* const left = state.TreeLeft;
  uint16_t* const right = state.TreeRight;
  uint16_t* const parent = state.TreeParent;
  const unsigned above = parent[p];
  if (above == NO_NODE) return;
  const unsigned lesser = left[p];
  const unsigned greater = right[p];
  // Positions lie below NO_NODE, a single bit above them.
  static_assert(NO_NODE == RING_SIZE && (NO_NODE & (NO_NODE - 1)) == 0);
  unsigned q;
  if ((lesser | greater) & NO_NODE) {
    // One child or none: q is the other link, NO_NODE when both are empty.
    q = lesser ^ greater ^ NO_NODE;
  } else {
    q = lesser;
    if (right[q] != NO_NODE) {
      do {
        q = right[q];
      } while (right[q] != NO_NODE);
      right[parent[q]] = left[q];
      parent[left[q]] = parent[q];
      left[q] = static_cast<uint16_t>(lesser);
      parent[lesser] = static_cast<uint16_t>(q);
    }
    right[q] = static_cast<uint16_t>(greater);
    parent[greater] = static_cast<uint16_t>(q);
  }
  // Empty links in the writes above and here land in the scratch entry
  // TreeParent[NO_NODE], which is never read.
  parent[q] = static_cast<uint16_t>(above);
  // Which side of its parent p hangs on is as good as random.
  *detail::PickIf(right[above] == p, right + above, left + above) = static_cast<uint16_t>(q);
  parent[p] = NO_NODE;
}

// Where a match finder stands between two tokens: everything besides the
// tables and the pending match that decides what it codes next.
struct FinderCursor {
  unsigned s = 0;           // the oldest ring position, which the next input byte replaces
  unsigned r = RING_START;  // the first look-ahead byte, the next to be coded
  int len = 0;              // look-ahead bytes still to be coded
  int64_t offset = 0;       // input offset of r: the bytes coded so far
  // The first input byte of the next token, or -1 when the reader reported
  // the end for it: it is asked for before the token is coded, so that two
  // positions can go into the trees at once across a token's end.
  int next_byte = -1;
};

// A finder's complete state between two tokens, as far as it decides what
// follows: the cursor, the pending match, the ring, and the links of every
// position in a tree and of every root. Links a position keeps from before it
// left its tree are never read again, so they are left out.
struct FinderSnapshot {
  FinderCursor at;
  int16_t match_length = 0;
  uint16_t match_position = 0;
  uint8_t ring[RING_BUFFER_SIZE];
  uint16_t parent[RING_SIZE];
  uint16_t left[RING_SIZE];
  uint16_t right[RING_SIZE];
  uint16_t roots[256];

  void Take(const LzhState& state, const FinderCursor& cursor) {
    at = cursor;
    match_length = state.MatchLength;
    match_position = state.MatchPosition;
    std::memcpy(ring, state.RingBuffer, sizeof ring);
    std::memcpy(parent, state.TreeParent, sizeof parent);
    std::memcpy(roots, state.TreeRight + RING_SIZE + 1, sizeof roots);
    for (unsigned p = 0; p < RING_SIZE; ++p) {
      const bool in_tree = parent[p] != NO_NODE;
      left[p] = in_tree ? state.TreeLeft[p] : NO_NODE;
      right[p] = in_tree ? state.TreeRight[p] : NO_NODE;
    }
  }

  // Whether a finder in this state codes the rest of the input exactly as one
  // in the snapshot's. The match position counts only with a match pending:
  // TreeInsert writes it whenever it finds one, and a literal never reads it.
  bool Matches(const LzhState& state, const FinderCursor& cursor) const {
    if (cursor.offset != at.offset || cursor.r != at.r || cursor.s != at.s ||
        cursor.len != at.len || cursor.next_byte != at.next_byte ||
        state.MatchLength != match_length) {
      return false;
    }
    if (match_length > MATCH_THRESHOLD && state.MatchPosition != match_position) return false;
    if (std::memcmp(parent, state.TreeParent, sizeof parent) != 0 ||
        std::memcmp(roots, state.TreeRight + RING_SIZE + 1, sizeof roots) != 0 ||
        std::memcmp(ring, state.RingBuffer, sizeof ring) != 0) {
      return false;
    }
    for (unsigned p = 0; p < RING_SIZE; ++p) {
      if (parent[p] != NO_NODE &&
          (left[p] != state.TreeLeft[p] || right[p] != state.TreeRight[p])) {
        return false;
      }
    }
    return true;
  }
};

namespace detail {

// The next byte from fetch, or -1 at the end of the input.
template <class Fetch>
int RequestByte(Fetch& fetch) {
  uint8_t byte = 0;
  return fetch(byte) ? int{byte} : -1;
}

}  // namespace detail

// Fills the look-ahead from fetch (a callable fetch(uint8_t&) that is false
// at the end of the input) and enters the first keys, as a stream begins.
// The state's tables must be held and the trees and ring reset.
template <class Fetch>
void StartFinder(LzhState& state, FinderCursor& at, Fetch&& fetch) {
  uint8_t* const ring = state.RingBuffer;
  at = FinderCursor{};
  while (at.len < MAX_MATCH) {
    uint8_t byte = 0;
    if (!fetch(byte)) break;
    ring[RING_START + at.len] = byte;
    ++at.len;
  }
  state.InputCount = at.len;
  // The positions just before the look-ahead hold spaces followed by its
  // first bytes; entering them lets the data match the initial spaces.
  for (unsigned i = 1; i <= MAX_MATCH; ++i) TreeInsert(state, static_cast<uint16_t>(at.r - i));
  TreeInsert(state, static_cast<uint16_t>(at.r));
  at.next_byte = detail::RequestByte(fetch);
}

// Starts a finder cold at input offset `offset`, fetch delivering the bytes
// from there: empty trees, the ring at the place the offset has in a stream
// coded from the start. Its tokens are worth nothing until its state has
// been found equal to that of a finder that came from the start.
template <class Fetch>
void StartFinderAt(LzhState& state, FinderCursor& at, int64_t offset, Fetch&& fetch) {
  uint8_t* const ring = state.RingBuffer;
  at = FinderCursor{};
  at.offset = offset;
  at.r = RingIndex(RING_START + static_cast<unsigned>(offset & RING_MASK));
  at.s = RingIndex(at.r + MAX_MATCH);
  while (at.len < MAX_MATCH) {
    uint8_t byte = 0;
    if (!fetch(byte)) break;
    const unsigned p = RingIndex(at.r + static_cast<unsigned>(at.len));
    ring[p] = byte;
    if (p < MAX_MATCH - 1) ring[p + RING_SIZE] = byte;
    ++at.len;
  }
  state.InputCount = at.len;
  TreeInsert(state, static_cast<uint16_t>(at.r));
  at.next_byte = detail::RequestByte(fetch);
}

// Codes tokens, handing each to emit(symbol, position), position counting
// only for a match symbol (256 and up), until stop(at) holds between two
// tokens or the input is done. Returns whether it is done; a finder stopped
// early goes on with the next call. The Huffman tables are not touched here,
// so the tokens may be coded elsewhere. stop must look at nothing but the
// cursor: it is also asked about the end of the current token ahead of
// time, so that no pair of insertions reaches across a stop.
template <class Fetch, class Emit, class Stop>
bool RunFinder(LzhState& state, FinderCursor& at, Fetch&& fetch, Emit&& emit, Stop&& stop) {
  uint8_t* const ring = state.RingBuffer;
  const uint16_t* const parent = state.TreeParent;
  unsigned s = at.s;
  unsigned r = at.r;
  int len = at.len;
  int byte = at.next_byte;  // the byte that goes to position s next
  // The oldest position leaves its tree before its byte is replaced.
  const auto replace_oldest = [&](int with) {
    TreeDelete(state, static_cast<uint16_t>(s));
    ring[s] = static_cast<uint8_t>(with);
    if (s < MAX_MATCH - 1) ring[s + RING_SIZE] = static_cast<uint8_t>(with);
    s = RingIndex(s + 1);
  };
  // After a pair of insertions across a token's end, the first position of
  // the next token is in its tree already, and its registers wait here.
  bool ahead = false;
  MatchRegisters ahead_registers{};
  bool done = true;
  do {
    if (stop(at)) {
      done = false;
      break;
    }
    // A match may run past the last input byte; only the bytes to be coded count.
    if (state.MatchLength > len) state.MatchLength = static_cast<int16_t>(len);
    if (state.MatchLength <= MATCH_THRESHOLD) {
      state.MatchLength = 1;
      emit(uint16_t{ring[r]}, uint16_t{0});
    } else {
      emit(static_cast<uint16_t>(state.MatchLength + (256 - MATCH_THRESHOLD - 1)),
           state.MatchPosition);
    }
    const int last = state.MatchLength;
    int i = 0;
    if (ahead) {
      ahead = false;
      state.MatchLength = ahead_registers.length;
      state.MatchPosition = ahead_registers.position;
      s = RingIndex(s + 1);
      r = RingIndex(r + 1);
      i = 1;
      byte = detail::RequestByte(fetch);
    }
    bool ended = false;  // the reader reported the end within this token
    while (i < last) {
      if (byte < 0) {
        ended = true;
        break;
      }
      replace_oldest(byte);
      r = RingIndex(r + 1);
      ++i;
      // The byte after: of this token, or the first of the next one.
      byte = detail::RequestByte(fetch);
      // r goes in together with the next position when their insertions
      // cannot meet: that one lies in another tree, and so does the oldest
      // position s, whose deletion then goes before r's insertion. r's key
      // ends just before s, so its walk does not read s's new byte.
      const unsigned next = RingIndex(r + 1);
      const bool crossing = i == last;
      if (byte < 0 || ring[r] == ring[next] || (parent[s] != NO_NODE && ring[s] == ring[r]) ||
          (crossing && stop(FinderCursor{s, r, len, at.offset + last, byte}))) {
        TreeInsert(state, static_cast<uint16_t>(r));
        continue;
      }
      replace_oldest(byte);
      const MatchRegisters after_r =
          TreeInsertTwo(state, static_cast<uint16_t>(r), static_cast<uint16_t>(next));
      if (crossing) {
        // The next token is chosen by r's registers, and the cursor between
        // the tokens stands at r; that token steps over the position already
        // in and asks for its further bytes only once it is coded.
        ahead = true;
        ahead_registers = {state.MatchLength, state.MatchPosition};
        state.MatchLength = after_r.length;
        state.MatchPosition = after_r.position;
        s = RingIndex(s - 1);
        break;
      }
      r = next;
      ++i;
      byte = detail::RequestByte(fetch);
    }
    state.InputCount += i;
    while (i < last) {  // the input has ended: run the look-ahead down
      ++i;
      TreeDelete(state, static_cast<uint16_t>(s));
      s = RingIndex(s + 1);
      r = RingIndex(r + 1);
      if (--len != 0) TreeInsert(state, static_cast<uint16_t>(r));
    }
    // Each token asks for its first byte once, also after the end.
    if (ended && len > 0) byte = detail::RequestByte(fetch);
    at.s = s;
    at.r = r;
    at.len = len;
    at.offset += last;
    at.next_byte = byte;
  } while (len > 0);
  return done;
}

// The match finder of a whole stream: reads everything reader delivers into
// the ring and hands each token to emit(symbol, position) in order. Returns
// the number of bytes read. The state's tables must be held and the trees
// and ring reset.
template <class Reader, class Emit>
int32_t FindMatches(LzhState& state, Reader& reader, Emit&& emit) {
  const auto fetch = [&reader](uint8_t& byte) { return ReadInputByte(reader, byte) != 0; };
  FinderCursor at;
  StartFinder(state, at, fetch);
  RunFinder(state, at, fetch, emit, [](const FinderCursor&) { return false; });
  return state.InputCount;
}

}  // namespace lzh
