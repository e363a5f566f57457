// Program Setup: the full-screen installer of the T-KM50 driver set.
#include <cstdio>
#include <exception>

#include "installer/MAINICON.xpm"
#include "installer/MainFrm.h"
#include "platform/files/signals.h"
#include "platform/windows/paths.h"
#ifdef _WIN32
#include "platform/gui/win32/win32_widgetset.h"
namespace widgets = vcl::win32;
#else
#include "platform/gui/fltk/fltk_widgetset.h"
namespace widgets = vcl::fltk;
#endif

namespace {
// 0 only after a complete installation, 1 after every other ending.
unsigned ExitStatus() {
  // MainForm is null until the form has been made and again after shutdown, so a call at either
  // time gives 1.
  return mainfrm::MainForm != nullptr && mainfrm::MainForm->Completed ? 0 : 1;
}
}  // namespace

int main() {
  // Comes before the window exists, since activating the window is what starts writing files.
  platform::RemoveTemporariesOnSignals();
  int status = 1;
  try {
    platform::SetWindowsPaths(true);
    vcl::Application->Icon = MAINICON;
    vcl::Application->SetWidgetSet(widgets::CreateWidgetSet());
    vcl::Application->Initialize();
    vcl::Application->CreateForm(mainfrm::MainForm);
#ifdef _WIN32
    // Hands over the function, not its result, so the status can be worked out when the session
    // ends.
    widgets::SetSessionEndStatus(ExitStatus);
#endif
    vcl::Application->Run();
    // Read before MainForm is cleared below; afterwards even a complete installation would give 1.
    status = static_cast<int>(ExitStatus());
    vcl::Application->Shutdown();
    mainfrm::MainForm = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Setup: %s\n", e.what());
    return 1;
  }
  return status;
}
