// The codec library's engine, inside the project: lzrw1::Codec of the
// installed lzrw1.hpp runs on it, and the project's own programs use it where
// they need more than that class offers: files already open (standard input),
// a hook on the output before it takes its name, the LZH byte-stream adapters
// (their one-byte case inline, as the LZH coder calls them per byte). Not
// installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <lzrw1.hpp>
#include <memory>
#include <string>
#include <utility>

#include "lzrw1kh/lzrw1kh_encode.h"
#include "platform/files/file.h"

namespace lzrw1 {

// A block plus the slack the block encoder may read and write beyond it.
inline constexpr int32_t BufferSize = 32784;

class FileSource final : public Source {
 public:
  explicit FileSource(platform::File& file) : file_(file) {}
  int32_t Read(uint8_t* buffer, int32_t count) override { return file_.Read(buffer, count); }

 private:
  platform::File& file_;
};

class FileSink final : public Sink {
 public:
  explicit FileSink(platform::File& file) : file_(file) {}
  int32_t Write(const uint8_t* buffer, int32_t count) override {
    return file_.Write(buffer, count);
  }

 private:
  platform::File& file_;
};

// One operation at a time per Engine. Raises ELzrw1Exception, and
// lzh::ElzhException when the LZH tables cannot be had.
class Engine {
 public:
  explicit Engine(Observer* observer = nullptr);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The settings and operations of the same names in Codec (lzrw1.hpp) are
  // these.
  void SetObserver(Observer* observer) { observer_ = observer; }
  void SetThreads(unsigned threads) { threads_ = threads; }
  unsigned Threads() const { return ThreadsFor(threads_); }
  // The threads a count given to SetThreads stands for: 0 is every core.
  static unsigned ThreadsFor(unsigned threads);
  // Work below this many bytes fits one batch of the workers: threads would
  // only cost their start, so it runs on the calling thread.
  static constexpr int64_t kOneBatch = int64_t{8} * BlockSize;
  // The threads for an operation on bytes bytes of data.
  unsigned ThreadsForWork(int64_t bytes) const { return bytes < kOneBatch ? 1 : Threads(); }
  void SetOutputIfExists(platform::IfExists if_exists) { output_if_exists_ = if_exists; }
  void SetCommitGate(std::function<bool()> gate) { commit_gate_ = std::move(gate); }
  // Called by the file operations with the output's temporary file just
  // before it takes its name (after the commit gate), for a caller that
  // gives it attributes: false fails as the gate does.
  void SetBeforeCommit(std::function<bool(platform::File&)> hook) {
    before_commit_ = std::move(hook);
  }
  int64_t ReadAhead() const { return read_beyond_; }

  int32_t DecompressFile(const std::string& input, const std::string& output);
  // DecompressFile from a file already open (standard input, say), read from
  // where it stands; input_name stands for it in messages. A closed input
  // fails as a missing one. On success the input stands just behind the
  // container: LZRW1/KH is read no further, and what LZH read ahead is
  // given back where the file can be positioned (not on a pipe).
  int32_t DecompressFile(platform::File input, const std::string& input_name,
                         const std::string& output);
  int32_t CompressFile(const std::string& input, const std::string& output, TCompressMode mode);
  AdviseResult AdviseFile(const std::string& input);
  // AdviseFile on a file already open, which it leaves anywhere.
  AdviseResult AdviseFile(platform::File& input, const std::string& input_name);
  int64_t Decompress(Source& in, Sink& out, const std::string& input_name = "input",
                     const std::string& output_name = "output");
  int64_t Compress(Source& in, Sink& out, int32_t size, TCompressMode mode,
                   const std::string& input_name = "input",
                   const std::string& output_name = "output");

  int64_t BytesRead() const { return bytes_read_; }
  int64_t BytesWritten() const { return bytes_written_; }

