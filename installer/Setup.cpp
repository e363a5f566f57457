// Program Setup: the full-screen installer of the T-KM50 driver set.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "installer/MAINICON.xpm"
#include "installer/MainFrm.h"
#include "installer/setup_log.h"
#include "installer/switches.h"
#include "platform/files/signals.h"
#include "platform/rtl/arguments.h"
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
  return mainfrm::MainForm != nullptr && mainfrm::MainForm->Completed ? setup::kCompleted
                                                                      : setup::kNotCompleted;
}

// A box's text on one line of the log.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// A box of Setup's own before any window exists. Where none can be shown (no
// display), its text has gone to standard output or error already.
void ShowBox(const std::string& text, uint32_t icon) {
  try {
    vcl::Application->SetWidgetSet(widgets::CreateWidgetSet());
    vcl::Application->Initialize();
    vcl::Application->MessageBox(text, setup::HelpCaption, vcl::MB_OK | icon);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Setup: %s\n", e.what());
  }
}

// The help, on standard output too where there is one to read; in a box
// unless boxes are suppressed. An unknown switch names itself first.
int ShowHelp(const setup::Switches& switches) {
  std::string text = setup::HelpText;
  if (switches.unknown) text = "Unknown switch: " + *switches.unknown + "\n\n" + text;
#ifndef _WIN32
  std::fputs(text.c_str(), switches.unknown ? stderr : stdout);
#endif
  if (!switches.suppress_boxes) ShowBox(text, switches.unknown ? vcl::MB_ICONERROR : 0);
  return switches.unknown ? setup::kUnknownSwitch : setup::kCompleted;
}

int Run(const std::vector<std::string>& args) {
  const setup::Switches switches = setup::ParseSwitches(
      std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
  if (switches.help || switches.unknown) return ShowHelp(switches);

  std::optional<setup::SetupLog> log;
  if (switches.log) {
    log.emplace();
    if (!log->Open(*switches.log)) {
      const std::string text = "The log cannot be made: " +
                               (switches.log->empty() ? "no temporary folder" : *switches.log);
      std::fprintf(stderr, "Setup: %s\n", text.c_str());
      if (!switches.suppress_boxes) ShowBox(text, vcl::MB_ICONERROR);
      return setup::kNotCompleted;
    }
  }
  const auto report = [&](const std::string& line) {
    if (log) log->Line(line);
  };
  std::string command = "Setup started:";
  for (const std::string& arg : args) command += " " + arg;
  report(command);

  if (log || switches.suppress_boxes) {
    vcl::Application->SetMessageBoxHook(
        [&](const std::string& text, const std::string& caption, uint32_t flags) {
          report("Message box \"" + caption + "\": " + OneLine(text));
          if (switches.suppress_boxes) {
            std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
            return vcl::IDOK;
          }
          return vcl::Application->WidgetSet()->MessageBox(text, caption, flags);
        });
  }
  // Without a window and without boxes nothing is drawn: no window system is
  // needed at all.
  if (switches.presence != setup::Presence::NoWindow || !switches.suppress_boxes) {
    vcl::Application->SetWidgetSet(widgets::CreateWidgetSet());
  }
  vcl::Application->Icon = MAINICON;
  vcl::Application->Initialize();
  vcl::Application->CreateForm(mainfrm::MainForm);
  mainfrm::TMainForm& form = *mainfrm::MainForm;
  if (log) form.OnReport = report;
#ifdef _WIN32
  widgets::SetSessionEndStatus(ExitStatus);
#endif
  switch (switches.presence) {
    case setup::Presence::Window:
      vcl::Application->Run();
      break;
    case setup::Presence::Silent: {
      // Once the installation and whatever box it ended with are over. An
      // activation that arrives during the installation finds it running and
      // ends nothing.
      vcl::TNotifyEvent install = std::move(form.OnActivate);
      form.OnActivate = [install](vcl::TComponent* sender) {
        vcl::Application->Dispatch([&] { install(sender); });
        if (mainfrm::MainForm->Finished) vcl::Application->Terminate();
      };
      vcl::Application->Run();
      break;
    }
    case setup::Presence::NoWindow:
      form.Activate();
      break;
  }
  const int status = static_cast<int>(ExitStatus());
  report(std::string(status == setup::kCompleted ? "Installation complete"
                                                 : "Installation not complete") +
         ", exit status " + std::to_string(status));
  if (log && log->Failed())
    std::fprintf(stderr, "Setup: the log %s is incomplete\n", log->Path().c_str());
  vcl::Application->Shutdown();
  mainfrm::MainForm = nullptr;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  platform::RemoveTemporariesOnSignals();
  try {
    platform::SetWindowsPaths(true);
    return Run(platform::Utf8Arguments(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Setup: %s\n", e.what());
    return setup::kNotCompleted;
  }
}
