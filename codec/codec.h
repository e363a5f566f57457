// The lzrw1 codec library: whole files, streams and memory buffers in a small
// container, with LZRW1/KH (fast) or LZH (good). Every Codec holds its own
// buffers, handles, counters, adapters and hash tables, so a program may run
// operations on several threads at once, one per Codec.
//
// Container, all numbers little-endian:
//   magic      4 bytes  LzrwMagic "WRZL" or LzhMagic "!HZL"
//   size       4 bytes  uncompressed size, 32-bit signed
//   payload    LZRW1/KH: chunks of a 16-bit length (1..32769) and one block,
//              every chunk but the last decoding to 32768 bytes;
//              LZH: one bit stream running to the end of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The C API's header, for its LZRW1_VERSION_* macros.
#include <lzrw1.h>

#include "lzrw1kh/lzrw1kh_encode.h"
#include "platform/files/file.h"
#include "platform/rtl/exception.h"

namespace lzrw1 {

enum class TCompressMode : uint8_t { Good = 0, Fast = 1, Auto = 2 };

// What kind of failure an ELzrw1Exception reports, for a caller that acts on
// it rather than shows it; the C API's LZRW1_ERROR_* codes are the same kinds.
enum class ErrorKind : uint8_t {
  Corrupt = 1,         // the container is damaged or cut short
  NotContainer = 2,    // the input does not start with either magic
  OutputTooSmall = 3,  // a caller's output buffer cannot hold the result
  TooLarge = 4,        // the input is over the container's 2147483647 bytes
  Io = 5,              // a file could not be opened, read, written or named
  NoMemory = 6,        // buffers or tables could not be obtained
  Misuse = 7,          // a call the library does not allow (one at a time, ...)
};

// The most bytes a container can hold: its stored size is 32-bit signed.
inline constexpr int64_t MaxStoredSize = 2147483647;

// Every failure of the library: its message and its kind. (A damaged LZH
// stream may also raise lzh::ElzhException; both share platform::Exception.)
class ELzrw1Exception : public platform::Exception {
 public:
  explicit ELzrw1Exception(std::string message, ErrorKind kind = ErrorKind::Io)
      : platform::Exception(std::move(message)), kind_(kind) {}
  ErrorKind Kind() const noexcept { return kind_; }

 private:
  ErrorKind kind_;
};

inline constexpr uint32_t LzrwMagic = 0x4C5A5257;
inline constexpr uint32_t LzhMagic = 0x4C5A4821;
inline constexpr int32_t BlockSize = 32768;
// A block plus the slack the block encoder may read and write beyond it.
inline constexpr int32_t BufferSize = 32784;

// Where a stream operation reads from: returns the count read, fewer than
// asked only at the end, or -1 on failure.
class Source {
 public:
  virtual ~Source() = default;
  virtual int32_t Read(uint8_t* buffer, int32_t count) = 0;
};

// Where a stream operation writes to: returns the count written; fewer than
// asked is a failure.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual int32_t Write(const uint8_t* buffer, int32_t count) = 0;
};

