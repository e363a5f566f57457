#include "codec/codec.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <istream>
#include <limits>
#include <new>
#include <ostream>
#include <string>
#include <thread>

#include "codec/lzh_parallel.h"
#include "lzh/lzh_decode.h"
#include "lzh/lzh_encode.h"
#include "lzrw1kh/lzrw1kh.h"
#include "threads/ordered_workers.h"

namespace lzrw1 {

namespace {

// Every text the library raises.
namespace text {
constexpr char kNoMemoryDecompress[] = "Lzrw1 : no memory for I/O Buffers !!";
constexpr char kNoMemory[] = "Lzrw1 : Cannot get memory for I/O Buffers";
constexpr char kLzrwSizes[] = "Lzrw1/KH : Sizes do not match !! Corruption";
constexpr char kLzhSizes[] = "Lzrw1/LZH : Sizes do not match !! Corruption";

std::string InputNotFound(const std::string& name) {
  return "Lzrw1 : Inputfile " + name + " not found !";
}
std::string KhInputNotFound(const std::string& name) {
  return "LZRWKH1 : Inputfile " + name + " not found !";
}
std::string OutputNotOpened(const std::string& name) {
  return "Lzrw1 : Outputfile " + name + " can not be opened !";
}
std::string ErrorReading(const std::string& name) {
  return "Lzrw1 : ERROR READING FROM " + name + " !";
}
std::string ErrorWriting(const std::string& name) {
  return "Lzrw1 : ERROR WRITING TO " + name + " !";
}
std::string NotCompressed(const std::string& name) {
  return "Lzrw1 : " + name + " : NOT A COMPRESSED FILE !";
}
std::string LzrwReadError(const std::string& name) {
  return "Lzrw1/KH : READ ERROR ON " + name + " !";
}
std::string LzhReadError(const std::string& name) {
  return "Lzrw1/LZH : READ ERROR ON " + name + " !";
}
std::string CannotObtainSize(const std::string& name) {
  return "Lzrw1 : Cannot obtain size of " + name;
}
std::string TooLarge(uint64_t size) {
  return "too large for the container (" + std::to_string(size) + " bytes; at most " +
         std::to_string(MaxStoredSize) + ")";
}
}  // namespace text

[[noreturn]] void Fail(std::string message, ErrorKind kind) {
  throw ELzrw1Exception(std::move(message), kind);
}

// Files below three blocks are not worth a trial.
constexpr int32_t kAdviseMinimum = 3 * BlockSize;
// Brings a sample offset down to a multiple of the block size.
constexpr int64_t kSampleMask = 0x7FFF8000;
constexpr int32_t kFastThreshold = 40;

uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

// The size of the input as the container stores it; the format holds no more
// than 2^31 - 1 bytes.
int32_t MeasureInput(const std::string& name) {
  const int64_t size = platform::FileSize(name);
  if (size < 0 || size > std::numeric_limits<int32_t>::max())
    Fail(text::CannotObtainSize(name), ErrorKind::Io);
  return static_cast<int32_t>(size);
}

// Batches in flight per thread: one being coded, one read or written
// meanwhile.
constexpr std::size_t kSlotsPerWorker = 2;
// A batch of blocks per hand-over to a worker, so the threads meet once per
// a few hundred KiB rather than once per block. The batches shrink as the
// threads grow, so the buffers of all slots together stay near this many
// bytes whatever the thread count.
constexpr std::size_t kSlotMemory = std::size_t{8} << 20;
constexpr uint32_t kMostBlocksPerSlot = 8;

uint32_t BlocksPerSlot(unsigned threads) {
  const std::size_t fit = kSlotMemory / (kSlotsPerWorker * threads) / (2 * BufferSize);
  return static_cast<uint32_t>(std::clamp<std::size_t>(fit, 1, kMostBlocksPerSlot));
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
    out.reset(new uint8_t[blocks * (BlockSize + 3) + 16]());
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

// The callbacks handed to the lzh unit: plain calls into the codec, so the
// one-byte path inlines.
struct LzhReaderCall {
  Codec* self;
  void operator()(uint8_t* buffer, uint16_t count, uint16_t& actual) const {
    self->LzhReader(buffer, count, actual);
  }
};

struct LzhWriterCall {
  Codec* self;
  void operator()(uint8_t* buffer, uint16_t count, uint16_t& actual) const {
    self->LzhWriter(buffer, count, actual);
  }
  void WriteChunk(const uint8_t* bytes, std::size_t count) const {
    self->LzhWriteChunk(bytes, count);
  }
};

// The decoder fetches at most one byte beyond the last it uses, so a whole
// stream reports its end once at most. A second request after the end means
// the stream was cut short: the decoder would go on from zero bits and could
// reach the stored size with wrong content.
struct LzhDecodeReaderCall {
  Codec* self;
  int ends = 0;
  void operator()(uint8_t* buffer, uint16_t count, uint16_t& actual) {
    self->LzhReader(buffer, count, actual);
    if (actual == 0) [[unlikely]] {
      if (++ends > 1) Fail(text::kLzhSizes, ErrorKind::Corrupt);
    }
  }
  const uint8_t* Ahead(std::size_t& available) const { return self->LzhReadAhead(available); }
  void Skip(std::size_t count) const { self->LzhReadSkip(count); }
};

}  // namespace

int32_t MemorySource::Read(uint8_t* buffer, int32_t count) {
  if (count <= 0) return 0;
  const std::size_t left = size_ - position_;
  const std::size_t n = static_cast<std::size_t>(count) < left ? count : left;
  if (n > 0) std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  return static_cast<int32_t>(n);
}

int32_t VectorSink::Write(const uint8_t* buffer, int32_t count) {
  if (count > 0) out_.insert(out_.end(), buffer, buffer + count);
  return count;
}

int32_t IStreamSource::Read(uint8_t* buffer, int32_t count) {
  if (count <= 0) return 0;
  in_.read(reinterpret_cast<char*>(buffer), count);
  if (in_.bad()) return -1;
  return static_cast<int32_t>(in_.gcount());
}

int32_t OStreamSink::Write(const uint8_t* buffer, int32_t count) {
  if (count <= 0) return 0;
  out_.write(reinterpret_cast<const char*>(buffer), count);
  return out_ ? count : 0;
}

// The two buffers for the life of one operation. Zeroed, since the block
// encoder reads a little beyond its input.
struct Codec::Buffers {
  Buffers(Codec& codec, const char* message) : codec(codec) {
    codec.read_buffer_.reset(new (std::nothrow) uint8_t[BufferSize]());
    codec.write_buffer_.reset(new (std::nothrow) uint8_t[BufferSize]());
    if (!codec.read_buffer_ || !codec.write_buffer_) {
      Release();
      Fail(message, ErrorKind::NoMemory);
    }
  }
  ~Buffers() { Release(); }
  Buffers(const Buffers&) = delete;
  Buffers& operator=(const Buffers&) = delete;
  void Release() {
    codec.write_buffer_.reset();
    codec.read_buffer_.reset();
  }
  Codec& codec;
};

// Closes the input and drops an output not yet committed, on every way out.
struct Codec::Files {
  explicit Files(Codec& codec) : codec(codec) {}
  ~Files() {
    codec.out_file_.Discard();
    codec.in_file_.Close();
    codec.in_ = nullptr;
    codec.out_ = nullptr;
  }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
  Codec& codec;
};

Codec::Codec(Observer* observer) : observer_(observer) {}

Codec::~Codec() = default;

// More workers than this gain nothing on blocks this small and would only
// hold more of them in memory.
constexpr unsigned kMostThreads = 64;

unsigned Codec::Threads() const {
  const unsigned threads = threads_ == 0 ? threads::HardwareThreads() : threads_;
  return threads < kMostThreads ? threads : kMostThreads;
}

void Codec::Pump() {
  if (observer_ != nullptr) observer_->Pump();
}

void Codec::Progress(bool fast) {
  if (observer_ != nullptr) observer_->Progress(fast, bytes_read_, bytes_written_);
}

void Codec::CheckRead(int32_t count, int32_t expected) {
  // A read that fails is the input's fault; one that brings too little, a
  // container cut short.
  if (count != expected) {
    Fail(text::ErrorReading(input_name_), count < 0 ? ErrorKind::Io : ErrorKind::Corrupt);
  }
  Pump();
}

void Codec::CheckWrite(int32_t count, int32_t expected) {
  if (count != expected) Fail(text::ErrorWriting(output_name_), ErrorKind::Io);
  Pump();
}

void Codec::CommitOutput(const std::string& output) {
  if ((commit_gate_ != nullptr && !commit_gate_()) || !out_file_.Commit())
    Fail(text::OutputNotOpened(output), ErrorKind::Io);
}

int32_t Codec::DecompressFile(const std::string& input, const std::string& output) {
  return DecompressFile(platform::File::OpenRead(input), input, output);
}

int32_t Codec::DecompressFile(platform::File input, const std::string& input_name,
                              const std::string& output) {
  input_name_ = input_name;
  output_name_ = output;
  // Buffers and handles, released and closed on every way out; an output not
  // committed is dropped.
  const Files files(*this);
  in_file_ = std::move(input);
  const Buffers buffers(*this, text::kNoMemoryDecompress);
  if (!in_file_.IsOpen()) Fail(text::InputNotFound(input_name), ErrorKind::Io);
  // The output goes to a temporary file beside it, so the name keeps its old
  // file until everything has been written.
  if (in_file_.SameFileAs(output) || !out_file_.Open(output, output_if_exists_))
    Fail(text::OutputNotOpened(output), ErrorKind::Io);
  in_ = &in_file_source_;
  out_ = &out_file_sink_;
  DecompressPayload();
  CommitOutput(output);
  // Where the input goes on after the container (standard input, say) and
  // can be positioned, what was read ahead is given back. A stream cannot.
  if (read_beyond_ > 0) {
    if (in_file_.SeekBy(-read_beyond_)) {
      bytes_read_ -= read_beyond_;
    } else {
      platform::ClearLastError();
    }
  }
  return static_cast<int32_t>(bytes_written_);
}

int64_t Codec::Decompress(Source& in, Sink& out, const std::string& input_name,
                          const std::string& output_name) {
  input_name_ = input_name;
  output_name_ = output_name;
  const Buffers buffers(*this, text::kNoMemoryDecompress);
  in_ = &in;
  out_ = &out;
  struct Detach {
    Codec& codec;
    ~Detach() { codec.in_ = nullptr, codec.out_ = nullptr; }
  } const detach{*this};
  DecompressPayload();
  return bytes_written_;
}

void Codec::DecompressPayload() {
  read_beyond_ = 0;
  CheckRead(in_->Read(read_buffer_.get(), 4), 4);
  const uint32_t magic = GetLe32(read_buffer_.get());
  if (magic != LzrwMagic && magic != LzhMagic) {
    Fail(text::NotCompressed(input_name_), ErrorKind::NotContainer);
  }
  bytes_read_ = 4;
  bytes_written_ = 0;
  if (magic == LzrwMagic) {
    DecompressLzrw();
  } else {
    DecompressLzh();
  }
}

void Codec::DecompressLzrw() {
  uint8_t* const read_buffer = read_buffer_.get();
  uint8_t* const write_buffer = write_buffer_.get();
  // The stored size.
  CheckRead(in_->Read(read_buffer, 4), 4);
  const auto stored = static_cast<int32_t>(GetLe32(read_buffer));
  bytes_read_ += 4;
  if (const unsigned threads = Threads(); threads > 1) {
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

void Codec::DecompressLzrwParallel(int32_t stored, unsigned threads) {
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

void Codec::DecompressLzh() {
  LzhDecodeReaderCall reader{this};
  LzhWriterCall writer{this};
  // The stored size.
  CheckRead(in_->Read(read_buffer_.get(), 4), 4);
  const auto stored = static_cast<int32_t>(GetLe32(read_buffer_.get()));
  bytes_read_ += 4;
  // Empty adapters: the first request reads the input.
  lzh_read_pos_ = 1;
  lzh_read_fill_ = 0;
  lzh_write_pos_ = 1;
  uint32_t beyond = lzh::LzhDecode(stored, reader, writer);
  // Write out what the writer holds.
  uint16_t actual = 0;
  LzhWriter(write_buffer_.get(), 0, actual);
  if (bytes_written_ != stored) Fail(text::kLzhSizes, ErrorKind::Corrupt);
  // An empty input still leaves its one literal in the stream. The decoder
  // never needs it, so it is only read past, for the input to end up behind
  // the stream; a stream without it (cut, or written by another encoder) is
  // no failure.
  if (stored == 0) {
    LzhReaderCall past{this};
    const auto drop = [](uint8_t*, uint16_t count, uint16_t& actual) { actual = count; };
    beyond = lzh::LzhDecode(1, past, drop);
  }
  std::size_t unused = 0;
  LzhReadAhead(unused);
  read_beyond_ = beyond + static_cast<int64_t>(unused);
}

int32_t Codec::CompressFile(const std::string& input, const std::string& output,
                            TCompressMode mode) {
  // The advisor takes and releases its own buffers first.
  if (mode == TCompressMode::Auto) mode = AdviseFile(input).Mode;
  input_name_ = input;
  output_name_ = output;
  const Buffers buffers(*this, text::kNoMemory);
  const Files files(*this);
  // The size that goes into the header.
  const int32_t size = MeasureInput(input);
  in_file_ = platform::File::OpenRead(input);
  if (!in_file_.IsOpen()) Fail(text::KhInputNotFound(input), ErrorKind::Io);
  // As for decompression: a temporary file until all is written.
  if (in_file_.SameFileAs(output) || !out_file_.Open(output, output_if_exists_))
    Fail(text::OutputNotOpened(output), ErrorKind::Io);
  in_ = &in_file_source_;
  out_ = &out_file_sink_;
  PutLe32(write_buffer_.get(), mode == TCompressMode::Fast ? LzrwMagic : LzhMagic);
  CheckWrite(out_->Write(write_buffer_.get(), 4), 4);
  bytes_written_ = 4;
  bytes_read_ = 0;
  PutLe32(write_buffer_.get(), static_cast<uint32_t>(size));
  CheckWrite(out_->Write(write_buffer_.get(), 4), 4);
  bytes_written_ += 4;
  CompressPayload(mode == TCompressMode::Fast);
  // A file that changed its size while it was read would not match its
  // header.
  if (bytes_read_ != size) Fail(text::ErrorReading(input), ErrorKind::Io);
  // The result must be able to tell the size of what it wrote.
  if (bytes_written_ > std::numeric_limits<int32_t>::max()) {
    Fail(text::ErrorWriting(output), ErrorKind::TooLarge);
  }
  CommitOutput(output);
  return static_cast<int32_t>(bytes_written_);
}

int64_t Codec::Compress(Source& in, Sink& out, int32_t size, TCompressMode mode,
                        const std::string& input_name, const std::string& output_name) {
  if (mode == TCompressMode::Auto) mode = TCompressMode::Good;
  input_name_ = input_name;
  output_name_ = output_name;
  const Buffers buffers(*this, text::kNoMemory);
  in_ = &in;
  out_ = &out;
  struct Detach {
    Codec& codec;
    ~Detach() { codec.in_ = nullptr, codec.out_ = nullptr; }
  } const detach{*this};
  uint8_t header[8];
  PutLe32(header, mode == TCompressMode::Fast ? LzrwMagic : LzhMagic);
  PutLe32(header + 4, static_cast<uint32_t>(size));
  CheckWrite(out_->Write(header, 8), 8);
  bytes_written_ = 8;
  bytes_read_ = 0;
  CompressPayload(mode == TCompressMode::Fast);
  if (bytes_read_ != size) Fail(text::ErrorReading(input_name), ErrorKind::Io);
  return bytes_written_;
}

void Codec::CompressPayload(bool fast) {
  if (!fast) {
    CompressLzh();
  } else if (const unsigned threads = Threads(); threads > 1) {
    CompressLzrwParallel(threads);
  } else {
    CompressLzrw();
  }
}

void Codec::CompressLzrw() {
  uint8_t* const read_buffer = read_buffer_.get();
  uint8_t* const write_buffer = write_buffer_.get();
  bytes_read_ = 0;
  int32_t count;
  do {
    count = in_->Read(read_buffer, BlockSize);
    if (count < 0) Fail(text::LzrwReadError(input_name_), ErrorKind::Io);
    Pump();
    bytes_read_ += count;
    const uint16_t length =
        encoder_.Compress(read_buffer, write_buffer, static_cast<uint16_t>(count));
    const uint8_t length_bytes[2] = {static_cast<uint8_t>(length),
                                     static_cast<uint8_t>(length >> 8)};
    int32_t written = out_->Write(length_bytes, 2);
    CheckWrite(written, 2);
    bytes_written_ += written;
    written = out_->Write(write_buffer, length);
    CheckWrite(written, length);
    bytes_written_ += written;
    Progress(true);
  } while (count == BlockSize);
}

void Codec::CompressLzrwParallel(unsigned threads) {
  const uint32_t batch = BlocksPerSlot(threads);
  // Every thread codes with a table of its own; the owner codes too while it
  // would wait, so it counts as one of the threads.
  std::vector<lzrw1kh::BlockEncoder> encoders(threads);
  threads::OrderedWorkers<BlockSlot> workers(
      threads - 1, kSlotsPerWorker * threads, [&encoders](BlockSlot& slot, unsigned worker) {
        lzrw1kh::BlockEncoder& encoder = encoders[worker];
        uint8_t* out = slot.out.get();
        for (uint32_t i = 0; i < slot.blocks; ++i) {
          const int32_t left = slot.in_count - static_cast<int32_t>(i) * BlockSize;
          const auto count = static_cast<uint16_t>(std::min(left, BlockSize));
          const uint16_t length = encoder.Compress(slot.in.get() + i * BlockSize, out + 2, count);
          out[0] = static_cast<uint8_t>(length);
          out[1] = static_cast<uint8_t>(length >> 8);
          out += 2 + length;
        }
        slot.out_count = static_cast<int32_t>(out - slot.out.get());
      });
  const auto write_oldest = [&] {
    const BlockSlot& slot = workers.Oldest();
    const int32_t written = out_->Write(slot.out.get(), slot.out_count);
    CheckWrite(written, slot.out_count);
    bytes_written_ += written;
    Progress(true);
    workers.Release();
  };
  bytes_read_ = 0;
  bool ended = false;
  bool failed = false;
  do {
    if (workers.InFlight() == workers.Slots()) write_oldest();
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
    Pump();
    bytes_read_ += count;
    slot.in_count = count;
    if (slot.blocks > 0) workers.Submit();
  } while (!ended && !failed);
  while (workers.InFlight() > 0) write_oldest();
  if (failed) Fail(text::LzrwReadError(input_name_), ErrorKind::Io);
}

// Set while an LZH compression of the process finds its matches on two
// threads: their input window and tokens are most of the tool's memory, so
// others that run meanwhile (several files at once) find theirs on one
// thread. The bytes are the same either way.
namespace {
std::atomic<bool> two_finders_busy{false};
}  // namespace

void Codec::CompressLzh() {
  lzh_read_fill_ = 0;
  lzh_read_pos_ = 1;
  lzh_write_pos_ = 1;
  LzhReaderCall reader{this};
  LzhWriterCall writer{this};
  if (Threads() > 1 && !two_finders_busy.exchange(true)) {
    struct Release {
      ~Release() { two_finders_busy = false; }
    } const release;
    CompressLzhParallel();
  } else {
    int32_t count = 0;
    lzh::LzhEncode(count, reader, writer);
  }
  uint16_t actual = 0;
  LzhWriter(write_buffer_.get(), 0, actual);
}

// The match finder on two threads, the Huffman coder on this one, which
// also reads the input and writes the output. The coder sees the tokens of
// the one-thread finder in the same order, so the bytes are the same.
void Codec::CompressLzhParallel() {
  lzh::LzhState state;
  state.AllocTables();
  state.InitHuffman();
  LzhWriterCall writer{this};
  const std::function<int32_t(uint8_t*, int32_t)> read = [this](uint8_t* buffer, int32_t count) {
    const int32_t got = in_->Read(buffer, count);
    if (got < 0) return -1;
    Pump();
    bytes_read_ += got;
    Progress(false);
    return got;
  };
  const std::function<void(const uint8_t*, std::size_t)> code = [&](const uint8_t* packed,
                                                                    std::size_t count) {
    PackedTokenReader tokens{packed, packed + count};
    uint16_t symbol = 0;
    uint16_t position = 0;
    while (tokens.Next(symbol, position)) lzh::EmitToken(state, symbol, position, writer);
  };
  LzhFinderLayout layout;
  layout.read_chunk = BlockSize;
  // What was coded before a failed read is what one finder codes, and it
  // stays in the output as the one-thread coder's does.
  if (FindLzhMatchesOnTwoThreads(read, code, layout).read_failed) {
    Fail(text::LzhReadError(input_name_), ErrorKind::Io);
  }
  state.FlushBits(writer);
  state.FreeTables();
}

void Codec::LzhReadSlow(uint8_t* buffer, uint16_t count, uint16_t& actual) {
  uint8_t* const read_buffer = read_buffer_.get();
  const bool inside = lzh_read_pos_ <= lzh_read_fill_;
  if (!inside || lzh_read_pos_ + count > lzh_read_fill_ + 1) {
    // Keep the bytes not yet delivered in front of the new ones; with
    // everything delivered that is a plain refill from the start.
    const int32_t remainder = inside ? lzh_read_fill_ - lzh_read_pos_ + 1 : 0;
    if (remainder > 0) std::memmove(read_buffer, read_buffer + lzh_read_pos_ - 1, remainder);
    const int32_t got = in_->Read(read_buffer + remainder, BlockSize - remainder);
    if (got < 0) Fail(text::LzhReadError(input_name_), ErrorKind::Io);
    Pump();
    bytes_read_ += got;
    Progress(false);
    if (remainder + got == 0) {
      // The end: the position stays, so the next request tries the input again.
      lzh_read_fill_ = 0;
      actual = 0;
      return;
    }
    lzh_read_fill_ = remainder + got;
    lzh_read_pos_ = 1;
  }
  // Deliver what there is, up to count; the position never passes the fill
  // by more than one, so it cannot wrap.
  const int32_t available = lzh_read_fill_ - lzh_read_pos_ + 1;
  const auto delivered = static_cast<uint16_t>(count < available ? count : available);
  std::memcpy(buffer, read_buffer + lzh_read_pos_ - 1, delivered);
  lzh_read_pos_ = static_cast<uint16_t>(lzh_read_pos_ + delivered);
  actual = delivered;
}

void Codec::LzhWriteSlow(uint8_t* buffer, uint16_t count, uint16_t& actual) {
  uint8_t* const write_buffer = write_buffer_.get();
  if (count == 0 || lzh_write_pos_ > BlockSize || lzh_write_pos_ + count > BlockSize + 1) {
    const int32_t pending = lzh_write_pos_ - 1;
    const int32_t written = out_->Write(write_buffer, pending);
    CheckWrite(written, pending);
    bytes_written_ += written;
    // The final write leaves the position behind the bytes written.
    if (count != 0) lzh_write_pos_ = 1;
    Progress(false);
    if (count == 0) return;
  }
  std::memcpy(write_buffer + lzh_write_pos_ - 1, buffer, count);
  lzh_write_pos_ = static_cast<uint16_t>(lzh_write_pos_ + count);
  actual = count;
}

void Codec::LzhWriteChunk(const uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    if (lzh_write_pos_ > BlockSize) {
      // The byte that writes the full buffer out.
      uint8_t first = *bytes;
      uint16_t actual = 0;
      LzhWriteSlow(&first, 1, actual);
      ++bytes;
      --count;
      continue;
    }
    const std::size_t room = static_cast<std::size_t>(BlockSize + 1 - lzh_write_pos_);
    const std::size_t n = count < room ? count : room;
    std::memcpy(write_buffer_.get() + lzh_write_pos_ - 1, bytes, n);
    lzh_write_pos_ = static_cast<uint16_t>(lzh_write_pos_ + n);
    bytes += n;
    count -= n;
  }
}

void Codec::AttachLzhAdapters(const std::string& input, const std::string& output) {
  input_name_ = input;
  output_name_ = output;
  read_buffer_.reset(new uint8_t[BufferSize]());
  write_buffer_.reset(new uint8_t[BufferSize]());
  in_file_ = platform::File::OpenRead(input);
  out_file_.Open(output);
  in_ = &in_file_source_;
  out_ = &out_file_sink_;
  bytes_read_ = bytes_written_ = 0;
  lzh_read_fill_ = 0;
  lzh_read_pos_ = 1;
  lzh_write_pos_ = 1;
}

void Codec::DetachLzhAdapters() {
  out_file_.Discard();
  in_file_.Close();
  in_ = nullptr;
  out_ = nullptr;
  read_buffer_.reset();
  write_buffer_.reset();
}

AdviseResult Codec::AdviseFile(const std::string& input) {
  input_name_ = input;
  AdviseResult result;
  const Buffers buffers(*this, text::kNoMemory);
  const Files files(*this);
  const int32_t size = MeasureInput(input);
  in_file_ = platform::File::OpenRead(input);
  if (!in_file_.IsOpen()) Fail(text::KhInputNotFound(input), ErrorKind::Io);
  if (size < kAdviseMinimum) return result;
  // Samples at a third and two thirds, on block boundaries. Where the file
  // has shrunk meanwhile the reads just bring less.
  const auto sample = [&](int64_t offset, int32_t& read) -> uint16_t {
    in_file_.Seek(offset & kSampleMask);
    read = in_file_.Read(read_buffer_.get(), BlockSize);
    if (read < 0) Fail(text::LzrwReadError(input), ErrorKind::Io);
    Pump();
    return encoder_.Compress(read_buffer_.get(), write_buffer_.get(), static_cast<uint16_t>(read));
  };
  int32_t R1 = 0;
  int32_t R2 = 0;
  const uint16_t K1 = sample(size / 3, R1);
  const uint16_t K2 = sample(2 * static_cast<int64_t>(size) / 3, R2);
  const int32_t R = R1 + R2;
  const int32_t K = K1 + K2;
  result.Sampled = true;
  result.Mode = K < R * kFastThreshold / 100 ? TCompressMode::Fast : TCompressMode::Good;
  result.Percent = R == 0 ? 0 : K * 100 / R;
  return result;
}

std::vector<uint8_t> CompressMemory(const uint8_t* data, std::size_t size, TCompressMode mode,
                                    unsigned threads) {
  if (size > static_cast<std::size_t>(MaxStoredSize))
    Fail(text::TooLarge(size), ErrorKind::TooLarge);
  std::vector<uint8_t> out;
  // The header, a length per chunk and a flag per block at the most.
  out.reserve(size + size / (BlockSize / 4) + 16);
  MemorySource source(data, size);
  VectorSink sink(out);
  Codec codec;
  codec.SetThreads(threads);
  codec.Compress(source, sink, static_cast<int32_t>(size), mode);
  return out;
}

std::vector<uint8_t> DecompressMemory(const uint8_t* data, std::size_t size, unsigned threads) {
  std::vector<uint8_t> out;
  // Room for the stored size, as far as the input could hold it: a damaged
  // header must not make a small input ask for gigabytes.
  if (size >= 8) {
    const auto stored = static_cast<int32_t>(GetLe32(data + 4));
    if (stored > 0) out.reserve(std::min<std::size_t>(stored, size * 64));
  }
  MemorySource source(data, size);
  VectorSink sink(out);
  Codec codec;
  codec.SetThreads(threads);
  codec.Decompress(source, sink);
  return out;
}

namespace {

// The header of a container whose first count bytes (up to 8) are at header.
ContainerInfo ParseHeader(const uint8_t* header, int32_t count, const std::string& name) {
  if (count < 0) Fail(text::ErrorReading(name), ErrorKind::Io);
  if (count < 4) Fail(text::ErrorReading(name), ErrorKind::Corrupt);
  ContainerInfo info;
  info.Magic = GetLe32(header);
  if (info.Magic != LzrwMagic && info.Magic != LzhMagic) {
    Fail(text::NotCompressed(name), ErrorKind::NotContainer);
  }
  if (count < 8) Fail(text::ErrorReading(name), ErrorKind::Corrupt);
  info.StoredSize = static_cast<int32_t>(GetLe32(header + 4));
  return info;
}

}  // namespace

ContainerInfo ReadContainerInfo(const std::string& InputFile) {
  platform::File file = platform::File::OpenRead(InputFile);
  if (!file.IsOpen()) Fail(text::InputNotFound(InputFile), ErrorKind::Io);
  uint8_t header[8];
  ContainerInfo info = ParseHeader(header, file.Read(header, 8), InputFile);
  info.FileSize = file.Size();
  return info;
}

ContainerInfo ReadContainerInfo(const uint8_t* data, std::size_t size) {
  const auto count = static_cast<int32_t>(std::min<std::size_t>(size, 8));
  ContainerInfo info = ParseHeader(data, count, "input");
  info.FileSize = static_cast<int64_t>(size);
  return info;
}

}  // namespace lzrw1
