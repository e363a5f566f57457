// The container's pieces shared by the library's rooms and the project's
// programs: the texts it raises and the advisor's lines, its little-endian
// numbers and the size it can store, containers decoded one after another,
// and what a container tells without being decoded. Not installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/engine.h"

namespace lzrw1 {

// Every text the library raises.
namespace text {
constexpr char kNoMemoryDecompress[] = "Lzrw1 : no memory for I/O Buffers !!";
constexpr char kNoMemory[] = "Lzrw1 : Cannot get memory for I/O Buffers";
constexpr char kLzrwSizes[] = "Lzrw1/KH : Sizes do not match !! Corruption";
constexpr char kLzhSizes[] = "Lzrw1/LZH : Sizes do not match !! Corruption";
// An operation started while one runs, from an observer's Pump, say.
constexpr char kAlreadyRunning[] = "Lzrw1 : Another operation is already running !";

inline std::string InputNotFound(const std::string& name) {
  return "Lzrw1 : Inputfile " + name + " not found !";
}
inline std::string KhInputNotFound(const std::string& name) {
  return "LZRWKH1 : Inputfile " + name + " not found !";
}
inline std::string OutputNotOpened(const std::string& name) {
  return "Lzrw1 : Outputfile " + name + " can not be opened !";
}
inline std::string ErrorReading(const std::string& name) {
  return "Lzrw1 : ERROR READING FROM " + name + " !";
}
inline std::string ErrorWriting(const std::string& name) {
  return "Lzrw1 : ERROR WRITING TO " + name + " !";
}
inline std::string NotCompressed(const std::string& name) {
  return "Lzrw1 : " + name + " : NOT A COMPRESSED FILE !";
}
inline std::string LzrwReadError(const std::string& name) {
  return "Lzrw1/KH : READ ERROR ON " + name + " !";
}
inline std::string LzhReadError(const std::string& name) {
  return "Lzrw1/LZH : READ ERROR ON " + name + " !";
}
inline std::string CannotObtainSize(const std::string& name) {
  return "Lzrw1 : Cannot obtain size of " + name;
}
// size is a count, or a bound such as "more than N".
inline std::string TooLarge(const std::string& size) {
  return "too large for the container (" + size + " bytes; at most " +
         std::to_string(MaxStoredSize) + ")";
}
inline std::string TooLarge(uint64_t size) { return TooLarge(std::to_string(size)); }

// What the advisor says: for a file too small to sample, what it looked at;
// otherwise its guess.
inline std::string Guessing(const std::string& name) {
  return "Guessing best compression for : " + name;
}
inline std::string Guess(TCompressMode mode, int32_t percent) {
  return std::string(mode == TCompressMode::Fast ? "My guess : Fast (" : "My guess : Good (") +
         std::to_string(percent) + "%)";
}
}  // namespace text

[[noreturn]] void Fail(std::string message, ErrorKind kind);

inline uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void PutLe32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

// The size of the input as the container stores it; the format holds no more
// than 2^31 - 1 bytes.
int32_t MeasureInput(const std::string& name);

// The input of the decoder, able to give back what the decoder read beyond
// its container, from a pipe as from a file.
class RereadSource final : public Source {
 public:
  explicit RereadSource(Source& in) : in_(in) {}
  int32_t Read(uint8_t* buffer, int32_t count) override;
  // The last count bytes delivered are delivered again.
  void Unread(int64_t count);
  // Where the next byte delivered stands in the input.
  int64_t Position() const { return delivered_ - static_cast<int64_t>(again_); }

 private:
  Source& in_;
  // The bytes last delivered, enough for any read-ahead of the decoder.
  std::vector<uint8_t> tail_;
  std::size_t again_ = 0;  // bytes at the end of tail_ to deliver again
  int64_t delivered_ = 0;
};

class NullSink final : public Sink {
 public:
  int32_t Write(const uint8_t*, int32_t count) override { return count; }
};

// Containers placed one after another, as every compressor's users expect,
// decode in turn to one output. One Decompress decodes one container; this
// reads on where it stopped.
struct Decoded {
  int containers = 0;
  uint32_t first_magic = 0;
  int64_t read = 0;      // bytes of the containers
  int64_t written = 0;   // bytes of their outputs
  int64_t trailing = 0;  // bytes after the last one that begin no container (at least 1)
};

// Decodes every container of input into out. Raises the failure of the
// container that fails; an input without any container fails as Decompress
// says.
Decoded DecodeAll(Engine& codec, Source& input, const std::string& input_name, Sink& out,
                  const std::string& output_name);

// What a file of containers tells without being decoded: the header, and
// for LZRW1/KH whether the chain of chunks holds as many chunks as the
// stored size needs, each of a possible length and present in full; the
// containers one after another (an LZH one decoded, as only its decoder
// finds its end) and the bytes after them. damage is empty for a sound file.
struct Survey {
  uint32_t magic = 0;  // of the first container
  int64_t stored = 0;  // of all containers
  int64_t file_size = 0;
  int containers = 0;
  int64_t trailing = 0;  // bytes after the last container that begin none
  std::string damage;
};

// Surveys file, which must be open and able to be positioned (not a stream);
// name stands for it in messages.
Survey SurveyContainers(platform::File& file, const std::string& name);

}  // namespace lzrw1
