// The LZH pipeline (mode Good): the stream through its byte adapters, with the
// match finder on threads of its own where it may.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "codec/container.h"
#include "codec/engine.h"
#include "codec/lzh_packing.h"
#include "codec/lzh_parallel.h"
#include "lzh/lzh_decode.h"
#include "lzh/lzh_encode.h"

namespace lzrw1 {

namespace {

// The callbacks handed to the lzh unit: plain calls into the codec, so the
// one-byte path inlines.
struct LzhReaderCall {
  Engine* self;
  void operator()(uint8_t* buffer, uint16_t count, uint16_t& actual) const {
    self->LzhReader(buffer, count, actual);
  }
};

struct LzhWriterCall {
  Engine* self;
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
  Engine* self;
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

void Engine::DecompressLzh() {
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

// Set while an LZH compression of the process finds its matches on several
// threads: their input window and tokens are most of the tool's memory, so
// others that run meanwhile (several files at once) find theirs on one
// thread. The bytes are the same either way.
namespace {
std::atomic<bool> finders_busy{false};
}  // namespace

void Engine::CompressLzh(unsigned threads) {
  lzh_read_fill_ = 0;
  lzh_read_pos_ = 1;
  lzh_write_pos_ = 1;
  LzhReaderCall reader{this};
  LzhWriterCall writer{this};
  bool coded = false;
  if (threads > 1 && !finders_busy.exchange(true)) {
    struct Release {
      ~Release() { finders_busy = false; }
    } const release;
    try {
      CompressLzhParallel(threads);
      coded = true;
    } catch (const std::system_error&) {
      // The finders' threads could not be started, before anything was
      // read: the one-thread coder does the same work.
      if (bytes_read_ != 0 || lzh_write_pos_ != 1) throw;
    } catch (const std::bad_alloc&) {
      // Nor could their window and stages be had: the one-thread coder
      // needs much less.
      if (bytes_read_ != 0 || lzh_write_pos_ != 1) throw;
    }
  }
  if (!coded) {
    int32_t count = 0;
    lzh::LzhEncode(count, reader, writer);
  }
  uint16_t actual = 0;
  LzhWriter(write_buffer_.get(), 0, actual);
}

// The match finder on threads of its own, the Huffman model on this one,
// which also reads the input and writes the output, and the bits put into
// bytes on one more. The model sees the tokens of the one-thread finder in
// the same order, so the bytes are the same.
void Engine::CompressLzhParallel(unsigned threads) {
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
  const PackingThread::Output output = [&](const uint8_t* bytes, std::size_t count) {
    writer.WriteChunk(bytes, count);
  };
  // With few finders they are the floor, and the coder keeps up alone.
  std::optional<PackingThread> packing;
  if (threads >= kPackingFrom) packing.emplace(state);
  const std::function<void(const uint8_t*, std::size_t)> code = [&](const uint8_t* packed,
                                                                    std::size_t count) {
    if (packing) {
      packing->Code(
          packed, count, [&state](uint16_t symbol) { return state.CodeSymbol(symbol); }, output);
      return;
    }
    PackedTokenReader tokens{packed, packed + count};
    uint16_t symbol = 0;
    uint16_t position = 0;
    while (tokens.Next(symbol, position)) lzh::EmitToken(state, symbol, position, writer);
  };
  LzhFinderLayout layout = LzhLayoutFor(std::min(threads, kMostFinders));
  layout.read_chunk = BlockSize;
  const bool read_failed = FindLzhMatchesOnThreads(read, code, layout).read_failed;
  if (packing) packing->Finish(state, output);
  // What was coded before a failed read is what one finder codes, and it
  // stays in the output as the one-thread coder's does.
  if (read_failed) Fail(text::LzhReadError(input_name_), ErrorKind::Io);
  state.FlushBits(writer);
  state.FreeTables();
}

void Engine::LzhReadSlow(uint8_t* buffer, uint16_t count, uint16_t& actual) {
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

void Engine::LzhWriteSlow(uint8_t* buffer, uint16_t count, uint16_t& actual) {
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

void Engine::LzhWriteChunk(const uint8_t* bytes, std::size_t count) {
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

void Engine::AttachLzhAdapters(const std::string& input, const std::string& output) {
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

void Engine::DetachLzhAdapters() {
  out_file_.Discard();
  in_file_.Close();
  in_ = nullptr;
  out_ = nullptr;
  read_buffer_.reset();
  write_buffer_.reset();
}

}  // namespace lzrw1
