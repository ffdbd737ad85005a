// Test driver: runs the removal for the uninstaller folder given as its one
// argument, as the wizard would. With $UNINSTALLER_KILL_AT_EVENT=N it kills
// itself with SIGKILL when the run reports its N-th status or progress, so
// that tests can stop a run at a chosen point. Not part of the product.
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "core/removal.h"
#include "core/uninstall_log.h"

namespace {

class KillingReporter final : public core::Reporter {
 public:
  explicit KillingReporter(long killAt) : killAt_(killAt) {}
  void showStatus(const std::string&) override { count(); }
  void setProgress(int) override { count(); }

 private:
  void count() {
    if (++events_ == killAt_) std::raise(SIGKILL);
  }
  long killAt_;
  long events_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: removal_driver <uninstaller folder>\n";
    return 2;
  }
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  const std::string folder = argv[1];
  const core::LogLocation location = core::locateLog(folder + "Uninstall.exe", system->pathStyle());
  core::UninstallState state;
  state.ProgramFolder = location.programFolder;
  state.LogFileName = location.logFileName;
  if (core::logPresent(*system, state)) {
    state.ProductName = core::readProductName(*system, core::logPath(state));
  }
  const char* killAt = std::getenv("UNINSTALLER_KILL_AT_EVENT");
  KillingReporter reporter(killAt != nullptr ? std::atol(killAt) : 0);
  core::RemovalRun(*system, state, reporter, nullptr);
  return 0;
}
