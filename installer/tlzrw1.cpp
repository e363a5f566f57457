#include "installer/tlzrw1.h"

#include <string>

#include "codec/container.h"

namespace lzrw1 {

namespace {

// Every text the component shows or raises itself; the library raises the
// rest and owns the advisor's (lzrw1::text).
namespace panel_text {
constexpr char kDesignCaption[] = "LZRW1/KH File Compressor/Decompressor";
constexpr char kDecompressed[] = " SUCCESFULLY DECOMPRESSED (";
constexpr char kCompressed[] = " SUCCESFULLY COMPRESSED (";
constexpr char kPercentEnd[] = "%)";
constexpr char kLzrwPrefix[] = "(LZRW1/KH) READ : ";
constexpr char kLzrwSeparator[] = "  WRITTEN : ";
constexpr char kLzhPrefix[] = "(LZH) READ : ";
constexpr char kLzhSeparator[] = " WRITTEN : ";
}  // namespace panel_text

// Output per hundred of input, 0 where there was no input.
std::string Percent(int64_t part, int64_t whole) {
  return std::to_string(whole == 0 ? 0 : part * 100 / whole);
}

}  // namespace

// Claims the process's one engine for one operation; a second one started
// from a message handled meanwhile would corrupt its buffers and handles.
struct Tlzrw1::Operation {
  explicit Operation(Tlzrw1& owner) {
    if (Running) throw ELzrw1Exception(text::kAlreadyRunning, ErrorKind::Misuse);
    Running = true;
    Engine().SetObserver(&owner.display_);
  }
  ~Operation() {
    Engine().SetObserver(nullptr);
    Running = false;
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;
};

lzrw1::Engine& Tlzrw1::Engine() {
  // The component keeps to the one GUI thread: one block coder.
  static lzrw1::Engine engine;
  return engine;
}

void Tlzrw1::Display::Pump() { vcl::Application->ProcessMessages(); }

void Tlzrw1::Display::Progress(bool fast, int64_t read, int64_t written) {
  if (!owner_.Visible()) return;
  owner_.SetCaption(
      (fast ? panel_text::kLzrwPrefix : panel_text::kLzhPrefix) + std::to_string(read) +
      (fast ? panel_text::kLzrwSeparator : panel_text::kLzhSeparator) + std::to_string(written));
  owner_.Update();
}

Tlzrw1::Tlzrw1(vcl::TComponent* owner) : vcl::TCustomPanel(owner) {
  CompressMode = TCompressMode::Good;
}

void Tlzrw1::Loaded() {
  vcl::TCustomPanel::Loaded();
  SetCaption(Designing() ? panel_text::kDesignCaption : "");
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

void Tlzrw1::ShowOutcome(const char* verb) {
  if (!Visible()) return;
  SetCaption(InputFile + verb + Percent(Engine().BytesWritten(), Engine().BytesRead()) +
             panel_text::kPercentEnd);
  Update();
}

int32_t Tlzrw1::Decompress() {
  const Operation operation(*this);
  Engine().SetOutputIfExists(OutputIfExists);
  const int32_t written = Engine().DecompressFile(InputFile, OutputFile);
  ShowOutcome(panel_text::kDecompressed);
  return written;
}

int32_t Tlzrw1::Compress() {
  const Operation operation(*this);
  // The method first; Advise takes and releases its own buffers.
  const TCompressMode mode = CompressMode == TCompressMode::Auto ? AdviseTrial() : CompressMode;
  Engine().SetOutputIfExists(OutputIfExists);
  const int32_t written = Engine().CompressFile(InputFile, OutputFile, mode);
  ShowOutcome(panel_text::kCompressed);
  return written;
}

TCompressMode Tlzrw1::Advise() {
  const Operation operation(*this);
  return AdviseTrial();
}

TCompressMode Tlzrw1::AdviseTrial() {
  // Shown whether or not the component is visible, and kept on failure.
  SetCaption(text::Guessing(InputFile));
  const AdviseResult result = Engine().AdviseFile(InputFile);
  if (!result.Sampled) {
    CompressMode = TCompressMode::Good;
    return TCompressMode::Good;
  }
  SetCaption(text::Guess(result.Mode, result.Percent));
  return result.Mode;
}

}  // namespace lzrw1
