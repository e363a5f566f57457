// The engine's own part: the sources and sinks over memory and streams, the
// checks of every transfer, and the file, stream and memory operations that
// pick a pipeline.
#include "codec/engine.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <string>

#include "codec/container.h"
#include "codec/operation_guards.h"
#include "threads/ordered_workers.h"

namespace lzrw1 {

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

Engine::Engine(Observer* observer) : observer_(observer) {}

Engine::~Engine() = default;

// More workers than this gain nothing on blocks this small and would only
// hold more of them in memory.
constexpr unsigned kMostThreads = 64;

unsigned Engine::ThreadsFor(unsigned threads) {
  if (threads == 0) threads = threads::HardwareThreads();
  return threads < kMostThreads ? threads : kMostThreads;
}

void Engine::Pump() {
  if (observer_ != nullptr) observer_->Pump();
}

void Engine::Progress(bool fast) {
  if (observer_ != nullptr) observer_->Progress(fast, bytes_read_, bytes_written_);
}

void Engine::CheckRead(int32_t count, int32_t expected) {
  // A read that fails is the input's fault; one that brings too little, a
  // container cut short.
  if (count != expected) {
    Fail(text::ErrorReading(input_name_), count < 0 ? ErrorKind::Io : ErrorKind::Corrupt);
  }
  Pump();
}

void Engine::CheckWrite(int32_t count, int32_t expected) {
  if (count != expected) Fail(text::ErrorWriting(output_name_), ErrorKind::Io);
  Pump();
}

void Engine::CommitOutput(const std::string& output) {
  if ((commit_gate_ != nullptr && !commit_gate_()) ||
      (before_commit_ && !before_commit_(out_file_.Handle())) || !out_file_.Commit())
    Fail(text::OutputNotOpened(output), ErrorKind::Io);
}

int32_t Engine::DecompressFile(const std::string& input, const std::string& output) {
  return DecompressFile(platform::File::OpenRead(input), input, output);
}

int32_t Engine::DecompressFile(platform::File input, const std::string& input_name,
                               const std::string& output) {
  const Running running(*this);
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

int64_t Engine::Decompress(Source& in, Sink& out, const std::string& input_name,
                           const std::string& output_name) {
  const Running running(*this);
  input_name_ = input_name;
  output_name_ = output_name;
  const Buffers buffers(*this, text::kNoMemoryDecompress);
  in_ = &in;
  out_ = &out;
  struct Detach {
    Engine& codec;
    ~Detach() { codec.in_ = nullptr, codec.out_ = nullptr; }
  } const detach{*this};
  DecompressPayload();
  return bytes_written_;
}

void Engine::DecompressPayload() {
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

int32_t Engine::CompressFile(const std::string& input, const std::string& output,
                             TCompressMode mode) {
  // The advisor takes and releases its own buffers first.
  if (mode == TCompressMode::Auto) mode = AdviseFile(input).Mode;
  const Running running(*this);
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
  CompressPayload(mode == TCompressMode::Fast, size);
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

int64_t Engine::Compress(Source& in, Sink& out, int32_t size, TCompressMode mode,
                         const std::string& input_name, const std::string& output_name) {
  if (mode == TCompressMode::Auto) mode = TCompressMode::Good;
  const Running running(*this);
  input_name_ = input_name;
  output_name_ = output_name;
  const Buffers buffers(*this, text::kNoMemory);
  in_ = &in;
  out_ = &out;
  struct Detach {
    Engine& codec;
    ~Detach() { codec.in_ = nullptr, codec.out_ = nullptr; }
  } const detach{*this};
  uint8_t header[8];
  PutLe32(header, mode == TCompressMode::Fast ? LzrwMagic : LzhMagic);
  PutLe32(header + 4, static_cast<uint32_t>(size));
  CheckWrite(out_->Write(header, 8), 8);
  bytes_written_ = 8;
  bytes_read_ = 0;
  CompressPayload(mode == TCompressMode::Fast, size);
  if (bytes_read_ != size) Fail(text::ErrorReading(input_name), ErrorKind::Io);
  return bytes_written_;
}

void Engine::CompressPayload(bool fast, int32_t size) {
  const unsigned threads = ThreadsForWork(size);
  if (!fast) {
    CompressLzh(threads);
  } else if (threads > 1) {
    CompressLzrwParallel(threads);
  } else {
    CompressLzrw(size);
  }
}

}  // namespace lzrw1
