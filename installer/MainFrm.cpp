#include "installer/MainFrm.h"

#include <array>
#include <exception>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/crypto/sha256.h"
#include "platform/files/file.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/inifiles.h"
#include "platform/windows/data_trust.h"
#include "platform/windows/windirs.h"

extern const std::string_view kMainFormResource;

namespace mainfrm {

TMainForm* MainForm = nullptr;

namespace {

// The value both driver keys get: the name of the file of step 2, lower case.
constexpr const char* DriverName = "vqddrv00.dll";

// A directory the system could not tell must not turn into "" and send the
// files to the root of the drive.
std::string QueryDirectory(const std::optional<std::string>& directory, const char* what) {
  if (!directory)
    throw vcl::Exception(std::string("Setup : the ") + what + " could not be found !");
  return *directory;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The digest SHA256SUMS gives the file, lower case, as sha256sum -c reads
// the lines: 64 hex digits, a space, a space or "*", the name. Lines for
// other files are left alone; lines that disagree give a digest no file has.
std::optional<std::string> ListedDigest(std::string_view sums, std::string_view name) {
  std::optional<std::string> listed;
  while (!sums.empty()) {
    const size_t end = sums.find('\n');
    std::string_view line = sums.substr(0, end);
    sums = end == std::string_view::npos ? std::string_view() : sums.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 67 || line[64] != ' ' || (line[65] != ' ' && line[65] != '*') ||
        !SameName(line.substr(66), name)) {
      continue;
    }
    std::string digest;
    for (const char c : line.substr(0, 64)) {
      const char lower = AsciiLower(c);
      if (!((lower >= '0' && lower <= '9') || (lower >= 'a' && lower <= 'f'))) break;
      digest += lower;
    }
    if (digest.size() != 64 || (listed && *listed != digest)) return "disagreeing lines";
    listed = digest;
  }
  return listed;
}

// What SHA256SUMS says of the data set: nothing (the set carries none), the
// first file that does not match or cannot be read, or the digest of each
// file, whose open handle is kept so that the bytes installed are the bytes
// checked (on Windows the handle also refuses writers, deletion and
// renaming). A SHA256SUMS that cannot be read names itself.
struct CheckedSet {
  bool has_sums = false;
  std::optional<std::string> damaged;
  std::array<platform::File, 5> files;
  std::array<std::string, 5> digests;
};

std::string DigestOf(platform::File& file) {
  platform::Sha256 digest;
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    const int32_t count = file.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
    if (count < 0) return "";
    if (count == 0) break;
    digest.Update(buffer.data(), static_cast<size_t>(count));
  }
  return digest.Finish();
}

CheckedSet CheckDataSet(const std::string& DataDir) {
  CheckedSet set;
  const std::string sums_path = DataDir + DataSetSumsName;
  if (!platform::FileExists(sums_path)) return set;
  set.has_sums = true;
  // Far larger than any list of checksums: not one.
  constexpr int32_t kMostSumsBytes = 1 << 20;
  std::string sums;
  if (!platform::ReadSmallFile(sums_path, kMostSumsBytes, sums)) {
    set.damaged = DataSetSumsName;
    return set;
  }
  for (size_t i = 0; i < std::size(InstallSteps); ++i) {
    const InstallStep& step = InstallSteps[i];
    const std::optional<std::string> listed = ListedDigest(sums, step.InputName);
    platform::File file = platform::File::OpenRead(DataDir + step.InputName);
    const std::string actual = file.IsOpen() ? DigestOf(file) : "";
    if (!listed || actual.empty() || actual != *listed || !file.Seek(0)) {
      set.damaged = step.InputName;
      return set;
    }
    set.files[i] = std::move(file);
    set.digests[i] = actual;
  }
  return set;
}

// Reads a held data file for the decoder and takes the digest of every byte
// it hands over.
class DigestingSource final : public lzrw1::Source {
 public:
  explicit DigestingSource(platform::File& file) : file_(file) {}
  int32_t Read(uint8_t* buffer, int32_t count) override {
    const int32_t got = file_.Read(buffer, count);
    if (got > 0) digest_.Update(buffer, static_cast<size_t>(got));
    return got;
  }
  // The digest of the whole file: what the decoder left behind the container
  // is read too. Empty when a read fails.
  std::string Finish() {
    uint8_t rest[4096];
    for (;;) {
      const int32_t got = Read(rest, static_cast<int32_t>(sizeof rest));
      if (got < 0) return "";
      if (got == 0) return digest_.Finish();
    }
  }

