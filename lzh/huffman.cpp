/*
 * Takes and returns the seven tables of an LZH operation and keeps its adaptive Huffman tree in
 * three of them. The tree lies in slots ordered by weight, with siblings side by side: a child
 * link below NODE_COUNT names the left slot of a pair, a higher one a symbol's leaf. AllocTables
 * must run first and leaves the tables unfilled, so InitHuffman has to follow before a symbol is
 * coded. A rebuild moves nearly everything, which is why it drops the cached top levels first.
 */
#include "lzh/huffman.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace lzh {
namespace {

void* CAllocate(std::size_t bytes) { return std::malloc(bytes); }
void CRelease(void* block, std::size_t /*bytes*/) { std::free(block); }

constexpr TableHeap kCHeap{CAllocate, CRelease};
// Read at allocation and again at release, so changing it while tables are held would return
// blocks to a heap that did not supply them.
const TableHeap* g_heap = &kCHeap;

constexpr std::size_t kTableBytes[7] = {
    TREE_LEFT_ENTRIES * sizeof(uint16_t),  TREE_PARENT_ENTRIES * sizeof(uint16_t),
    TREE_RIGHT_ENTRIES * sizeof(uint16_t), RING_BUFFER_SIZE * sizeof(uint8_t),
    HUFF_FREQ_ENTRIES * sizeof(uint16_t),  HUFF_PARENT_ENTRIES * sizeof(uint16_t),
    HUFF_CHILD_ENTRIES * sizeof(uint16_t),
};

}  // namespace

void SetTableHeap(const TableHeap* heap) { g_heap = heap != nullptr ? heap : &kCHeap; }

LzhState::~LzhState() { ReleaseHeld(); }

void LzhState::AllocTables() {
  InBitBuffer = 0;
  InBitCount = 0;
  InEnded = false;
  OutBitCount = 0;
  OutBitBuffer = 0;
  InputCount = 0;
  MatchPosition = 0;
  MatchLength = 0;
  if (HoldsTables()) ReleaseHeld();

  const TableHeap& heap = *g_heap;
  void* blocks[7];
  for (int n = 0; n < 7; ++n) {
    blocks[n] = heap.Allocate(kTableBytes[n]);
    // If the third request fails, n is 2 and the loop returns blocks 1 and 0.
    if (blocks[n] == nullptr) {
      // Give back what was taken so a failed start leaks nothing.
      while (n-- > 0) heap.Release(blocks[n], kTableBytes[n]);
      throw ElzhException(kNoTableMemoryMessage);
    }
  }
  // Assigned only once all seven are in hand, so testing TreeLeft alone tells whether the state
  // holds tables.
  TreeLeft = static_cast<uint16_t*>(blocks[0]);
  TreeParent = static_cast<uint16_t*>(blocks[1]);
  TreeRight = static_cast<uint16_t*>(blocks[2]);
  RingBuffer = static_cast<uint8_t*>(blocks[3]);
  HuffFreq = static_cast<uint16_t*>(blocks[4]);
  HuffParent = static_cast<uint16_t*>(blocks[5]);
  HuffChild = static_cast<uint16_t*>(blocks[6]);
}

void LzhState::FreeTables() {
  if (!HoldsTables()) throw ElzhException(kFreeTablesMessage);
  ReleaseHeld();
}

void LzhState::ReleaseHeld() noexcept {
  if (!HoldsTables()) return;
  void* const blocks[7] = {TreeLeft, TreeParent, TreeRight, RingBuffer,
                           HuffFreq, HuffParent, HuffChild};
  const TableHeap& heap = *g_heap;
  for (int n = 7; n-- > 0;) heap.Release(blocks[n], kTableBytes[n]);
  TreeLeft = TreeParent = TreeRight = nullptr;
  RingBuffer = nullptr;
  HuffFreq = HuffParent = HuffChild = nullptr;
}

void LzhState::ResetRing() {
  std::memset(RingBuffer, ' ', RING_START);
  std::memset(RingBuffer + RING_START, 0, RING_BUFFER_SIZE - RING_START);
}

