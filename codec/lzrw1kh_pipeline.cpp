// The LZRW1/KH pipeline (mode Fast): chunks on the calling thread or in
// batches on worker threads, with the same bytes either way.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "codec/container.h"
#include "codec/engine.h"
#include "lzrw1kh/lzrw1kh.h"
#include "threads/ordered_workers.h"

namespace lzrw1 {

namespace {

// Batches in flight per thread: one being coded, one read or written
// meanwhile.
constexpr std::size_t kSlotsPerWorker = 2;
// A batch of blocks per hand-over to a worker, so the threads meet once per
// a few hundred KiB rather than once per block. The batches shrink as the
// threads grow, so the buffers of all slots together stay near this many
// bytes whatever the thread count.
constexpr std::size_t kSlotMemory = std::size_t{8} << 20;
// Room for a chunk in an output buffer: its length, and the block with the
// bytes its encoder may write beyond it.
constexpr uint32_t kChunkStride = 2 + BlockSize + 8;
constexpr uint32_t kMostBlocksPerSlot = static_cast<uint32_t>(Engine::kOneBatch / BlockSize);

uint32_t BlocksPerSlot(unsigned threads) {
  const std::size_t fit = kSlotMemory / (kSlotsPerWorker * threads) / (2 * BufferSize);
  return static_cast<uint32_t>(std::clamp<std::size_t>(fit, 1, kMostBlocksPerSlot));
}

// Puts each job's length before its block, the block of job i lying at
// out + i * kChunkStride + 2, and closes the chunks up from out on for one
// write; returns the bytes they take.
int32_t CloseRanks(const lzrw1kh::BlockJob* jobs, uint32_t blocks, uint8_t* out) {
  uint8_t* at = out;
  for (uint32_t i = 0; i < blocks; ++i) {
    const uint16_t length = jobs[i].Length;
    at[0] = static_cast<uint8_t>(length);
    at[1] = static_cast<uint8_t>(length >> 8);
    if (at + 2 != jobs[i].Dest) std::memmove(at + 2, jobs[i].Dest, length);
    at += 2 + length;
  }
  return static_cast<int32_t>(at - out);
}

// One batch in flight between the owner thread and a worker. Compressing, in
// holds the input of the batch's blocks one after another and out their
// chunks, length and block, as they go to the output. Decompressing, in holds
// chunk i at i * (BlockSize + 1) and out its decoded block at i * BlockSize,
// so the blocks of a batch lie one after another, ready for one write.
struct BlockSlot {
  // Buffers come with the first use, so a small file never pays for them.
  void Allocate(uint32_t blocks) {
    if (in) return;
    capacity = blocks;
    in.reset(new uint8_t[blocks * (BlockSize + 1) + 16]());
    out.reset(new uint8_t[blocks * kChunkStride]());
    lengths.assign(blocks, 0);
    decoded.assign(blocks, 0);
  }
  uint32_t capacity = 0;
  std::unique_ptr<uint8_t[]> in;
  std::unique_ptr<uint8_t[]> out;
  uint32_t blocks = 0;            // blocks in this batch
  int32_t in_count = 0;           // compressing: bytes of input in the batch
  int32_t out_count = 0;          // compressing: bytes of chunks made
  std::vector<uint16_t> lengths;  // decompressing: chunk lengths
  std::vector<uint16_t> decoded;  // decompressing: decoded lengths
  // Decompressing: chunk `blocks` - 1 could not be read, raised in its turn.
  enum class Failure : uint8_t { None, Read, ReadError, Size } failure = Failure::None;
};

}  // namespace

void Engine::DecompressLzrw() {
  uint8_t* const read_buffer = read_buffer_.get();
  uint8_t* const write_buffer = write_buffer_.get();
  // The stored size.
  CheckRead(in_->Read(read_buffer, 4), 4);
  const auto stored = static_cast<int32_t>(GetLe32(read_buffer));
  bytes_read_ += 4;
  if (const unsigned threads = ThreadsForWork(stored); threads > 1) {
    DecompressLzrwParallel(stored, threads);
    return;
  }
  // Chunks, until one decodes to less than a block.
  uint16_t decoded;
  do {
    CheckRead(in_->Read(read_buffer, 2), 2);
    const auto length = static_cast<uint16_t>(read_buffer[0] | read_buffer[1] << 8);
    // No block is empty or longer than a stored block; a damaged length must
    // not be read into the buffer.
    if (length == 0 || length > BlockSize + 1) Fail(text::kLzrwSizes, ErrorKind::Corrupt);
    const int32_t count = in_->Read(read_buffer, length);
    CheckRead(count, length);
    bytes_read_ += count + 2;
    decoded = lzrw1kh::DecompressBlock(read_buffer, write_buffer, length);
    // Output beyond the stored size can never match it: stop before a
    // damaged file fills the disk.
    if (decoded == lzrw1kh::BLOCK_MALFORMED || bytes_written_ + decoded > stored) {
      Fail(text::kLzrwSizes, ErrorKind::Corrupt);
    }
    const int32_t written = out_->Write(write_buffer, decoded);
    CheckWrite(written, decoded);
    bytes_written_ += written;
    Progress(true);
  } while (decoded == BlockSize);
  if (bytes_written_ != stored) Fail(text::kLzrwSizes, ErrorKind::Corrupt);
}

void Engine::DecompressLzrwParallel(int32_t stored, unsigned threads) {
  const uint32_t batch = BlocksPerSlot(threads);
  // The owner decodes too while it would wait, so it counts as one thread.
  threads::OrderedWorkers<BlockSlot> workers(
      threads - 1, kSlotsPerWorker * threads, [](BlockSlot& slot, unsigned) {
        for (uint32_t i = 0; i < slot.blocks; ++i) {
          if (slot.failure != BlockSlot::Failure::None && i + 1 == slot.blocks) break;
          slot.decoded[i] = lzrw1kh::DecompressBlock(
              slot.in.get() + i * (BlockSize + 1), slot.out.get() + i * BlockSize, slot.lengths[i]);
          // The chunks behind the last block are not the file's.
          if (slot.decoded[i] != BlockSize) break;
        }
      });
  // The stored size tells how many chunks the container holds, so the reader
  // stops at its end as one thread does: a stream is neither waited on nor
  // read beyond it. A damaged chunk among them is only noted, and fails the
  // operation when its turn comes.
  int64_t chunks_left = stored < 0 ? 1 : int64_t{stored} / BlockSize + 1;
  bool input_ended = false;
  for (;;) {
    while (!input_ended && chunks_left > 0 && workers.InFlight() < workers.Slots()) {
      BlockSlot& slot = workers.Next();
      slot.Allocate(batch);
      slot.failure = BlockSlot::Failure::None;
      slot.blocks = 0;
      const auto wanted = static_cast<uint32_t>(std::min<int64_t>(slot.capacity, chunks_left));
      while (slot.blocks < wanted && slot.failure == BlockSlot::Failure::None) {
        const uint32_t i = slot.blocks++;
        uint8_t length_bytes[2];
        if (const int32_t got = in_->Read(length_bytes, 2); got != 2) {
          slot.failure = got < 0 ? BlockSlot::Failure::ReadError : BlockSlot::Failure::Read;
          break;
        }
        Pump();
        const auto length = static_cast<uint16_t>(length_bytes[0] | length_bytes[1] << 8);
        if (length == 0 || length > BlockSize + 1) {
          slot.failure = BlockSlot::Failure::Size;
        } else if (const int32_t got = in_->Read(slot.in.get() + i * (BlockSize + 1), length);
                   got != length) {
          slot.failure = got < 0 ? BlockSlot::Failure::ReadError : BlockSlot::Failure::Read;
        } else {
          Pump();
          slot.lengths[i] = length;
        }
      }
      input_ended = slot.failure != BlockSlot::Failure::None;
      chunks_left -= slot.blocks;
      workers.Submit();
      // A batch already decoded goes out before more is read, so a slow
      // stream's output follows its input.
      if (workers.OldestDone()) break;
    }
    if (workers.InFlight() == 0) break;
    BlockSlot& slot = workers.Oldest();
    // The blocks of the batch that passed go out in one write before a
    // failure of a later one is raised, as they would one by one.
    int64_t pending = 0;
    const auto flush = [&] {
      if (pending == 0) return;
      const auto count = static_cast<int32_t>(pending);
      const int32_t written = out_->Write(slot.out.get(), count);
      CheckWrite(written, count);
      bytes_written_ += written;
      pending = 0;
      Progress(true);
    };
    bool last = false;
    for (uint32_t i = 0; i < slot.blocks && !last; ++i) {
      if (slot.failure != BlockSlot::Failure::None && i + 1 == slot.blocks) {
        flush();
        if (slot.failure == BlockSlot::Failure::Size) Fail(text::kLzrwSizes, ErrorKind::Corrupt);
        Fail(text::ErrorReading(input_name_),
             slot.failure == BlockSlot::Failure::ReadError ? ErrorKind::Io : ErrorKind::Corrupt);
      }
      bytes_read_ += slot.lengths[i] + 2;
      const uint16_t decoded = slot.decoded[i];
      if (decoded == lzrw1kh::BLOCK_MALFORMED || bytes_written_ + pending + decoded > stored) {
        flush();
        Fail(text::kLzrwSizes, ErrorKind::Corrupt);
      }
      pending += decoded;
      last = decoded != BlockSize;
    }
    // An empty last block still counts as a write, as on one thread.
    if (pending == 0) {
      CheckWrite(out_->Write(slot.out.get(), 0), 0);
      Progress(true);
    }
    flush();
    workers.Release();
    if (last) break;
  }
  if (bytes_written_ != stored) Fail(text::kLzrwSizes, ErrorKind::Corrupt);
}

void Engine::CompressLzrw(int32_t size) {
  // Blocks are coded a few at a time, their work interleaved on this thread;
  // each is still read on its own, and their chunks go out in one write.
  const auto batch = static_cast<uint32_t>(
      std::clamp<int64_t>(int64_t{size} / BlockSize + 1, 1, lzrw1kh::BATCH_LANES * 2));
  const std::unique_ptr<uint8_t[]> in(new (std::nothrow) uint8_t[batch * BlockSize + 16]());
  const std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[batch * kChunkStride]());
  const std::unique_ptr<lzrw1kh::BatchEncoder> encoder(new (std::nothrow) lzrw1kh::BatchEncoder);
  if (!in || !out || !encoder) Fail(text::kNoMemory, ErrorKind::NoMemory);
  lzrw1kh::BlockJob jobs[lzrw1kh::BATCH_LANES * 2];
  bytes_read_ = 0;
  bool ended = false;
  while (!ended) {
    // A read that fails costs only its own block: the blocks before it are
    // coded and written first.
    uint32_t blocks = 0;
    bool failed = false;
    while (blocks < batch && !ended) {
      uint8_t* const source = in.get() + blocks * BlockSize;
      const int32_t count = in_->Read(source, BlockSize);
      if (count < 0) {
        failed = true;
        break;
      }
      Pump();
      bytes_read_ += count;
      jobs[blocks] = {source, out.get() + blocks * kChunkStride + 2, static_cast<uint16_t>(count),
                      0};
      ++blocks;
      ended = count != BlockSize;
    }
    if (blocks > 0) {
      encoder->Compress(jobs, blocks);
      const int32_t count = CloseRanks(jobs, blocks, out.get());
      const int32_t written = out_->Write(out.get(), count);
      CheckWrite(written, count);
      bytes_written_ += written;
      Progress(true);
    }
    if (failed) Fail(text::LzrwReadError(input_name_), ErrorKind::Io);
  }
}