 private:
  platform::File& file_;
  platform::Sha256 digest_;
};

// Lets the window paint and take the mouse between blocks, as the component
// does.
class PumpMessages final : public lzrw1::Observer {
 public:
  void Pump() override { vcl::Application->ProcessMessages(); }
};

// Decompresses a checked data file from its held handle into output, which
// takes its name only when the bytes decoded have the digest that was
// checked. False, with output as it was, when they do not: the file changed
// after the check, whether or not what it became still decodes. Other
// failures raise the component's messages.
bool InstallChecked(platform::File& input, const std::string& digest, const std::string& input_name,
                    const std::string& output) {
  PumpMessages pump;
  lzrw1::Engine codec(&pump);
  const std::string cannot_open = "Lzrw1 : Outputfile " + output + " can not be opened !";
  platform::ReplacingFile out;
  if (input.SameFileAs(output) || !out.Open(output)) throw lzrw1::ELzrw1Exception(cannot_open);
  DigestingSource source(input);
  lzrw1::FileSink sink(out.Handle());
  try {
    codec.Decompress(source, sink, input_name, output);
  } catch (const std::exception&) {
    if (source.Finish() != digest) return false;
    throw;
  }
  if (source.Finish() != digest) return false;
  if (!out.Commit()) throw lzrw1::ELzrw1Exception(cannot_open);
  return true;
}

// A data set's place as a log names it.
std::string PlaceName(const std::string& dir) {
  if (!dir.empty()) return "\"" + dir + "\"";
  std::error_code error;
  const std::u8string here = std::filesystem::current_path(error).u8string();
  return "the current directory \"" + std::string(here.begin(), here.end()) + "\"";
}

// What an installed file holds, for the log: its size and SHA-256.
std::string Installed(const std::string& path) {
  platform::File file = platform::File::OpenRead(path);
  const int64_t size = file.IsOpen() ? file.Size() : -1;
  const std::string digest = size >= 0 ? DigestOf(file) : "";
  if (digest.empty()) return "Installed \"" + path + "\", which cannot be read back";
  return "Installed \"" + path + "\": " + std::to_string(size) + " bytes, SHA-256 " + digest;
}

}  // namespace

std::optional<std::string> LocateDataSet(const std::string& program_dir,
                                         const platform::DataTrust& trust,
                                         const InstallReport& report) {
  const bool elevated = trust.Elevated();
  std::vector<std::string> files;
  for (const InstallStep& step : InstallSteps) files.push_back(step.InputName);
  files.push_back(DataSetSumsName);
  const struct {
    std::string dir;
    bool own;  // beside the program, which is trusted as far as the program is
  } candidates[] = {{"", false}, {FixedDataDir, false}, {program_dir, true}};
  const auto tell = [&](const std::string& what, const std::string& dir) {
    if (report) report(what + " " + PlaceName(dir));
  };
  for (const auto& candidate : candidates) {
    if (!platform::FileExists(candidate.dir + "data.1")) {
      tell("Data set: no data.1 in", candidate.dir);
      continue;
    }
    // With administrator rights, a set that someone without them could have
    // put or changed there is passed over.
    if (candidate.own || !elevated) {
      tell("Data set taken from", candidate.dir);
      return candidate.dir;
    }
    if (trust.OnProtectedMedia(candidate.dir)) {
      tell("Data set taken from protected media:", candidate.dir);
      return candidate.dir;
    }
    if (trust.AdministratorsOnly(candidate.dir, files)) {
      tell("Data set taken, only administrators may change it:", candidate.dir);
      return candidate.dir;
    }
    tell("Data set passed over, users without administrator rights may change it:", candidate.dir);
  }
  return std::nullopt;
}

TMainForm::TMainForm(vcl::TComponent* owner) : vcl::TForm(owner) {
  static const bool registered = [] {
    vcl::RegisterClass<lzrw1::Tlzrw1>("Tlzrw1");
    return true;
  }();
  (void)registered;
  InitInheritedComponent(kMainFormResource, "TMainForm");
}

