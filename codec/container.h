// The container's pieces shared by the library's rooms: the texts it raises,
// its little-endian numbers and the size it can store. Not installed.
#pragma once

#include <cstdint>
#include <string>

#include "codec/engine.h"

namespace lzrw1 {

// Every text the library raises.
namespace text {
constexpr char kNoMemoryDecompress[] = "Lzrw1 : no memory for I/O Buffers !!";
constexpr char kNoMemory[] = "Lzrw1 : Cannot get memory for I/O Buffers";
constexpr char kLzrwSizes[] = "Lzrw1/KH : Sizes do not match !! Corruption";
constexpr char kLzhSizes[] = "Lzrw1/LZH : Sizes do not match !! Corruption";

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
inline std::string TooLarge(uint64_t size) {
  return "too large for the container (" + std::to_string(size) + " bytes; at most " +
         std::to_string(MaxStoredSize) + ")";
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

}  // namespace lzrw1
