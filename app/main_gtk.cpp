// Program start on Linux: the command line, then the application title, the
// run's claim on its log, the wizard window as the main window, and the
// message loop; the program ends when the window is closed, or in
// self-removal after "Finish". With a silent switch the removal runs without
// GTK and without a display (app/unattended). The
// program file is named Uninstall.run, so that the log's name, formed from the
// program's name up to its first "." followed by "log", is Uninstall.log as on
// Windows.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/gtk/display_text.h"
#include "app/gtk/run_claim.h"
#include "app/gtk/window.h"
#include "app/run_key.h"
#include "app/texts.h"
#include "app/unattended.h"
#include "core/session.h"
#include "core/state.h"
#include "core/uninstall_log.h"
#include "platform/system.h"

namespace {

// While the wizard runs, a second start on the same log brings it to the
// front: the claim's socket is watched from the message loop, the nested
// loops of the removal run and the boxes included.
class PresentOnRequest {
 public:
  PresentOnRequest(app::gtk::RunClaim& claim, app::gtk::Window& window)
      : claim_(claim), window_(window) {
    if (claim.requests() >= 0) source_ = g_unix_fd_add(claim.requests(), G_IO_IN, onRequest, this);
  }
  PresentOnRequest(const PresentOnRequest&) = delete;
  PresentOnRequest& operator=(const PresentOnRequest&) = delete;
  ~PresentOnRequest() {
    if (source_ != 0) g_source_remove(source_);
  }

 private:
  static gboolean onRequest(gint, GIOCondition, gpointer self) {
    auto* watch = static_cast<PresentOnRequest*>(self);
    if (watch->claim_.takeRequests()) watch->window_.present();
    return G_SOURCE_CONTINUE;
  }

  app::gtk::RunClaim& claim_;
  app::gtk::Window& window_;
  guint source_ = 0;
};

// The claim of a run without a window: it answers no request to come to
// the front, so a wizard started meanwhile finds no window to show and says
// that another removal is in progress.
class QuietClaim final : public core::RunClaim {
 public:
  explicit QuietClaim(const std::string& logPath)
      : claim_(app::runKey(logPath, platform::PathStyle::Posix), app::gtk::claimFolder(),
               app::gtk::RunClaim::Requests::Refused) {
    // No claim could be made at all: no reason to refuse, but the caller is
    // told, and no box waits for a person.
    if (!claim_.problem().empty() && claim_.held()) {
      std::fprintf(stderr, "Uninstall: %s\n", claim_.problem().c_str());
    }
  }
  bool held() const override { return claim_.held(); }

 private:
  app::gtk::RunClaim claim_;
};

int unattended(const app::Invocation& invocation) {
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  return app::runUnattended(
      *system, invocation,
      [](const std::string& logPath) { return std::make_unique<QuietClaim>(logPath); },
      [](const std::string& text) { std::fprintf(stderr, "Uninstall: %s\n", text.c_str()); });
}

void tellClaimProblem(const std::string& problem) {
  g_printerr("Uninstall: %s\n", problem.c_str());
  const app::gtk::OwnedWidget box(gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL,
                                                         GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s",
                                                         app::gtk::displayText(problem).c_str()));
  gtk_window_set_title(GTK_WINDOW(box.get()), std::string(app::texts::kApplicationTitle).c_str());
  gtk_dialog_run(GTK_DIALOG(box.get()));
}

}  // namespace

int main(int argc, char** argv) {
  const app::Invocation invocation = app::parseArguments(
      std::vector<std::string>(argv + 1, argv + argc), platform::PathStyle::Posix);
  switch (invocation.mode) {
    case app::Invocation::Mode::Help:
      std::fputs(app::usageText(platform::PathStyle::Posix).c_str(), stdout);
      return app::kExitRemoved;
    case app::Invocation::Mode::Wrong:
      std::fprintf(stderr, "Uninstall: %s\n%s", invocation.problem.c_str(),
                   app::usageText(platform::PathStyle::Posix).c_str());
      return app::kExitWrongCommandLine;
    case app::Invocation::Mode::Unattended:
      try {
        return unattended(invocation);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "Uninstall: %s\n", error.what());
        return app::kExitSomethingStayed;
      }
    case app::Invocation::Mode::Wizard:
      break;
  }
  // GTK takes no options from the command line: the wizard has none.
  if (!gtk_init_check(nullptr, nullptr)) {
    g_printerr("Uninstall: cannot open the display\n");
    return 1;
  }
  g_set_application_name(std::string(app::texts::kApplicationTitle).c_str());

  const std::unique_ptr<platform::System> system = platform::makeSystem();
  // Two runs on one log would race on the same files and the same scenery
  // library: a second start hands over to the first and changes nothing.
  // The state is built once, here, and handed to the window.
  core::UninstallState state = core::uninstallStateFor(system->programPath(), system->pathStyle());
  app::gtk::RunClaim claim(app::runKey(core::logPath(state), system->pathStyle()));
  // A start never ends without a word: the running wizard comes to the
  // front, or a box says that another removal is in progress (a run
  // without a window has none to show). A run without a claim goes on once
  // the user has read why.
  if (!claim.held()) {
    if (!claim.problem().empty()) tellClaimProblem(std::string(app::texts::kAnotherRemoval));
    return app::kExitAnotherRun;
  }
  if (!claim.problem().empty()) tellClaimProblem(claim.problem());

  app::gtk::Window window(*system, state);
  const PresentOnRequest presenting(claim, window);
  return window.run();
}
