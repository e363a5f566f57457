// The C++ API of lzrw1.hpp: lzrw1::Codec, the engine behind a pointer, and
// the memory calls, letting out only the library's own exception type.
#include <algorithm>
#include <lzrw1.hpp>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "codec/container.h"
#include "codec/engine.h"
#include "lzh/lzh_format.h"

namespace lzrw1 {

namespace {

// Runs body and raises what the engine raises as ELzrw1Exception, with the
// kinds the C API's codes give: the LZH unit raises only when its tables
// cannot be had.
template <class Body>
auto Translated(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const lzh::ElzhException& e) {
    throw ELzrw1Exception(e.Message(), ErrorKind::NoMemory);
  } catch (const std::bad_alloc&) {
    throw ELzrw1Exception(text::kNoMemory, ErrorKind::NoMemory);
  }
}

}  // namespace

Codec::Codec(Observer* observer)
    : engine_(Translated([&] { return std::make_unique<Engine>(observer); })) {}

Codec::~Codec() = default;

void Codec::SetObserver(Observer* observer) { engine_->SetObserver(observer); }

void Codec::SetThreads(unsigned threads) { engine_->SetThreads(threads); }

unsigned Codec::Threads() const { return engine_->Threads(); }

void Codec::SetOutputIfExists(IfExists if_exists) {
  engine_->SetOutputIfExists(if_exists == IfExists::Replace ? platform::IfExists::Replace
                                                            : platform::IfExists::Fail);
}

void Codec::SetCommitGate(std::function<bool()> gate) { engine_->SetCommitGate(std::move(gate)); }

int64_t Codec::ReadAhead() const { return engine_->ReadAhead(); }

int32_t Codec::DecompressFile(const std::string& input, const std::string& output) {
  return Translated([&] { return engine_->DecompressFile(input, output); });
}

int32_t Codec::CompressFile(const std::string& input, const std::string& output,
                            TCompressMode mode) {
  return Translated([&] { return engine_->CompressFile(input, output, mode); });
}

AdviseResult Codec::AdviseFile(const std::string& input) {
  return Translated([&] { return engine_->AdviseFile(input); });
}

int64_t Codec::Decompress(Source& in, Sink& out, const std::string& input_name,
                          const std::string& output_name) {
  return Translated([&] { return engine_->Decompress(in, out, input_name, output_name); });
}

int64_t Codec::Compress(Source& in, Sink& out, int32_t size, TCompressMode mode,
                        const std::string& input_name, const std::string& output_name) {
  return Translated(
      [&] { return engine_->Compress(in, out, size, mode, input_name, output_name); });
}

int64_t Codec::BytesRead() const { return engine_->BytesRead(); }

int64_t Codec::BytesWritten() const { return engine_->BytesWritten(); }

std::vector<uint8_t> CompressMemory(const uint8_t* data, std::size_t size, TCompressMode mode,
                                    unsigned threads) {
  if (size > static_cast<std::size_t>(MaxStoredSize))
    Fail(text::TooLarge(size), ErrorKind::TooLarge);
  return Translated([&] {
    std::vector<uint8_t> out;
    // The header, a length per chunk and a flag per block at the most.
    out.reserve(size + size / (BlockSize / 4) + 16);
    MemorySource source(data, size);
    VectorSink sink(out);
    Engine engine;
    engine.SetThreads(threads);
    engine.Compress(source, sink, static_cast<int32_t>(size), mode);
    return out;
  });
}

std::vector<uint8_t> DecompressMemory(const uint8_t* data, std::size_t size, unsigned threads) {
  return Translated([&] {
    std::vector<uint8_t> out;
    // Room for the stored size, as far as the input could hold it: a damaged
    // header must not make a small input ask for gigabytes.
    if (size >= 8) {
      const auto stored = static_cast<int32_t>(GetLe32(data + 4));
      if (stored > 0) out.reserve(std::min<std::size_t>(stored, size * 64));
    }
    MemorySource source(data, size);
    VectorSink sink(out);
    Engine engine;
    engine.SetThreads(threads);
    engine.Decompress(source, sink);
    return out;
  });
}

}  // namespace lzrw1