void TopLevels::Make(unsigned prefix, const uint16_t* child) {
  // The walk starts from the root's child link, so a move of the root's slot must void the entry
  // as well.
  marks[ROOT_NODE / 64] |= uint64_t{1} << (ROOT_NODE % 64);
  unsigned at = child[ROOT_NODE];
  unsigned level = 0;
  do {
    // The prefix is used from its top bit down: for 1010, level 0 adds 1 and level 1 adds 0.
    const unsigned slot = at + ((prefix >> (kBits - 1 - level)) & 1u);
    path[prefix][level] = static_cast<uint16_t>(slot);
    marks[slot / 64] |= uint64_t{1} << (slot % 64);
    at = child[slot];
    ++level;
  } while (at < NODE_COUNT && level < kBits);
  // Either a leaf link, which ends the lookup, or a slot pair from which ReadSymbol walks on.
  node[prefix] = static_cast<uint16_t>(at);
  used[prefix] = static_cast<uint8_t>(level);
  made |= uint64_t{1} << prefix;
}

void LzhState::InitHuffman() {
  Top.Forget();
  for (unsigned s = 0; s < SYMBOL_COUNT; ++s) {
    HuffFreq[s] = 1;
    HuffChild[s] = static_cast<uint16_t>(s + NODE_COUNT);
    HuffParent[s + NODE_COUNT] = static_cast<uint16_t>(s);
  }
  // Joins neighbours in order: slot 314 gets slots 0 and 1 with weight 2, slot 315 gets slots 2
  // and 3.
  for (unsigned i = 0, j = SYMBOL_COUNT; j <= ROOT_NODE; i += 2, ++j) {
    HuffFreq[j] = static_cast<uint16_t>(HuffFreq[i] + HuffFreq[i + 1]);
    HuffChild[j] = static_cast<uint16_t>(i);
    HuffParent[i] = HuffParent[i + 1] = static_cast<uint16_t>(j);
  }
  HuffFreq[NODE_COUNT] = 0xFFFF;
  // Parent 0 ends the upward walk in IncrementUpward.
  HuffParent[ROOT_NODE] = 0;
}

void LzhState::RebuildHuffman() {
  Top.Forget();
  uint16_t* const freq = HuffFreq;
  uint16_t* const child = HuffChild;
  // Leaves move down in their order, weights halved upward so none drops to 0.
  unsigned j = 0;
  for (unsigned i = 0; i < NODE_COUNT; ++i) {
    if (child[i] >= NODE_COUNT) {
      // Weight 5 becomes 3 and 1 stays 1. As j never passes i, packing in place overwrites only
      // slots already read.
      freq[j] = static_cast<uint16_t>((freq[i] + 1u) / 2u);
      child[j] = child[i];
      ++j;
    }
  }
  // Each new node goes above every node of equal weight; only pairs not yet
  // joined move up to make room.
  for (unsigned i = 0, n = SYMBOL_COUNT; n < NODE_COUNT; i += 2, ++n) {
    const unsigned f = freq[i] + freq[i + 1];
    // The slots below n stay in order of weight, so the place is found by
    // halving.
    const auto k = static_cast<unsigned>(std::upper_bound(freq + i + 2, freq + n, f) - freq);
    const std::size_t moved = n - k;
    std::memmove(freq + k + 1, freq + k, moved * sizeof(uint16_t));
    std::memmove(child + k + 1, child + k, moved * sizeof(uint16_t));
    freq[k] = static_cast<uint16_t>(f);
    child[k] = static_cast<uint16_t>(i);
  }
  // Parents are set only now, because the insertions above kept shifting nodes to other slots.
  for (unsigned i = 0; i < NODE_COUNT; ++i) {
    const unsigned k = child[i];
    if (k >= NODE_COUNT) {
      HuffParent[k] = static_cast<uint16_t>(i);
    } else {
      HuffParent[k] = HuffParent[k + 1] = static_cast<uint16_t>(i);
    }
  }
}

}  // namespace lzh
