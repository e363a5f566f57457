// Tlzrw1: the file codec component. Compresses and decompresses whole files in
// a small container, with LZRW1/KH (fast) or LZH (good).
//
// Container, all numbers little-endian:
//   magic      4 bytes  LzrwMagic "WRZL" or LzhMagic "!HZL"
//   size       4 bytes  uncompressed size, 32-bit signed
//   payload    LZRW1/KH: chunks of a 16-bit length (1..32769) and one block,
//              every chunk but the last decoding to 32768 bytes;
//              LZH: one bit stream running to the end of the file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/file.h"
#include "platform/vcl/vcl_core.h"

namespace lzrw1 {

enum class TCompressMode : uint8_t { Good = 0, Fast = 1, Auto = 2 };

// Every failure of the component; carries only its message.
class ELzrw1Exception : public vcl::Exception {
 public:
  using vcl::Exception::Exception;
};

inline constexpr uint32_t LzrwMagic = 0x4C5A5257;
inline constexpr uint32_t LzhMagic = 0x4C5A4821;
inline constexpr int32_t BlockSize = 32768;
// A block plus the slack the block encoder may read and write beyond it.
inline constexpr int32_t BufferSize = 32784;

class Tlzrw1 : public vcl::TCustomPanel {
 public:
  explicit Tlzrw1(vcl::TComponent* owner);

  std::string InputFile;
  std::string OutputFile;
  TCompressMode CompressMode = TCompressMode::Good;
  // Replace a file already under OutputFile's name (the default), or keep it
  // and fail with the Outputfile text, however late the name was taken.
  platform::IfExists OutputIfExists = platform::IfExists::Replace;

  // Restores InputFile into OutputFile, the method taken from the magic, and
  // returns the bytes written. Raises ELzrw1Exception (or lets an ElzhException
  // pass) on failure; OutputFile then holds what it held before.
  int32_t Decompress();

  // Compresses InputFile into OutputFile with CompressMode (Auto asks Advise)
  // and returns the size of the output. Failures as for Decompress.
  int32_t Compress();

  // Trial-codes two 32 KiB samples of InputFile with LZRW1/KH: Fast when they
  // shrink below 40 %, else Good. Files under three blocks get Good untried,
  // and CompressMode becomes Good. Shows its guess in the caption.
  TCompressMode Advise();

  void Loaded() override;

  // The published properties as a form resource sets them. The caption is
  // not published: the component alone sets it.
  bool SetProperty(const std::string& name, const vcl::TPropertyValue& value,
                   vcl::TComponent& root) override;

  // The byte-stream callbacks for the lzh unit, valid only while an LZH
  // operation runs. The codec moves one byte per call: that case stays
  // inline, and only a refill or a flush leaves it.
  void LzhReader(uint8_t* buffer, uint16_t count, uint16_t& actual) {
    if (count == 1 && LzhReadPos <= LzhReadFill) [[likely]] {
      *buffer = ReadBuffer[LzhReadPos - 1];
      ++LzhReadPos;
      actual = 1;
      return;
    }
    LzhReadSlow(buffer, count, actual);
  }
  // A count of 0 writes out what the buffer holds.
  void LzhWriter(uint8_t* buffer, uint16_t count, uint16_t& actual) {
    if (count == 1 && LzhWritePos <= BlockSize) [[likely]] {
      WriteBuffer[LzhWritePos - 1] = *buffer;
      ++LzhWritePos;
      actual = 1;
      return;
    }
    LzhWriteSlow(buffer, count, actual);
  }

  // Progress of the running or the last operation, for a caller that shows
  // its own (the counters of the progress caption).
  static int64_t ProgressRead() { return BytesRead; }
  static int64_t ProgressWritten() { return BytesWritten; }

 private:
  friend class Tlzrw1TestAccess;
  struct Operation;
  struct Buffers;

  TCompressMode AdviseTrial();
  void DecompressLzrw();
  void DecompressLzh();
  void CompressLzrw();
  void CompressLzh();
  void CheckRead(int32_t Count, int32_t Expected);
  void CheckWrite(int32_t Count, int32_t Expected);
  void ShowProgress(const char* Prefix, const char* Separator);
  void LzhReadSlow(uint8_t* buffer, uint16_t count, uint16_t& actual);
  void LzhWriteSlow(uint8_t* buffer, uint16_t count, uint16_t& actual);

  // One set for the whole process, shared by every instance: one operation
  // at a time.
  static inline uint8_t* ReadBuffer = nullptr;
  static inline uint8_t* WriteBuffer = nullptr;
  static inline platform::File InHandle;
  static inline platform::ReplacingFile OutHandle;
  // 64 bits, so no input, however long or damaged, can overflow them.
  static inline int64_t BytesRead = 0;
  static inline int64_t BytesWritten = 0;
  static inline int32_t SourceSize = 0;
  // Positions in the buffers count from 1.
  static inline int32_t LzhReadFill = 0;
  static inline uint16_t LzhReadPos = 1;
  static inline uint16_t LzhWritePos = 1;
  static inline bool Running = false;
};

// What the header of a container says, for tools that list files.
struct ContainerInfo {
  uint32_t Magic = 0;
  int32_t StoredSize = 0;
  int64_t FileSize = 0;
};

// Reads the header of the container InputFile without decoding it. Raises
// ELzrw1Exception with the messages of Decompress for a missing, short or
// foreign file.
ContainerInfo ReadContainerInfo(const std::string& InputFile);

}  // namespace lzrw1
