// Byte-stream callbacks over memory, for callers that hold a whole stream:
// the tests and the fuzzers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lzh {

// Delivers data[0, size) and then reports 0 on every further request.
class MemoryReader {
 public:
  MemoryReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  void operator()(uint8_t* buffer, uint16_t count, uint16_t& actual) {
    ++calls_;
    const std::size_t left = size_ - position_;
    if (left == 0 || count == 0) {
      actual = 0;
      return;
    }
    const std::size_t n = count < left ? count : left;
    std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    actual = static_cast<uint16_t>(n);
  }

  std::size_t Position() const { return position_; }  // bytes delivered
  std::size_t Calls() const { return calls_; }        // requests, including those after the end

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  std::size_t calls_ = 0;
};

// Appends everything written to a vector.
class VectorWriter {
 public:
  explicit VectorWriter(std::vector<uint8_t>& out) : out_(out) {}

  void operator()(uint8_t* buffer, uint16_t count, uint16_t& actual) {
    if (count == 1) {
      out_.push_back(*buffer);
    } else {
      out_.insert(out_.end(), buffer, buffer + count);
    }
    actual = count;
  }

 private:
  std::vector<uint8_t>& out_;
};

}  // namespace lzh
