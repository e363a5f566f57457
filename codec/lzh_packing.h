// The bit output of the LZH coder on a thread of its own. When the matches are
// found on other threads, the adaptive model on the calling thread is the
// floor of the whole encoder; putting its codes and the positions into bytes
// is a quarter of its work and needs nothing of the model, so it goes here.
// The bytes come back to the calling thread, which writes them: every call
// of the output stays on the thread that started the operation.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "codec/lzh_parallel.h"
#include "lzh/huffman.h"
#include "lzh/lzh_encode.h"

namespace lzrw1 {

// From this many finders on, the model is the floor (measured on 15 cores).
inline constexpr unsigned kPackingFrom = 8;

class PackingThread {
 public:
  using Output = std::function<void(const uint8_t*, std::size_t)>;

  // Starts the thread, continuing the pending bits of state; raises
  // std::system_error when it cannot be started.
  explicit PackingThread(const lzh::LzhState& state);
  // Ends the thread; what it has not handed back is dropped.
  ~PackingThread();
  PackingThread(const PackingThread&) = delete;
  PackingThread& operator=(const PackingThread&) = delete;

  // A chunk of packed tokens (as the finders hand them over) to be coded:
  // the model's codes for its symbols are filled in by code_symbol(symbol)
  // here, on the calling thread, in order. Bytes packed of earlier chunks go
  // to output first; waits while every slot is busy.
  template <class CodeSymbol>
  void Code(const uint8_t* tokens, std::size_t count, CodeSymbol&& code_symbol,
            const Output& output);
  // Waits for everything to be packed, hands it to output, and gives the bits
  // not yet sent back to state.
  void Finish(lzh::LzhState& state, const Output& output);

 private:
  struct Slot {
    std::vector<uint8_t> tokens;
    std::vector<uint64_t> codes;  // the first `coded` of them
    std::size_t coded = 0;
    std::vector<uint8_t> bytes;
    std::size_t packed = 0;
    enum { kFree, kFilled, kPacked } stage = kFree;
  };
  static constexpr std::size_t kSlots = 4;

  Slot& Take(const Output& output);
  void Submit();
  // Writes out the packed slots from the next to be written on, in order;
  // with wait, waits for the next one first.
  void WriteOut(std::unique_lock<std::mutex>& lock, bool wait, const Output& output);
  void Work();

  lzh::BitPacker packer_;
  Slot slots_[kSlots];
  std::size_t fill_ = 0;   // the slot the calling thread fills next
  std::size_t write_ = 0;  // the slot whose bytes it writes next
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ending_ = false;
  bool failed_ = false;  // the thread ran out of memory
  std::thread thread_;
};

template <class CodeSymbol>
void PackingThread::Code(const uint8_t* tokens, std::size_t count, CodeSymbol&& code_symbol,
                         const Output& output) {
  Slot& slot = Take(output);
  slot.tokens.assign(tokens, tokens + count);
  // There are no more tokens than bytes; the slot only ever grows.
  if (slot.codes.size() < count) slot.codes.resize(count);
  uint64_t* code = slot.codes.data();
  PackedTokenReader reader{tokens, tokens + count};
  uint16_t symbol = 0;
  uint16_t position = 0;
  while (reader.Next(symbol, position)) *code++ = code_symbol(symbol);
  slot.coded = static_cast<std::size_t>(code - slot.codes.data());
  Submit();
}

}  // namespace lzrw1