void Engine::CompressLzrwParallel(unsigned threads) {
  const uint32_t batch = BlocksPerSlot(threads);
  // Every thread codes with a table of its own; the owner codes too while it
  // would wait, so it counts as one of the threads.
  // Left uninitialised, so each thread's first use, not this thread, brings
  // its pages in.
  const std::unique_ptr<lzrw1kh::BatchEncoder[]> encoders(new lzrw1kh::BatchEncoder[threads]);
  threads::OrderedWorkers<BlockSlot> workers(
      threads - 1, kSlotsPerWorker * threads, [&encoders](BlockSlot& slot, unsigned worker) {
        lzrw1kh::BlockJob jobs[kMostBlocksPerSlot];
        for (uint32_t i = 0; i < slot.blocks; ++i) {
          const int32_t left = slot.in_count - static_cast<int32_t>(i) * BlockSize;
          jobs[i] = {slot.in.get() + i * BlockSize, slot.out.get() + i * kChunkStride + 2,
                     static_cast<uint16_t>(std::min(left, BlockSize)), 0};
        }
        encoders[worker].Compress(jobs, slot.blocks);
        slot.out_count = CloseRanks(jobs, slot.blocks, slot.out.get());
      });
  bool ended = false;
  bool failed = false;
  // Reads the next batch into the next slot and hands it to the workers
  // unless it is empty; true when it did.
  const auto read_batch = [&] {
    BlockSlot& slot = workers.Next();
    slot.Allocate(batch);
    // A read per block, as on one thread, so a read that fails costs only
    // its own block: the blocks before it are coded and written first.
    int32_t count = 0;
    slot.blocks = 0;
    while (slot.blocks < slot.capacity) {
      const int32_t got = in_->Read(slot.in.get() + count, BlockSize);
      if (got < 0) {
        failed = true;
        break;
      }
      count += got;
      ++slot.blocks;
      // A short block, or the empty block behind whole ones, ends the payload.
      if (got < BlockSize) {
        ended = true;
        break;
      }
    }
    slot.in_count = count;
    if (slot.blocks == 0) return false;
    workers.Submit();
    return true;
  };
  const auto write_oldest = [&] {
    const BlockSlot& slot = workers.Oldest();
    bytes_read_ += slot.in_count;
    const int32_t written = out_->Write(slot.out.get(), slot.out_count);
    CheckWrite(written, slot.out_count);
    bytes_written_ += written;
    Progress(true);
    workers.Release();
  };

  // The input is read on a thread of its own while this one writes the
  // chunks, so neither transfer waits for the other. The reader owns a slot
  // from Next() to Submit(), this thread from Oldest() to Release(); the
  // counts of the two, kept here, tell each when it may go on.
  struct Handover {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t submitted = 0;
    std::size_t released = 0;
    bool reading = true;
    bool stop = false;  // this thread has failed: read no more
    std::exception_ptr error;
  } handover;
  const std::size_t slots = workers.Slots();
  const auto read = [&] {
    try {
      while (!ended && !failed) {
        {
          std::unique_lock lock(handover.mutex);
          handover.changed.wait(lock, [&] {
            return handover.stop || handover.submitted - handover.released < slots;
          });
          if (handover.stop) break;
        }
        if (!read_batch()) break;
        const std::lock_guard lock(handover.mutex);
        ++handover.submitted;
        handover.changed.notify_all();
      }
    } catch (...) {
      handover.error = std::current_exception();
    }
    const std::lock_guard lock(handover.mutex);
    handover.reading = false;
    handover.changed.notify_all();
  };
  // Stops and joins the reader on every way out, before the workers go.
  struct Reader {
    Reader(Handover& handover, const std::function<void()>& read)
        : handover(handover), thread(read) {}
    ~Reader() {
      {
        const std::lock_guard lock(handover.mutex);
        handover.stop = true;
        handover.changed.notify_all();
      }
      thread.join();
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    Handover& handover;
    std::thread thread;
  };
  bytes_read_ = 0;
  std::optional<Reader> reader;
  try {
    reader.emplace(handover, read);
  } catch (const std::system_error&) {
    // No thread to be had: this one reads too, between the writes.
    do {
      if (workers.InFlight() == workers.Slots()) write_oldest();
    } while (read_batch() && !ended && !failed);
    while (workers.InFlight() > 0) write_oldest();
  }
  if (reader) {
    for (;;) {
      {
        std::unique_lock lock(handover.mutex);
        handover.changed.wait(
            lock, [&] { return handover.submitted > handover.released || !handover.reading; });
        if (handover.submitted == handover.released) break;
      }
      write_oldest();
      const std::lock_guard lock(handover.mutex);
      ++handover.released;
      handover.changed.notify_all();
    }
    reader.reset();
  }
  if (handover.error) std::rethrow_exception(handover.error);
  if (failed) Fail(text::LzrwReadError(input_name_), ErrorKind::Io);
}

}  // namespace lzrw1
