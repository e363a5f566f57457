#include "installer/MainFrm.h"

#include <optional>
#include <string_view>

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
