// Unit MainFrm: the installer's full-screen main window and the installation
// it runs when the window is activated.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "installer/install_steps.h"
#include "installer/tlzrw1.h"
#include "platform/vcl/vcl_forms.h"
#include "platform/windows/data_trust.h"

namespace mainfrm {

using InstallReport = std::function<void(const std::string& line)>;

class TMainForm final : public vcl::TForm {
 public:
  // Builds the window from its form resource and runs FormCreate.
  explicit TMainForm(vcl::TComponent* owner);

  // Published fields, stored by the form resource.
  lzrw1::Tlzrw1* CMP = nullptr;
  vcl::TLabel* Label1 = nullptr;
  vcl::TLabel* Label2 = nullptr;
  vcl::TPanel* MsgPanel = nullptr;

  // Makes the window cover the screen and centres the message panel.
  void FormCreate(vcl::TComponent* sender);
  // The installation: finds the data set, checks it against its SHA256SUMS
  // when it has one, decompresses its five files into the system directory
  // and registers the driver in System.ini. Failures
  // propagate to the application's default handling; whatever way it ends,
  // Finished is set. An activation arriving while it runs (from the messages
  // the codec lets through) is ignored.
  void FormActivate(vcl::TComponent* sender);
  // Ends the program once the installation has ended.
  void FormMouseMove(vcl::TComponent* sender, vcl::TShiftState shift, int32_t x, int32_t y);

  // False until the installation has ended, by whatever path. Public so the
  // installation can be checked from outside.
  bool Finished = false;
  // True when the last installation ran to its end: five files installed and
  // the driver registered. The program's exit status tells it.
  bool Completed = false;
  // Takes one line for each thing the installation does (where the data set
  // is taken from and the places passed over, each file installed, each key
  // written), for an administrator's log. Nothing is reported when unset.
  InstallReport OnReport;

  vcl::TMethod MethodAddress(const std::string& name) override;
  bool SetField(const std::string& name, vcl::TComponent* component) override;

 private:
  bool Installing = false;
};

extern TMainForm* MainForm;

// The texts the installation shows, exactly as the user sees them.
inline constexpr const char* DataSetMissingCaption = "설치 오류";
inline constexpr const char* DataSetMissingText =
    "설치에 필요한 데이터 파일을 찾을 수 없습니다.  데이터 파일은 설치 프로그램과 같은 "
    "위치나 디렉토리 '\\Pallix\\Tkm50'에 있어야 합니다.";

// A data file that does not match its digest (DataSetSumsName) is named after
// this text.
inline constexpr const char* DataFileDamagedText = "데이터 파일이 손상되었습니다: ";

// The folder on the current drive where a data set may also lie.
inline constexpr const char* FixedDataDir = "\\Pallix\\Tkm50\\";

// Where the data set is taken from: the first of the current directory (""),
// FixedDataDir and program_dir (ending with its delimiter) that holds
// "data.1". While the program runs with administrator rights, a place other
// than the program's own folder counts only when it lies on protected media or
// nobody without those rights can change it; the others are passed over.
// Nothing when no place is left. Each place passed over, and the one taken,
// is reported with the reason.
std::optional<std::string> LocateDataSet(const std::string& program_dir,
                                         const platform::DataTrust& trust,
                                         const InstallReport& report = {});

}  // namespace mainfrm
