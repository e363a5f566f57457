// A heap for the lzh unit's tables that counts the ones alive, installed for
// the life of a scope, so a test can see every table returned.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "lzh/huffman.h"

namespace lzh_test {

class CountingTableHeap {
 public:
  CountingTableHeap() {
    live = 0;
    lzh::SetTableHeap(&kHeap);
  }
  ~CountingTableHeap() { lzh::SetTableHeap(nullptr); }
  CountingTableHeap(const CountingTableHeap&) = delete;
  CountingTableHeap& operator=(const CountingTableHeap&) = delete;

  long Live() const { return live; }

 private:
  static void* Allocate(std::size_t bytes) {
    ++live;
    return std::malloc(bytes);
  }
  static void Release(void* block, std::size_t) {
    --live;
    std::free(block);
  }
  static inline long live = 0;
  static constexpr lzh::TableHeap kHeap{Allocate, Release};
};

}  // namespace lzh_test
