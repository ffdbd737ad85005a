// Test driver: runs the removal for the uninstaller folder given as its one
// argument, as the wizard would. With $UNINSTALLER_KILL_AT_EVENT=N it kills
// itself (SIGKILL; on Windows TerminateProcess) when the run reports its N-th
// status or progress, so that tests can stop a run at a chosen point. With
// $UNINSTALLER_MARK_AT_EVENT=N it creates the file $UNINSTALLER_MARK_FILE at
// that report instead, so that a test can time a kill from there. Not part
// of the product.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#ifdef _WIN32
#include "platform/win32/windows_api.h"
#endif

#include "core/removal.h"
#include "core/uninstall_log.h"

namespace {

long numberFromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atol(text) : 0;
}

[[noreturn]] void killSelf() {
#ifdef _WIN32
  ::TerminateProcess(::GetCurrentProcess(), 9);
#else
  std::raise(SIGKILL);
#endif
  std::abort();
}

class KillingReporter final : public core::Reporter {
 public:
  void showStatus(const std::string&) override { count(); }
  void setProgress(int) override { count(); }

 private:
  void count() {
    ++events_;
    if (events_ == killAt_) killSelf();
    if (events_ == markAt_ && markFile_ != nullptr) {
      if (std::FILE* mark = std::fopen(markFile_, "wb")) std::fclose(mark);
    }
  }
  long killAt_ = numberFromEnvironment("UNINSTALLER_KILL_AT_EVENT");
  long markAt_ = numberFromEnvironment("UNINSTALLER_MARK_AT_EVENT");
  const char* markFile_ = std::getenv("UNINSTALLER_MARK_FILE");
  long events_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: removal_driver <uninstaller folder>\n";
    return 2;
  }
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  std::string folder = argv[1];
  if (folder.empty() || folder.back() != system->separator()) folder += system->separator();
  core::UninstallState state =
      core::uninstallStateFor(folder + "Uninstall.exe", system->pathStyle());
  if (core::logPresent(*system, state)) {
    state.ProductName = core::readProductName(*system, core::logPath(state));
  }
  KillingReporter reporter;
  // What stayed, and why, for whoever wonders why a folder is still there.
  const core::RunRecord record = core::RemovalRun(*system, state, reporter, nullptr);
  std::cout << core::describe(record, "\n");
  return 0;
}
