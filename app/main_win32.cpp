// Program start on Windows: the common controls (for the wizard), the run's claim on its log,
// the wizard window as the main window, and the message loop. The program ends when the window is
// closed, or in self-removal after "Finish". The program file is named
// Uninstall.exe, so its log, named after it, is Uninstall.log.
#include "app/win32/window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/texts.h"
#include "app/unattended.h"
#include "app/win32/run_claim.h"
#include "core/session.h"
#include "core/state.h"
#include "core/uninstall_log.h"
#include "platform/system.h"
#include "platform/win32/system_win32.h"

namespace {

class MutexClaim final : public core::RunClaim {
 public:
  explicit MutexClaim(const std::string& logPath) : claim_(app::win32::runKeyOfLog(logPath)) {}
  bool held() const override { return claim_.held(); }

 private:
  app::win32::RunClaim claim_;
};

// The removal without a window: nothing may wait for a person, so nothing is
// shown, whatever happens; the exit status and the log tell the caller.
int unattended(const app::Invocation& invocation) {
  try {
    const std::unique_ptr<platform::System> system = platform::makeSystem();
    return app::runUnattended(
        *system, invocation,
        [](const std::string& logPath) { return std::make_unique<MutexClaim>(logPath); },
        [](const std::string&) {});
  } catch (const std::exception&) {
    return app::kExitSomethingStayed;
  }
}

}  // namespace

// The arguments, split as the C runtime splits them but read through the wide
// API: a run log's path outside the code page is given by its short name;
// where it has none, the command line is wrong, and `problem` says why.
std::vector<std::string> argumentsInCodePage(std::string& problem) {
  std::vector<std::string> arguments;
  int count = 0;
  struct Freed {
    void operator()(LPWSTR* list) const { ::LocalFree(list); }
  };
  const std::unique_ptr<LPWSTR, Freed> wide(::CommandLineToArgvW(::GetCommandLineW(), &count));
  if (!wide) {
    problem = "the command line cannot be read";
    return arguments;
  }
  for (int index = 1; index < count; ++index) {
    const std::wstring argument = wide.get()[index];
    if (std::optional<std::string> exact = platform::win32::exactlyInCodePage(argument)) {
      arguments.push_back(*exact);
      continue;
    }
    const bool logSwitch = argument.size() > 5 && (argument[0] == L'/' || argument[0] == L'-') &&
                           ::_wcsnicmp(argument.c_str() + 1, L"LOG=", 4) == 0;
    const std::optional<std::string> path =
        logSwitch ? platform::win32::codePagePath(argument.substr(5)) : std::nullopt;
    if (!path) {
      problem = "the name has characters this program cannot use: " +
                platform::win32::narrowToCodePage(std::u16string_view(
                    reinterpret_cast<const char16_t*>(argument.data()), argument.size()));
      return {};
    }
    arguments.push_back(platform::win32::narrowToCodePage(std::u16string_view(
                            reinterpret_cast<const char16_t*>(argument.data()), 5)) +
                        *path);
  }
  return arguments;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  std::string problem;
  const std::vector<std::string> arguments = argumentsInCodePage(problem);
  app::Invocation invocation;
  if (problem.empty()) {
    invocation = app::parseArguments(arguments, platform::PathStyle::Windows);
  } else {
    invocation.mode = app::Invocation::Mode::Wrong;
    invocation.problem = problem;
  }
  // A program in a folder the 8-bit API cannot name finds no log of its own
  // there: it says so (a run without a window by its status alone), and
  // changes nothing.
  bool usable = false;
  const std::string program = platform::win32::programPathInCodePage(usable);
  if (!usable && invocation.mode != app::Invocation::Mode::Wrong) {
    if (invocation.mode != app::Invocation::Mode::Unattended) {
      ::MessageBoxA(nullptr, app::texts::unusableFolder(program).c_str(),
                    std::string(app::texts::kApplicationTitle).c_str(), MB_OK | MB_ICONERROR);
    }
    return app::kExitLogUnreadable;
  }
  switch (invocation.mode) {
    case app::Invocation::Mode::Help:
      ::MessageBoxA(nullptr, app::usageText(platform::PathStyle::Windows).c_str(),
                    std::string(app::texts::kApplicationTitle).c_str(), MB_OK | MB_ICONINFORMATION);
      return app::kExitRemoved;
    case app::Invocation::Mode::Wrong:
      return app::kExitWrongCommandLine;
    case app::Invocation::Mode::Unattended:
      return unattended(invocation);
    case app::Invocation::Mode::Wizard:
      break;
  }
  try {
    // The common controls (the progress bar) are loaded for the wizard
    // alone: a run without a window shows none, and loading their library
    // costs a start under Wine about 65 ms. It stays loaded while the
    // window lives, as the classes it registers go with it.
    const platform::win32::ScopedLibrary controls =
        platform::win32::loadSystemLibrary("comctl32.dll");
    if (controls) {
      using Init = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
      const auto init = reinterpret_cast<Init>(
          reinterpret_cast<void (*)()>(::GetProcAddress(controls.get(), "InitCommonControlsEx")));
      const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                         ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
      if (init != nullptr) init(&classes);
    }

    const std::unique_ptr<platform::System> system = platform::makeSystem();
    // Two runs on one log would race on the same files and the same scenery
    // library: a second start hands over to the first and changes nothing.
    // The state is built once, here, and handed to the window.
    core::UninstallState state =
        core::uninstallStateFor(system->programPath(), system->pathStyle());
    const std::string key = app::win32::runKeyOfLog(core::logPath(state));
    const app::win32::RunClaim claim(key);
    if (!claim.problem().empty()) {
      ::MessageBoxA(nullptr, claim.problem().c_str(),
                    std::string(app::texts::kApplicationTitle).c_str(), MB_OK | MB_ICONWARNING);
    }
    // A start never ends without a word: the running wizard comes to the
    // front, or a box says that another removal is in progress (a run
    // without a window has none to show).
    if (!claim.held()) {
      if (!app::win32::presentRun(key, app::win32::kWindowClassName, 5000)) {
        ::MessageBoxA(nullptr, std::string(app::texts::kAnotherRemoval).c_str(),
                      std::string(app::texts::kApplicationTitle).c_str(), MB_OK | MB_ICONWARNING);
      }
      return app::kExitAnotherRun;
    }

    app::win32::Window window(instance, *system, state);
    // Taken off again before the window is destroyed.
    const app::win32::RunMark mark(static_cast<HWND>(window.handle()), key);
    return window.run();
  } catch (const std::exception& error) {
    ::MessageBoxA(nullptr, error.what(), std::string(app::texts::kApplicationTitle).c_str(),
                  MB_OK | MB_ICONERROR);
    return 1;
  }
}