class MemorySource final : public Source {
 public:
  MemorySource(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int32_t Read(uint8_t* buffer, int32_t count) override;

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

class VectorSink final : public Sink {
 public:
  explicit VectorSink(std::vector<uint8_t>& out) : out_(out) {}
  int32_t Write(const uint8_t* buffer, int32_t count) override;

 private:
  std::vector<uint8_t>& out_;
};

class IStreamSource final : public Source {
 public:
  explicit IStreamSource(std::istream& in) : in_(in) {}
  int32_t Read(uint8_t* buffer, int32_t count) override;

 private:
  std::istream& in_;
};

class OStreamSink final : public Sink {
 public:
  explicit OStreamSink(std::ostream& out) : out_(out) {}
  int32_t Write(const uint8_t* buffer, int32_t count) override;

 private:
  std::ostream& out_;
};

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

// What an operation reports while it runs, on the thread that started it.
class Observer {
 public:
  virtual ~Observer() = default;
  // After every read or write of a block that went well, and after each
  // sample of the advisor: a program with a window handles its messages.
  virtual void Pump() {}
  // After each block the operation has read or written (each batch of
  // blocks, when several threads code LZRW1/KH), with the running counts;
  // fast tells the method.
  virtual void Progress(bool fast, int64_t read, int64_t written) {
    (void)fast, (void)read, (void)written;
  }
};

struct AdviseResult {
  TCompressMode Mode = TCompressMode::Good;  // Fast or Good, never Auto
  bool Sampled = false;                      // false: the file was below three blocks and not tried
  int32_t Percent = 0;                       // coded size of the samples per hundred, when sampled
};

class Codec {
 public:
  explicit Codec(Observer* observer = nullptr);
  ~Codec();
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;

  void SetObserver(Observer* observer) { observer_ = observer; }
  // Threads that code LZRW1/KH blocks: 1 codes on the calling thread, 0 takes
  // every core (64 at the most). The output is the same for every count, and
  // so is what an operation wrote before a read failed. LZH compression with
  // more than one finds its matches on two threads beside the Huffman coder.
  void SetThreads(unsigned threads) { threads_ = threads; }
  unsigned Threads() const;
  // Whether the file operations may replace an existing output. With Fail,
  // the default, any entry under the output's name, found at the start or
  // appearing meanwhile, fails the operation with the output's message.
  void SetOutputIfExists(platform::IfExists if_exists) { output_if_exists_ = if_exists; }
  // Asked by the file operations before their output takes its name, for a
  // caller that must first learn whether to keep it: false drops the output
  // and fails the operation with the output's message.
  void SetCommitGate(bool (*gate)()) { commit_gate_ = gate; }
  // Called by the file operations with the output's temporary file just
  // before it takes its name (after the commit gate), for a caller that
  // gives it attributes: false fails as the gate does.
  void SetBeforeCommit(std::function<bool(platform::File&)> hook) {
    before_commit_ = std::move(hook);
  }
  // What the last decode read of its input beyond its container (the LZH
  // decoder reads ahead), for a caller that reads on from there.
  int64_t ReadAhead() const { return read_beyond_; }

  // Restores input into output, the method taken from the magic, and returns
  // the bytes written. On failure raises, and output holds what it held
  // before.
  int32_t DecompressFile(const std::string& input, const std::string& output);
  // The same from a file already open (standard input, say), read from
  // where it stands; input_name stands for it in messages. A closed input
  // fails as a missing one. On success the input stands just behind the
  // container: LZRW1/KH is read no further, and what LZH read ahead is
  // given back where the file can be positioned (not on a pipe).
  int32_t DecompressFile(platform::File input, const std::string& input_name,
                         const std::string& output);
  // Compresses input into output (Auto asks AdviseFile) and returns the size
  // of the output. Failures as for DecompressFile; a file whose size changes
  // while it is read fails with "Lzrw1 : ERROR READING FROM ...".
  int32_t CompressFile(const std::string& input, const std::string& output, TCompressMode mode);
  // Trial-codes two 32 KiB samples of input with LZRW1/KH: Fast when they
  // shrink below 40 %, else Good; files under three blocks get Good untried.
  AdviseResult AdviseFile(const std::string& input);

  // The same between streams; the names appear only in messages. The
  // LZRW1/KH decoder reads its container and nothing after it; the LZH one
  // reads up to a block ahead. Compress stores size in the header and fails
  // when the source delivers another count. Both return the bytes written
  // to out.
  int64_t Decompress(Source& in, Sink& out, const std::string& input_name = "input",
                     const std::string& output_name = "output");
  int64_t Compress(Source& in, Sink& out, int32_t size, TCompressMode mode,
                   const std::string& input_name = "input",
                   const std::string& output_name = "output");

  // Counts of the running or the last operation.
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
  struct Buffers;
  struct Files;

  void DecompressPayload();
  void DecompressLzrw();
  void DecompressLzrwParallel(int32_t stored, unsigned threads);
  void DecompressLzh();
  void CompressPayload(bool fast);
  // Gives the output its name once the commit gate, if any, lets it.
  void CommitOutput(const std::string& output);
  void CompressLzrw();
  void CompressLzrwParallel(unsigned threads);
  void CompressLzh();
  void CompressLzhParallel();
  void CheckRead(int32_t count, int32_t expected);
  void CheckWrite(int32_t count, int32_t expected);
  void Pump();
  void Progress(bool fast);
  void LzhReadSlow(uint8_t* buffer, uint16_t count, uint16_t& actual);
  void LzhWriteSlow(uint8_t* buffer, uint16_t count, uint16_t& actual);

  Observer* observer_;
  unsigned threads_ = 1;
  platform::IfExists output_if_exists_ = platform::IfExists::Fail;
  bool (*commit_gate_)() = nullptr;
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

// Whole containers in memory. threads as for Codec::SetThreads.
std::vector<uint8_t> CompressMemory(const uint8_t* data, std::size_t size, TCompressMode mode,
                                    unsigned threads = 1);
std::vector<uint8_t> DecompressMemory(const uint8_t* data, std::size_t size, unsigned threads = 1);

// What the header of a container says, for tools that list files.
struct ContainerInfo {
  uint32_t Magic = 0;
  int32_t StoredSize = 0;
  int64_t FileSize = 0;
};

// Reads the header of a container in memory (FileSize is size). Raises
// ELzrw1Exception: NotContainer for a foreign magic, Corrupt for fewer than
// 8 bytes.
ContainerInfo ReadContainerInfo(const uint8_t* data, std::size_t size);

// Reads the header of the container InputFile without decoding it. Raises
// ELzrw1Exception with the messages of DecompressFile for a missing, short
// or foreign file.
ContainerInfo ReadContainerInfo(const std::string& InputFile);

}  // namespace lzrw1