vcl::TMethod TMainForm::MethodAddress(const std::string& name) {
  vcl::TMethod m;
  if (name == "FormCreate") {
    m.Notify = [this](vcl::TComponent* sender) { FormCreate(sender); };
  } else if (name == "FormActivate") {
    m.Notify = [this](vcl::TComponent* sender) { FormActivate(sender); };
  } else if (name == "FormMouseMove") {
    m.MouseMove = [this](vcl::TComponent* sender, vcl::TShiftState shift, int32_t x, int32_t y) {
      FormMouseMove(sender, shift, x, y);
    };
  }
  return m;
}

bool TMainForm::SetField(const std::string& name, vcl::TComponent* component) {
  const auto bind = [&](auto*& field) {
    field = dynamic_cast<std::remove_reference_t<decltype(field)>>(component);
    if (field == nullptr) throw vcl::Exception("Field " + name + " has another type");
    return true;
  };
  if (name == "CMP") return bind(CMP);
  if (name == "Label1") return bind(Label1);
  if (name == "Label2") return bind(Label2);
  if (name == "MsgPanel") return bind(MsgPanel);
  return false;
}

void TMainForm::FormCreate(vcl::TComponent*) {
  Left = 0;
  Top = 0;
  Width = vcl::Screen->Width();
  Height = vcl::Screen->Height();
  MsgPanel->Left = (vcl::Screen->Width() - MsgPanel->Width) / 2;
  MsgPanel->Top = (vcl::Screen->Height() - MsgPanel->Height) / 2;
}

void TMainForm::FormActivate(vcl::TComponent*) {
  // The codec lets window messages run after every block; an activation
  // among them must not start a second installation inside this one.
  if (Installing) return;
  Installing = true;
  struct Ending {
    TMainForm& form;
    ~Ending() {
      form.Finished = true;
      form.Installing = false;
    }
  } ending{*this};
  Completed = false;

  const std::optional<std::string> found = LocateDataSet(
      platform::ExtractFilePath(platform::ProgramPath()), platform::SystemDataTrust(), OnReport);
  if (!found) {
    vcl::Application->MessageBox(DataSetMissingText, DataSetMissingCaption,
                                 vcl::MB_OK | vcl::MB_ICONERROR);
    return;
  }
  const std::string& DataDir = *found;
  // The container carries no checksum: a damaged payload can still decode.
  CheckedSet checked = CheckDataSet(DataDir);
  const auto show_damaged = [](const std::string& name) {
    vcl::Application->MessageBox(DataFileDamagedText + name, DataSetMissingCaption,
                                 vcl::MB_OK | vcl::MB_ICONERROR);
  };
  if (checked.damaged) {
    show_damaged(*checked.damaged);
    return;
  }
  if (OnReport) {
    OnReport(checked.has_sums ? "Data set: every file matches SHA256SUMS"
                              : "Data set: no SHA256SUMS, the files are not checked");
  }

  const std::string SystemDir =
      QueryDirectory(platform::SystemDirectory(), "Windows system directory") + "\\";
  for (size_t i = 0; i < std::size(InstallSteps); ++i) {
    const InstallStep& step = InstallSteps[i];
    CMP->InputFile = DataDir + step.InputName;
    CMP->OutputFile = SystemDir + step.OutputName;
    MsgPanel->SetCaption(step.PanelText);
    if (!checked.has_sums) {
      CMP->Decompress();
    } else if (!InstallChecked(checked.files[i], checked.digests[i], CMP->InputFile,
                               CMP->OutputFile)) {
      show_damaged(step.InputName);
      return;
    }
    checked.files[i].Close();
    if (OnReport) OnReport(Installed(CMP->OutputFile));
  }

  {
    const std::string path =
        QueryDirectory(platform::WindowsDirectory(), "Windows directory") + "\\System.ini";
    vcl::TIniFile ini(path);
    for (const char* key : {"midi1", "wave1"}) {
      ini.WriteString("drivers", key, DriverName);
      if (OnReport)
        OnReport("Wrote [drivers] " + std::string(key) + "=" + DriverName + " in \"" + path + "\"");
    }
  }

  Completed = true;
  Finished = true;
  Tag = 1;
  MsgPanel->SetVisible(false);
}

void TMainForm::FormMouseMove(vcl::TComponent*, vcl::TShiftState, int32_t, int32_t) {
  if (Finished) vcl::Application->Terminate();
}

}  // namespace mainfrm
