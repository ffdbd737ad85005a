// Program start on Windows: the common controls, the wizard window as the
// main window, and the message loop. The program ends when the window is
// closed, or in self-removal after "Finish". The program file is named
// Uninstall.exe, so its log, named after it, is Uninstall.log.
#include "app/win32/window.h"

#include <commctrl.h>

#include <memory>
#include <string>

#include "app/texts.h"
#include "core/state.h"
#include "platform/system.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // The uninstaller reads no command line: the show command too is its own.
  try {
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                       ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&classes);

    const std::unique_ptr<platform::System> system = platform::makeSystem();
    core::UninstallState state;
    app::win32::Window window(instance, *system, state);
    window.show();
    return window.runMessageLoop();
  } catch (const std::exception& error) {
    ::MessageBoxA(nullptr, error.what(), std::string(app::texts::kApplicationTitle).c_str(),
                  MB_OK | MB_ICONERROR);
    return 1;
  }
}
