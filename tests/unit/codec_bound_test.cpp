// lzrw1_compress_bound against the worst inputs we can build: noise, and
// bytes chosen one by one to get the longest literal code the LZH coder's
// adaptive tree has at that moment; and the depth of that tree under
// weights shaped to make it deep.
#include <gtest/gtest.h>
#include <lzrw1.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <unordered_map>
#include <vector>

#include "lzh/huffman.h"
#include "lzh/lzh_format.h"

namespace {

using lzh::LzhState;
using lzh::NODE_COUNT;
using lzh::ROOT_NODE;
using lzh::SYMBOL_COUNT;

// The longest code the bound allows for (c_api.cpp derives it).
constexpr unsigned kLongestCode = 21;

// The depth of every leaf, symbol by symbol.
std::vector<unsigned> LeafDepths(const LzhState& model) {
  std::vector<unsigned> slot_depth(NODE_COUNT, 0);
  for (int n = ROOT_NODE - 1; n >= 0; --n) slot_depth[n] = slot_depth[model.HuffParent[n]] + 1;
  std::vector<unsigned> depth(SYMBOL_COUNT);
  for (unsigned s = 0; s < SYMBOL_COUNT; ++s)
    depth[s] = slot_depth[model.HuffParent[s + NODE_COUNT]];
  return depth;
}

// Each byte the literal whose code is longest in a model that follows the
// coder's. No three bytes recur within the ring, and no space comes (the
// ring starts as spaces), so the coder finds no match and sends only these
// literals.
std::vector<uint8_t> DeepestLiterals(std::size_t size) {
  LzhState model;
  model.AllocTables();
  model.InitHuffman();
  std::unordered_map<uint32_t, std::size_t> last_start;  // of each three bytes
  std::vector<uint8_t> out;
  std::vector<unsigned> order(256);
  for (std::size_t i = 0; i < size; ++i) {
    const std::vector<unsigned> depth = LeafDepths(model);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned x, unsigned y) { return depth[x] > depth[y]; });
    int best = -1;
    for (const unsigned b : order) {
      if (b == ' ') continue;
      if (i >= 2) {
        const auto seen =
            last_start.find((uint32_t{out[i - 2]} << 16) | (uint32_t{out[i - 1]} << 8) | b);
        if (seen != last_start.end() && i - 2 - seen->second <= 8192) continue;
      }
      best = static_cast<int>(b);
      break;
    }
    if (best < 0) {
      ADD_FAILURE() << "no byte left at " << i;
      break;
    }
    out.push_back(static_cast<uint8_t>(best));
    if (i >= 2)
      last_start[(uint32_t{out[i - 2]} << 16) | (uint32_t{out[i - 1]} << 8) | out[i]] = i - 2;
    model.UpdateHuffman(static_cast<uint16_t>(best));
  }
  model.FreeTables();
  return out;
}

std::size_t Packed(const std::vector<uint8_t>& data, int method) {
  const std::size_t bound = lzrw1_compress_bound(data.size(), method);
  std::vector<uint8_t> packed(bound + 64);
  std::size_t size = 0;
  EXPECT_EQ(lzrw1_compress(data.data(), data.size(), packed.data(), bound, &size, method, 1),
            LZRW1_OK);
  EXPECT_LE(size, bound);
  std::vector<uint8_t> back(data.size() + 1);
  std::size_t restored = 0;
  EXPECT_EQ(lzrw1_decompress(packed.data(), size, back.data(), back.size(), &restored, 1),
            LZRW1_OK);
  back.resize(restored);
  EXPECT_EQ(back, data);
  return size;
}

TEST(CompressBound, HoldsForNoiseAndForTheLongestLiteralCodes) {
  std::mt19937 random(34);
  for (const std::size_t size : {0u, 1u, 2u, 59u, 61u, 4096u, 100000u}) {
    std::vector<uint8_t> noise(size);
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
    for (const int method : {LZRW1_METHOD_LZH, LZRW1_METHOD_LZRW1KH}) Packed(noise, method);
  }
  // The crafted bytes cost nearly 9 bits each (1.12 n) where noise costs
  // about 8.02: the worst input found.
  const std::vector<uint8_t> deepest = DeepestLiterals(120000);
  const std::size_t packed = Packed(deepest, LZRW1_METHOD_LZH);
  EXPECT_GT(packed * 100, deepest.size() * 111) << "the input no longer costs nearly 9 bits a byte";
  Packed(deepest, LZRW1_METHOD_LZRW1KH);
}

TEST(CompressBound, NoLeafGetsDeeperThanTheLongestCode) {
  // Fibonacci weights under a chain of symbols, the rest flat: the shapes
  // that make the tree deepest, through updates and rebuilds alike.
  unsigned deepest = 0;
  for (unsigned chain = 8; chain <= 24; chain += 2) {
    for (unsigned rest = 1; rest <= 120; rest += 7) {
      LzhState model;
      model.AllocTables();
      model.InitHuffman();
      for (unsigned s = chain; s < SYMBOL_COUNT; ++s)
        for (unsigned k = 1; k < rest; ++k) model.UpdateHuffman(static_cast<uint16_t>(s));
      // Two rounds: the second one meets the rebuild with halved weights.
      for (int round = 0; round < 2; ++round) {
        uint32_t a = 1, b = 1;
        for (unsigned s = chain; s-- > 0;) {
          for (uint32_t k = 1; k < a && k < 20000; ++k)
            model.UpdateHuffman(static_cast<uint16_t>(s));
          const uint32_t next = a + b;
          a = b;
          b = next;
          for (const unsigned depth : LeafDepths(model)) {
            ASSERT_LE(depth, kLongestCode);
            deepest = std::max(deepest, depth);
          }
        }
      }
      model.FreeTables();
    }
  }
  EXPECT_GE(deepest, 17u) << "the shapes no longer make a deep tree";
  RecordProperty("deepest", static_cast<int>(deepest));
}

}  // namespace
