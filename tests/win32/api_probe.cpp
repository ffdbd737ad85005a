// A probe of the Win32 layer in a GUI-subsystem program linked as the shipped
// program is: it shows what the program's import table holds, short of the
// window. Lying beside an uninstall log it performs the removal run and
// removes itself; without a log it says so in a message box. The PE
// inspection reads its headers, and a test runs it under Wine.
#include "platform/win32/windows_api.h"

#include "core/functions.h"
#include "core/removal.h"
#include "core/uninstall_log.h"

namespace {

class SilentReporter final : public core::Reporter {
 public:
  void showStatus(const std::string&) override {}
  void setProgress(int) override {}
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  core::UninstallState state = core::uninstallStateFor(system->programPath(), system->pathStyle());
  if (!core::logPresent(*system, state)) {
    ::MessageBoxA(nullptr, "ERROR: Missing uninstall log file!!", "Uninstaller probe", MB_OK);
    return 1;
  }
  state.ProductName = core::readProductName(*system, core::logPath(state));
  SilentReporter reporter;
  core::RemovalRun(*system, state, reporter, nullptr);
  core::RemoveSelf(*system);
  return 2;  // RemoveSelf ends the process when it succeeds
}
