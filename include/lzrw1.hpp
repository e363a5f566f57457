// The lzrw1 codec library for C++: whole files, streams and memory buffers in
// a small container, with LZRW1/KH (fast) or LZH (good). Every Codec holds its
// own buffers, handles, counters and tables, so a program may run operations
// on several threads at once, one per Codec. Every name is in namespace
// lzrw1; failures raise ELzrw1Exception (lzrw1_errors.hpp).
//
// Container, all numbers little-endian:
//   magic      4 bytes  LzrwMagic "WRZL" or LzhMagic "!HZL"
//   size       4 bytes  uncompressed size, 32-bit signed
//   payload    LZRW1/KH: chunks of a 16-bit length (1..32769) and one block,
//              every chunk but the last decoding to 32768 bytes;
//              LZH: one bit stream running to the end of the file.
//
// Link with lzrw1::codec (CMake) or `pkg-config --libs lzrw1`.
#ifndef LZRW1_HPP
#define LZRW1_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

// The C API's header, for its LZRW1_VERSION_* macros.
#include "lzrw1.h"
#include "lzrw1_errors.hpp"

namespace lzrw1 {

enum class TCompressMode : uint8_t { Good = 0, Fast = 1, Auto = 2 };

// The most bytes a container can hold: its stored size is 32-bit signed.
inline constexpr int64_t MaxStoredSize = 2147483647;

inline constexpr uint32_t LzrwMagic = 0x4C5A5257;
inline constexpr uint32_t LzhMagic = 0x4C5A4821;
// What every LZRW1/KH chunk but the last decodes to.
inline constexpr int32_t BlockSize = 32768;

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

// What a file operation does to a file already under its output's name.
enum class IfExists : uint8_t {
  Replace,  // the new file takes the name once it is complete
  Fail,     // the operation fails and the file is left as it was
};

class Engine;

// Failures raise ELzrw1Exception (running out of memory too, as NoMemory);
// anything else a caller's Source, Sink or Observer throws passes through.
class Codec {
 public:
  explicit Codec(Observer* observer = nullptr);
  ~Codec();
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;

  void SetObserver(Observer* observer);
  // Threads that code LZRW1/KH blocks: 1 codes on the calling thread, 0 takes
  // every core (64 at the most); data under 256 KiB is coded on the calling
  // thread whatever the count, and where the system gives no thread the
  // operation goes on with those it has. The output is the same for every
  // count, and so is what an operation wrote before a read failed. LZH compression with
  // more than one finds its matches on that many threads (16 at the most) beside the
  // Huffman coder; LZRW1/KH compression reads the Source on one more. A Source is read,
  // and a Sink written, by one thread at a time; the Observer hears on the calling one.
  void SetThreads(unsigned threads);
  unsigned Threads() const;
  // Whether the file operations may replace an existing output. With Fail,
  // the default, any entry under the output's name, found at the start or
  // appearing meanwhile, fails the operation with the output's message.
  void SetOutputIfExists(IfExists if_exists);
  // Asked by the file operations before their output takes its name, for a
  // caller that must first learn whether to keep it: false drops the output
  // and fails the operation with the output's message. Empty: not asked.
  void SetCommitGate(std::function<bool()> gate);
  // What the last decode read of its input beyond its container (the LZH
  // decoder reads ahead), for a caller that reads on from there.
  int64_t ReadAhead() const;

  // Restores input into output, the method taken from the magic, and returns
  // the bytes written. On failure raises, and output holds what it held
  // before: an output is written under a temporary name beside it and takes
  // its name only when complete.
  int32_t DecompressFile(const std::string& input, const std::string& output);
  // Compresses input into output (Auto asks AdviseFile) and returns the size
  // of the output. Failures as for DecompressFile; a file whose size changes
  // while it is read fails with "Lzrw1 : ERROR READING FROM ...".
  int32_t CompressFile(const std::string& input, const std::string& output, TCompressMode mode);
  // Trial-codes two 32 KiB samples of input with LZRW1/KH: Fast when they
  // shrink below 40 %, else Good; files under three blocks get Good untried.
  AdviseResult AdviseFile(const std::string& input);

  // One operation at a time: one started from Observer::Pump while another
  // runs raises Misuse.
  //
  // The same between streams; the names appear only in messages. The
  // LZRW1/KH decoder reads its container and nothing after it; the LZH one
  // reads up to a block ahead. Compress stores size in the header and fails
  // when the source delivers another count (Auto codes Good). Both return
  // the bytes written to out.
  int64_t Decompress(Source& in, Sink& out, const std::string& input_name = "input",
                     const std::string& output_name = "output");
  int64_t Compress(Source& in, Sink& out, int32_t size, TCompressMode mode,
                   const std::string& input_name = "input",
                   const std::string& output_name = "output");

  // Counts of the running or the last operation.
  int64_t BytesRead() const;
  int64_t BytesWritten() const;

 private:
  std::unique_ptr<Engine> engine_;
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

#endif  // LZRW1_HPP
