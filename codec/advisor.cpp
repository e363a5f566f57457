// The advisor: two samples trial-coded with LZRW1/KH pick the method.
#include <string>

#include "codec/container.h"
#include "codec/engine.h"
#include "codec/operation_guards.h"

namespace lzrw1 {

namespace {

// Files below three blocks are not worth a trial.
constexpr int32_t kAdviseMinimum = 3 * BlockSize;
// Brings a sample offset down to a multiple of the block size.
constexpr int64_t kSampleMask = 0x7FFF8000;
constexpr int32_t kFastThreshold = 40;

}  // namespace

AdviseResult Engine::AdviseFile(const std::string& input) {
  const Running running(*this);
  input_name_ = input;
  const Buffers buffers(*this, text::kNoMemory);
  const Files files(*this);
  const int32_t size = MeasureInput(input);
  in_file_ = platform::File::OpenRead(input);
  if (!in_file_.IsOpen()) Fail(text::KhInputNotFound(input), ErrorKind::Io);
  return Advise(in_file_, size);
}

AdviseResult Engine::AdviseFile(platform::File& input, const std::string& input_name) {
  const Running running(*this);
  input_name_ = input_name;
  const Buffers buffers(*this, text::kNoMemory);
  const int64_t size = input.Size();
  if (size < 0 || size > MaxStoredSize) Fail(text::CannotObtainSize(input_name), ErrorKind::Io);
  return Advise(input, static_cast<int32_t>(size));
}

AdviseResult Engine::Advise(platform::File& input, int32_t size) {
  AdviseResult result;
  if (size < kAdviseMinimum) return result;
  // Samples at a third and two thirds, on block boundaries. Where the file
  // has shrunk meanwhile the reads just bring less.
  const auto sample = [&](int64_t offset, int32_t& read) -> uint16_t {
    input.Seek(offset & kSampleMask);
    read = input.Read(read_buffer_.get(), BlockSize);
    if (read < 0) Fail(text::LzrwReadError(input_name_), ErrorKind::Io);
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

}  // namespace lzrw1
