#include "installer/MainFrm.h"

#include <optional>
#include <string_view>

#include "platform/crypto/file_digest.h"
#include "platform/files/file.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/inifiles.h"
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

// The name of the first data file that SHA256SUMS does not list, that does
// not match its line or that cannot be read; nothing when all five match or
// the set carries no SHA256SUMS. A SHA256SUMS that cannot be read names
// itself.
std::optional<std::string> DamagedDataFile(const std::string& DataDir) {
  const std::string sums_path = DataDir + DataSetSumsName;
  if (!platform::FileExists(sums_path)) return std::nullopt;
  // Far larger than any list of checksums: not one.
  constexpr int32_t kMostSumsBytes = 1 << 20;
  std::string sums;
  if (!platform::ReadSmallFile(sums_path, kMostSumsBytes, sums)) return DataSetSumsName;
  for (const InstallStep& step : InstallSteps) {
    const std::optional<std::string> listed = ListedDigest(sums, step.InputName);
    if (!listed) return step.InputName;
    const std::string actual = platform::Sha256OfFile(DataDir + step.InputName);
    if (actual.empty() || actual != *listed) return step.InputName;
  }
  return std::nullopt;
}

}  // namespace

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

  std::string DataDir;
  const std::string program_dir = platform::ExtractFilePath(platform::ProgramPath());
  if (platform::FileExists("data.1")) {
    DataDir = "";
  } else if (platform::FileExists(std::string(FixedDataDir) + "data.1")) {
    DataDir = FixedDataDir;
  } else if (platform::FileExists(program_dir + "data.1")) {
    DataDir = program_dir;
  } else {
    vcl::Application->MessageBox(DataSetMissingText, DataSetMissingCaption,
                                 vcl::MB_OK | vcl::MB_ICONERROR);
    return;
  }
  // The container carries no checksum: a damaged payload can still decode.
  if (const std::optional<std::string> damaged = DamagedDataFile(DataDir)) {
    vcl::Application->MessageBox(DataFileDamagedText + *damaged, DataSetMissingCaption,
                                 vcl::MB_OK | vcl::MB_ICONERROR);
    return;
  }

  const std::string SystemDir =
      QueryDirectory(platform::SystemDirectory(), "Windows system directory") + "\\";
  for (const InstallStep& step : InstallSteps) {
    CMP->InputFile = DataDir + step.InputName;
    CMP->OutputFile = SystemDir + step.OutputName;
    MsgPanel->SetCaption(step.PanelText);
    CMP->Decompress();
  }

  {
    vcl::TIniFile ini(QueryDirectory(platform::WindowsDirectory(), "Windows directory") +
                      "\\System.ini");
    ini.WriteString("drivers", "midi1", DriverName);
    ini.WriteString("drivers", "wave1", DriverName);
  }

  Finished = true;
  Tag = 1;
  MsgPanel->SetVisible(false);
}

void TMainForm::FormMouseMove(vcl::TComponent*, vcl::TShiftState, int32_t, int32_t) {
  if (Finished) vcl::Application->Terminate();
}

}  // namespace mainfrm
