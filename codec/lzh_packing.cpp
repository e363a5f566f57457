/*
 * Packs coded tokens into bytes on a worker thread, while the calling thread fills the slots and
 * writes out the results. The slots form a ring, each going from free to filled to packed and back
 * to free. Both threads walk the ring in the same order, so the bytes leave in stream order. The
 * mutex guards the stages, and a slot's stage decides which thread may touch its contents without
 * the lock.
 */
#include "codec/lzh_packing.h"

#include <new>

namespace lzrw1 {

PackingThread::PackingThread(const lzh::LzhState& state)
    : packer_(state), thread_([this] { Work(); }) {}

PackingThread::~PackingThread() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

PackingThread::Slot& PackingThread::Take(const Output& output) {
  std::unique_lock lock(mutex_);
  WriteOut(lock, false, output);
  while (slots_[fill_].stage != Slot::kFree) WriteOut(lock, true, output);
  // The caller fills this slot without the lock, as the thread touches only filled ones.
  return slots_[fill_];
}

void PackingThread::Submit() {
  {
    const std::lock_guard lock(mutex_);
    slots_[fill_].stage = Slot::kFilled;
    fill_ = (fill_ + 1) % kSlots;
  }
  changed_.notify_all();
}

void PackingThread::WriteOut(std::unique_lock<std::mutex>& lock, bool wait, const Output& output) {
  if (wait) {
    changed_.wait(lock, [&] { return failed_ || slots_[write_].stage == Slot::kPacked; });
    // A failed thread packs nothing more, so waiting on would never end.
    if (failed_) throw std::bad_alloc();
  }
  while (slots_[write_].stage == Slot::kPacked) {
    Slot& slot = slots_[write_];
    // The thread leaves a packed slot alone.
    lock.unlock();
    output(slot.bytes.data(), slot.packed);
    lock.lock();
    slot.stage = Slot::kFree;
    write_ = (write_ + 1) % kSlots;
  }
}

void PackingThread::Finish(lzh::LzhState& state, const Output& output) {
  // Equal indexes mean an empty ring or a full one; the slot's stage tells which.
  std::unique_lock lock(mutex_);
  while (write_ != fill_ || slots_[write_].stage != Slot::kFree) WriteOut(lock, true, output);
  // With no slot left filled, the thread is idle and leaves packer_ alone.
  packer_.Return(state);
}

void PackingThread::Work() {
  std::unique_lock lock(mutex_);
  for (std::size_t next = 0;; next = (next + 1) % kSlots) {
    changed_.wait(lock, [&] { return ending_ || slots_[next].stage == Slot::kFilled; });
    if (ending_) return;
    Slot& slot = slots_[next];
    lock.unlock();
    try {
      const std::size_t most = slot.coded * lzh::BitPacker::kMostPerToken + lzh::BitPacker::kSlack;
      if (slot.bytes.size() < most) slot.bytes.resize(most);
      packer_.Into(slot.bytes.data());
      PackedTokenReader reader{slot.tokens.data(), slot.tokens.data() + slot.tokens.size()};
      uint16_t symbol = 0;
      uint16_t position = 0;
      const uint64_t* code = slot.codes.data();
      while (reader.Next(symbol, position)) packer_.PutToken(*code++, symbol, position);
      slot.packed = packer_.Taken();
    } catch (const std::bad_alloc&) {
      lock.lock();
      failed_ = true;
      changed_.notify_all();
      return;
    }
    lock.lock();
    slot.stage = Slot::kPacked;
    changed_.notify_all();
  }
}

}  // namespace lzrw1
