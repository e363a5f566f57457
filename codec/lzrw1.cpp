#include "codec/lzrw1.h"

#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>

#include "lzh/lzh_decode.h"
#include "lzh/lzh_encode.h"
#include "lzrw1kh/lzrw1kh.h"

namespace lzrw1 {

namespace {

// Every text the component shows or raises.
namespace text {
constexpr char kDesignCaption[] = "LZRW1/KH File Compressor/Decompressor";
constexpr char kGuessing[] = "Guessing best compression for : ";
constexpr char kGuessFast[] = "My guess : Fast (";
constexpr char kGuessGood[] = "My guess : Good (";
constexpr char kDecompressed[] = " SUCCESFULLY DECOMPRESSED (";
constexpr char kCompressed[] = " SUCCESFULLY COMPRESSED (";
constexpr char kPercentEnd[] = "%)";
constexpr char kLzrwPrefix[] = "(LZRW1/KH) READ : ";
constexpr char kLzrwSeparator[] = "  WRITTEN : ";
constexpr char kLzhPrefix[] = "(LZH) READ : ";
constexpr char kLzhSeparator[] = " WRITTEN : ";

constexpr char kNoMemoryDecompress[] = "Lzrw1 : no memory for I/O Buffers !!";
constexpr char kNoMemory[] = "Lzrw1 : Cannot get memory for I/O Buffers";
constexpr char kLzrwSizes[] = "Lzrw1/KH : Sizes do not match !! Corruption";
constexpr char kLzhSizes[] = "Lzrw1/LZH : Sizes do not match !! Corruption";
constexpr char kAlreadyRunning[] = "Lzrw1 : Another operation is already running !";

std::string InputNotFound(const std::string& name) {
  return "Lzrw1 : Inputfile " + name + " not found !";
}
std::string KhInputNotFound(const std::string& name) {
  return "LZRWKH1 : Inputfile " + name + " not found !";
}
std::string OutputNotOpened(const std::string& name) {
  return "Lzrw1 : Outputfile " + name + " can not be opened !";
}
std::string ErrorReading(const std::string& name) {
  return "Lzrw1 : ERROR READING FROM " + name + " !";
}
std::string ErrorWriting(const std::string& name) {
  return "Lzrw1 : ERROR WRITING TO " + name + " !";
}
std::string NotCompressed(const std::string& name) {
  return "Lzrw1 : " + name + " : NOT A COMPRESSED FILE !";
}
std::string LzrwReadError(const std::string& name) {
  return "Lzrw1/KH : READ ERROR ON " + name + " !";
}
std::string LzhReadError(const std::string& name) {
  return "Lzrw1/LZH : READ ERROR ON " + name + " !";
}
std::string CannotObtainSize(const std::string& name) {
  return "Lzrw1 : Cannot obtain size of " + name;
}
}  // namespace text

[[noreturn]] void Fail(std::string message) { throw ELzrw1Exception(std::move(message)); }

// Files below three blocks are not worth a trial.
constexpr int32_t kAdviseMinimum = 3 * BlockSize;
// Brings a sample offset down to a multiple of the block size.
constexpr int64_t kSampleMask = 0x7FFF8000;
constexpr int32_t kFastThreshold = 40;

uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

// Output per hundred of input, 0 where there was no input.
std::string Percent(int64_t part, int64_t whole) {
  return std::to_string(whole == 0 ? 0 : part * 100 / whole);
}

// The size of the input as the container stores it; the format holds no more
// than 2^31 - 1 bytes.
int32_t MeasureInput(const std::string& name) {
  const int64_t size = platform::FileSize(name);
  if (size < 0 || size > std::numeric_limits<int32_t>::max()) Fail(text::CannotObtainSize(name));
  return static_cast<int32_t>(size);
}

void ProcessMessages() { vcl::Application->ProcessMessages(); }

}  // namespace

// Claims the shared state for one operation; a second one started from a
// message handled meanwhile would corrupt the buffers and handles.
struct Tlzrw1::Operation {
  Operation() {
    if (Running) Fail(text::kAlreadyRunning);
    Running = true;
  }
  ~Operation() { Running = false; }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;
};

// ReadBuffer and WriteBuffer for the life of one operation. Zeroed, since the
// block encoder reads a little beyond its input.
struct Tlzrw1::Buffers {
  explicit Buffers(const char* message) {
    ReadBuffer = new (std::nothrow) uint8_t[BufferSize]();
    WriteBuffer = new (std::nothrow) uint8_t[BufferSize]();
    if (ReadBuffer == nullptr || WriteBuffer == nullptr) {
      Release();
      Fail(message);
    }
  }
  ~Buffers() { Release(); }
  Buffers(const Buffers&) = delete;
  Buffers& operator=(const Buffers&) = delete;
  static void Release() {
    delete[] WriteBuffer;
    delete[] ReadBuffer;
    WriteBuffer = ReadBuffer = nullptr;
  }
};

namespace {

// Closes the input and drops an output not yet committed, on every way out.
struct HandleScope {
  std::function<void()> close;
  ~HandleScope() { close(); }
};

// The callbacks handed to the lzh unit: plain calls into the component, so
// the one-byte path inlines.
struct LzhReaderCall {
  Tlzrw1* self;
  void operator()(uint8_t* buffer, uint16_t count, uint16_t& actual) const {
    self->LzhReader(buffer, count, actual);
  }
};

struct LzhWriterCall {
  Tlzrw1* self;
  void operator()(uint8_t* buffer, uint16_t count, uint16_t& actual) const {
    self->LzhWriter(buffer, count, actual);
  }
};

// The decoder fetches at most one byte beyond the last it uses, so a whole
// stream reports its end once at most. A second request after the end means
// the stream was cut short: the decoder would go on from zero bits and could
// reach the stored size with wrong content.
struct LzhDecodeReaderCall {
  Tlzrw1* self;
  int ends = 0;
  void operator()(uint8_t* buffer, uint16_t count, uint16_t& actual) {
    self->LzhReader(buffer, count, actual);
    if (actual == 0) [[unlikely]] {
      if (++ends > 1) Fail(text::kLzhSizes);
    }
  }
};

}  // namespace

Tlzrw1::Tlzrw1(vcl::TComponent* owner) : vcl::TCustomPanel(owner) {
  CompressMode = TCompressMode::Good;
}

void Tlzrw1::Loaded() {
  vcl::TCustomPanel::Loaded();
  SetCaption(Designing() ? text::kDesignCaption : "");
}

void Tlzrw1::CheckRead(int32_t Count, int32_t Expected) {
  if (Count != Expected) Fail(text::ErrorReading(InputFile));
  ProcessMessages();
}

void Tlzrw1::CheckWrite(int32_t Count, int32_t Expected) {
  if (Count != Expected) Fail(text::ErrorWriting(OutputFile));
  ProcessMessages();
}

void Tlzrw1::ShowProgress(const char* Prefix, const char* Separator) {
  if (!Visible()) return;
  SetCaption(Prefix + std::to_string(BytesRead) + Separator + std::to_string(BytesWritten));
  Update();
}

bool Tlzrw1::SetProperty(const std::string& name, const vcl::TPropertyValue& value,
                         vcl::TComponent& root) {
  if (name == "InputFile") {
    InputFile = vcl::ReadString(name, value);
  } else if (name == "OutputFile") {
    OutputFile = vcl::ReadString(name, value);
  } else if (name == "CompressMode") {
    const std::string& mode = vcl::ReadIdent(name, value);
    if (mode == "Good") {
      CompressMode = TCompressMode::Good;
    } else if (mode == "Fast") {
      CompressMode = TCompressMode::Fast;
    } else if (mode == "Auto") {
      CompressMode = TCompressMode::Auto;
    } else {
      throw vcl::Exception("Invalid property value: " + name);
    }
  } else if (name == "Caption") {
    return false;
  } else {
    return vcl::TCustomPanel::SetProperty(name, value, root);
  }
  return true;
}

int32_t Tlzrw1::Decompress() {
  const Operation operation;
  // 1. Buffers, released on every way out.
  const Buffers buffers(text::kNoMemoryDecompress);
  // 2. Handles, closed on every way out; an output not committed is dropped.
  const HandleScope handles{[] {
    OutHandle.Discard();
    InHandle.Close();
  }};
  // 3. Open the input.
  InHandle = platform::File::OpenRead(InputFile);
  if (!InHandle.IsOpen()) Fail(text::InputNotFound(InputFile));
  // 4. The output goes to a temporary file beside it, so the name keeps its
  // old file until everything has been written.
  if (InHandle.SameFileAs(OutputFile) || !OutHandle.Open(OutputFile, OutputIfExists)) {
    Fail(text::OutputNotOpened(OutputFile));
  }
  // 5. Everything that can fail from here on leaves OutputFile as it was.
  CheckRead(InHandle.Read(ReadBuffer, 4), 4);
  const uint32_t magic = GetLe32(ReadBuffer);
  if (magic != LzrwMagic && magic != LzhMagic) Fail(text::NotCompressed(InputFile));
  BytesRead = 4;
  BytesWritten = 0;
  if (magic == LzrwMagic) {
    DecompressLzrw();
  } else {
    DecompressLzh();
  }
  if (!OutHandle.Commit()) Fail(text::OutputNotOpened(OutputFile));
  if (Visible()) {
    SetCaption(InputFile + text::kDecompressed + Percent(BytesWritten, BytesRead) +
               text::kPercentEnd);
    Update();
  }
  return static_cast<int32_t>(BytesWritten);
}

void Tlzrw1::DecompressLzrw() {
  // 1. The stored size.
  CheckRead(InHandle.Read(ReadBuffer, 4), 4);
  const auto stored = static_cast<int32_t>(GetLe32(ReadBuffer));
  BytesRead += 4;
  // 2. Chunks, until one decodes to less than a block.
  uint16_t decoded;
  do {
    CheckRead(InHandle.Read(ReadBuffer, 2), 2);
    const auto length = static_cast<uint16_t>(ReadBuffer[0] | ReadBuffer[1] << 8);
    // No block is empty or longer than a stored block; a damaged length must
    // not be read into the buffer.
    if (length == 0 || length > BlockSize + 1) Fail(text::kLzrwSizes);
    const int32_t count = InHandle.Read(ReadBuffer, length);
    CheckRead(count, length);
    BytesRead += count + 2;
    decoded = lzrw1kh::DecompressBlock(ReadBuffer, WriteBuffer, length);
    // Output beyond the stored size can never match it: stop before a
    // damaged file fills the disk.
    if (decoded == lzrw1kh::BLOCK_MALFORMED || BytesWritten + decoded > stored) {
      Fail(text::kLzrwSizes);
    }
    const int32_t written = OutHandle.Handle().Write(WriteBuffer, decoded);
    CheckWrite(written, decoded);
    BytesWritten += written;
    ShowProgress(text::kLzrwPrefix, text::kLzrwSeparator);
  } while (decoded == BlockSize);
  // 3.
  if (BytesWritten != stored) Fail(text::kLzrwSizes);
}

void Tlzrw1::DecompressLzh() {
  // 1.
  LzhDecodeReaderCall reader{this};
  LzhWriterCall writer{this};
  // 2. The stored size.
  CheckRead(InHandle.Read(ReadBuffer, 4), 4);
  const auto stored = static_cast<int32_t>(GetLe32(ReadBuffer));
  BytesRead += 4;
  // 3. Empty adapters: the first request reads the file.
  LzhReadPos = 1;
  LzhReadFill = 0;
  LzhWritePos = 1;
  // 4.
  lzh::LzhDecode(stored, reader, writer);
  // 5. Write out what the writer holds.
  uint16_t actual = 0;
  LzhWriter(WriteBuffer, 0, actual);
  // 6.
  if (BytesWritten != stored) Fail(text::kLzhSizes);
}

int32_t Tlzrw1::Compress() {
  const Operation operation;
  // 1. The method; Advise takes and releases its own buffers first.
  const TCompressMode mode = CompressMode == TCompressMode::Auto ? AdviseTrial() : CompressMode;
  const bool lzrw = mode == TCompressMode::Fast;
  // 2.
  const Buffers buffers(text::kNoMemory);
  // 3.
  const uint32_t magic = lzrw ? LzrwMagic : LzhMagic;
  // 4.
  const HandleScope handles{[] {
    OutHandle.Discard();
    InHandle.Close();
  }};
  // 5. The size that goes into the header.
  SourceSize = MeasureInput(InputFile);
  // 6.
  InHandle = platform::File::OpenRead(InputFile);
  if (!InHandle.IsOpen()) Fail(text::KhInputNotFound(InputFile));
  // 7. As for Decompress: a temporary file until all is written.
  if (InHandle.SameFileAs(OutputFile) || !OutHandle.Open(OutputFile, OutputIfExists)) {
    Fail(text::OutputNotOpened(OutputFile));
  }
  // 8. Header, then payload.
  PutLe32(WriteBuffer, magic);
  CheckWrite(OutHandle.Handle().Write(WriteBuffer, 4), 4);
  BytesWritten = 4;
  BytesRead = 0;
  PutLe32(WriteBuffer, static_cast<uint32_t>(SourceSize));
  CheckWrite(OutHandle.Handle().Write(WriteBuffer, 4), 4);
  BytesWritten += 4;
  if (lzrw) {
    CompressLzrw();
  } else {
    CompressLzh();
  }
  // The result must be able to tell the size of what it wrote.
  if (BytesWritten > std::numeric_limits<int32_t>::max()) Fail(text::ErrorWriting(OutputFile));
  if (!OutHandle.Commit()) Fail(text::OutputNotOpened(OutputFile));
  // 9.
  InHandle.Close();
  // 10.
  if (Visible()) {
    SetCaption(InputFile + text::kCompressed + Percent(BytesWritten, BytesRead) +
               text::kPercentEnd);
    Update();
  }
  // 11.
  return static_cast<int32_t>(BytesWritten);
}

void Tlzrw1::CompressLzrw() {
  BytesRead = 0;
  int32_t count;
  do {
    count = InHandle.Read(ReadBuffer, BlockSize);
    if (count < 0) Fail(text::LzrwReadError(InputFile));
    ProcessMessages();
    BytesRead += count;
    const uint16_t length =
        lzrw1kh::CompressBlock(ReadBuffer, WriteBuffer, static_cast<uint16_t>(count));
    const uint8_t length_bytes[2] = {static_cast<uint8_t>(length),
                                     static_cast<uint8_t>(length >> 8)};
    int32_t written = OutHandle.Handle().Write(length_bytes, 2);
    CheckWrite(written, 2);
    BytesWritten += written;
    written = OutHandle.Handle().Write(WriteBuffer, length);
    CheckWrite(written, length);
    BytesWritten += written;
    ShowProgress(text::kLzrwPrefix, text::kLzrwSeparator);
  } while (count == BlockSize);
}

void Tlzrw1::CompressLzh() {
  // 1.
  LzhReadFill = 0;
  LzhReadPos = 1;
  LzhWritePos = 1;
  // 2.
  LzhReaderCall reader{this};
  LzhWriterCall writer{this};
  int32_t count = 0;
  lzh::LzhEncode(count, reader, writer);
  // 3.
  uint16_t actual = 0;
  LzhWriter(WriteBuffer, 0, actual);
}

void Tlzrw1::LzhReadSlow(uint8_t* buffer, uint16_t count, uint16_t& actual) {
  const bool inside = LzhReadPos <= LzhReadFill;
  if (!inside || LzhReadPos + count > LzhReadFill + 1) {
    // Keep the bytes not yet delivered in front of the new ones; with
    // everything delivered that is a plain refill from the start.
    const int32_t remainder = inside ? LzhReadFill - LzhReadPos + 1 : 0;
    if (remainder > 0) std::memmove(ReadBuffer, ReadBuffer + LzhReadPos - 1, remainder);
    const int32_t got = InHandle.Read(ReadBuffer + remainder, BlockSize - remainder);
    if (got < 0) Fail(text::LzhReadError(InputFile));
    ProcessMessages();
    BytesRead += got;
    ShowProgress(text::kLzhPrefix, text::kLzhSeparator);
    if (remainder + got == 0) {
      // The end: LzhReadPos stays, so the next request tries the file again.
      LzhReadFill = 0;
      actual = 0;
      return;
    }
    LzhReadFill = remainder + got;
    LzhReadPos = 1;
  }
  // Deliver what there is, up to count; LzhReadPos never passes the fill by
  // more than one, so it cannot wrap.
  const int32_t available = LzhReadFill - LzhReadPos + 1;
  const auto delivered = static_cast<uint16_t>(count < available ? count : available);
  std::memcpy(buffer, ReadBuffer + LzhReadPos - 1, delivered);
  LzhReadPos = static_cast<uint16_t>(LzhReadPos + delivered);
  actual = delivered;
}

void Tlzrw1::LzhWriteSlow(uint8_t* buffer, uint16_t count, uint16_t& actual) {
  if (count == 0 || LzhWritePos > BlockSize || LzhWritePos + count > BlockSize + 1) {
    const int32_t pending = LzhWritePos - 1;
    const int32_t written = OutHandle.Handle().Write(WriteBuffer, pending);
    CheckWrite(written, pending);
    BytesWritten += written;
    // The final write leaves the position behind the bytes written.
    if (count != 0) LzhWritePos = 1;
    ShowProgress(text::kLzhPrefix, text::kLzhSeparator);
    if (count == 0) return;
  }
  std::memcpy(WriteBuffer + LzhWritePos - 1, buffer, count);
  LzhWritePos = static_cast<uint16_t>(LzhWritePos + count);
  actual = count;
}

TCompressMode Tlzrw1::Advise() {
  const Operation operation;
  return AdviseTrial();
}

TCompressMode Tlzrw1::AdviseTrial() {
  // 1. Shown whether or not the component is visible.
  SetCaption(text::kGuessing + InputFile);
  TCompressMode result = TCompressMode::Good;
  // 2.
  const Buffers buffers(text::kNoMemory);
  // 3.
  const HandleScope input{[] { InHandle.Close(); }};
  // 4.
  SourceSize = MeasureInput(InputFile);
  // 5.
  InHandle = platform::File::OpenRead(InputFile);
  if (!InHandle.IsOpen()) Fail(text::KhInputNotFound(InputFile));
  // 6.
  if (SourceSize < kAdviseMinimum) {
    CompressMode = TCompressMode::Good;
    return TCompressMode::Good;
  }
  // 7, 8. Samples at a third and two thirds, on block boundaries. Where the
  // file has shrunk meanwhile the reads just bring less.
  const auto sample = [this](int64_t offset, int32_t& read) -> uint16_t {
    InHandle.Seek(offset & kSampleMask);
    read = InHandle.Read(ReadBuffer, BlockSize);
    if (read < 0) Fail(text::LzrwReadError(InputFile));
    ProcessMessages();
    return lzrw1kh::CompressBlock(ReadBuffer, WriteBuffer, static_cast<uint16_t>(read));
  };
  int32_t R1 = 0;
  int32_t R2 = 0;
  const uint16_t K1 = sample(SourceSize / 3, R1);
  const uint16_t K2 = sample(2 * static_cast<int64_t>(SourceSize) / 3, R2);
  // 9.
  const int32_t R = R1 + R2;
  const int32_t K = K1 + K2;
  const bool fast = K < R * kFastThreshold / 100;
  result = fast ? TCompressMode::Fast : TCompressMode::Good;
  SetCaption((fast ? text::kGuessFast : text::kGuessGood) + Percent(K, R) + text::kPercentEnd);
  // 10.
  return result;
}

ContainerInfo ReadContainerInfo(const std::string& InputFile) {
  platform::File file = platform::File::OpenRead(InputFile);
  if (!file.IsOpen()) Fail(text::InputNotFound(InputFile));
  uint8_t header[8];
  const int32_t count = file.Read(header, 8);
  if (count < 4) Fail(text::ErrorReading(InputFile));
  ContainerInfo info;
  info.Magic = GetLe32(header);
  if (info.Magic != LzrwMagic && info.Magic != LzhMagic) Fail(text::NotCompressed(InputFile));
  if (count != 8) Fail(text::ErrorReading(InputFile));
  info.StoredSize = static_cast<int32_t>(GetLe32(header + 4));
  info.FileSize = file.Size();
  return info;
}

}  // namespace lzrw1