  // The byte-stream callbacks handed to the lzh unit, valid only while an
  // LZH operation runs. The codec moves one byte per call: that case stays
  // inline, and only a refill or a flush leaves it. A count of 0 to the
  // writer writes out what its buffer holds.
  void LzhReader(uint8_t* buffer, uint16_t count, uint16_t& actual) {
    if (count == 1 && lzh_read_pos_ <= lzh_read_fill_) [[likely]] {
      *buffer = read_buffer_[lzh_read_pos_ - 1];
      ++lzh_read_pos_;
      actual = 1;
      return;
    }
    LzhReadSlow(buffer, count, actual);
  }
  // What the reader holds and has not delivered, for a decoder that takes
  // bits in bulk; Skip delivers count of them (at most those shown).
  const uint8_t* LzhReadAhead(std::size_t& available) const {
    available = lzh_read_pos_ <= lzh_read_fill_
                    ? static_cast<std::size_t>(lzh_read_fill_ - lzh_read_pos_ + 1)
                    : 0;
    return read_buffer_.get() + lzh_read_pos_ - 1;
  }
  void LzhReadSkip(std::size_t count) {
    lzh_read_pos_ = static_cast<uint16_t>(lzh_read_pos_ + count);
  }
  void LzhWriter(uint8_t* buffer, uint16_t count, uint16_t& actual) {
    if (count == 1 && lzh_write_pos_ <= BlockSize) [[likely]] {
      write_buffer_[lzh_write_pos_ - 1] = *buffer;
      ++lzh_write_pos_;
      actual = 1;
      return;
    }
    LzhWriteSlow(buffer, count, actual);
  }

  // Takes count bytes as that many one-byte calls of LzhWriter would, the
  // buffer written out where one of them would write it.
  void LzhWriteChunk(const uint8_t* bytes, std::size_t count);

  // For a caller that drives the adapters by hand (tests): takes the
  // buffers, the files and the names, and empties the adapters.
  void AttachLzhAdapters(const std::string& input, const std::string& output);
  void DetachLzhAdapters();
  bool CommitOutput() { return out_file_.Commit(); }
  int32_t LzhReadFill() const { return lzh_read_fill_; }
  uint16_t LzhReadPos() const { return lzh_read_pos_; }
  uint16_t LzhWritePos() const { return lzh_write_pos_; }

 private:
  struct Running;
  struct Buffers;
  struct Files;

  AdviseResult Advise(platform::File& input, int32_t size);
  void DecompressPayload();
  void DecompressLzrw();
  void DecompressLzrwParallel(int32_t stored, unsigned threads);
  void DecompressLzh();
  void CompressPayload(bool fast, int32_t size);
  // Gives the output its name once the commit gate, if any, lets it.
  void CommitOutput(const std::string& output);
  void CompressLzrw(int32_t size);
  void CompressLzrwParallel(unsigned threads);
  void CompressLzh(unsigned threads);
  void CompressLzhParallel(unsigned threads);
  void CheckRead(int32_t count, int32_t expected);
  void CheckWrite(int32_t count, int32_t expected);
  void Pump();
  void Progress(bool fast);
  void LzhReadSlow(uint8_t* buffer, uint16_t count, uint16_t& actual);
  void LzhWriteSlow(uint8_t* buffer, uint16_t count, uint16_t& actual);

  Observer* observer_;
  unsigned threads_ = 1;
  bool running_ = false;
  platform::IfExists output_if_exists_ = platform::IfExists::Fail;
  std::function<bool()> commit_gate_;
  std::function<bool(platform::File&)> before_commit_;
  std::string input_name_;
  std::string output_name_;
  std::unique_ptr<uint8_t[]> read_buffer_;
  std::unique_ptr<uint8_t[]> write_buffer_;
  Source* in_ = nullptr;
  Sink* out_ = nullptr;
  platform::File in_file_;
  platform::ReplacingFile out_file_;
  FileSource in_file_source_{in_file_};
  FileSink out_file_sink_{out_file_.Handle()};
  // 64 bits, so no input, however long or damaged, can overflow them.
  int64_t bytes_read_ = 0;
  int64_t bytes_written_ = 0;
  // Bytes the LZH decoder took from the input beyond its container.
  int64_t read_beyond_ = 0;
  // Positions in the buffers count from 1.
  int32_t lzh_read_fill_ = 0;
  uint16_t lzh_read_pos_ = 1;
  uint16_t lzh_write_pos_ = 1;
  lzrw1kh::BlockEncoder encoder_;
};

}  // namespace lzrw1
