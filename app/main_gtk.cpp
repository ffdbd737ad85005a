// Program start on Linux: the application title, the wizard window as the
// main window, and the message loop; the program ends when the window is
// closed, or in self-removal after "Finish". The program file is named
// Uninstall.run, so that the log's name, formed from the program's name up to
// its first "." followed by "log", is Uninstall.log as on Windows.
#include <gtk/gtk.h>

#include <memory>

#include "app/gtk/window.h"
#include "app/texts.h"
#include "core/state.h"
#include "platform/system.h"

int main() {
  // GTK takes no options from the command line either: the uninstaller reads
  // none.
  if (!gtk_init_check(nullptr, nullptr)) {
    g_printerr("Uninstall: cannot open the display\n");
    return 1;
  }
  g_set_application_name(std::string(app::texts::kApplicationTitle).c_str());

  const std::unique_ptr<platform::System> system = platform::makeSystem();
  core::UninstallState state;
  app::gtk::Window window(*system, state);
  window.run();
  return 0;
}
