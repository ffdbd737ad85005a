// Runs the removal on a demonstration installation in a temporary folder and
// prints every status text and progress position as it comes, then what is
// left. The registry, the hook's and the run file's records all stay inside
// the temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "core/removal.h"
#include "core/uninstall_log.h"
#include "demo/installation.h"

namespace {

// Receives each status text and progress position from the removal run and prints it at once, one
// line per call, so the output keeps the order in which they arrived.
class ConsoleReporter final : public core::Reporter {
 public:
  void showStatus(const std::string& text) override { std::cout << "  status:   " << text << "\n"; }
  void setProgress(int position) override { std::cout << "  progress: " << position << "\n"; }
};

// Collects every entry below root as a path relative to root, with folders marked by a trailing
// slash; the iterator throws if root is missing.
void listTree(const std::filesystem::path& root) {
  std::vector<std::string> lines;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string line = std::filesystem::relative(entry.path(), root).string();
    if (entry.is_directory()) line += "/";
    lines.push_back(line);
  }
  // Directory iteration order is unspecified, so sorting keeps the listing the same from run to
  // run.
  std::sort(lines.begin(), lines.end());
  for (const std::string& line : lines) std::cout << "  " << line << "\n";
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main() {
  // mkdtemp replaces the trailing six X characters in place, so the path must be a writable buffer
  // that ends in them.
  std::string base = (std::filesystem::temp_directory_path() / "uninstaller-demo-XXXXXX").string();
  if (::mkdtemp(base.data()) == nullptr) {
    std::cerr << "cannot create a temporary folder\n";
    return 1;
  }
  const std::filesystem::path root(base);
  const std::filesystem::path binaries =
      std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::filesystem::path hookRecord = root / "hook-record.txt";
  const std::filesystem::path runRecord = root / "run-record.txt";
  ::setenv("UNINSTALLER_REGISTRY_ROOT", (root / "registry" / "HKEY_LOCAL_MACHINE").c_str(), 1);
  ::setenv("UNINSTALLER_HOOK_RECORD", hookRecord.c_str(), 1);
  ::setenv("UNINSTALLER_RUN_RECORD", runRecord.c_str(), 1);

  // The variables above are set first because the demo's registry helpers resolve key folders from
  // UNINSTALLER_REGISTRY_ROOT when layOut creates the keys.
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  demo::Options options;
  // Both paths are non-empty, so the log gets its hook sections and its Run section.
  options.hookLibrary = (binaries / "demo_hook.so").string();
  options.runFile = (binaries / "demo_runfile").string();
  // layOut throws std::runtime_error when a file cannot be written; nothing here catches it.
  const demo::Installation installation =
      demo::layOut(*system, (root / "installation").string(), options);

  std::cout << "Demo installation of \"" << options.productName << "\" in " << root << ":\n";
  listTree(root);

  // The state comes from where the uninstaller would lie; that file is never created, but its
  // folder holds Uninstall.log.
  core::UninstallState state =
      core::uninstallStateFor(installation.programPath, system->pathStyle());
  if (!core::logPresent(*system, state)) {
    std::cerr << "no uninstall log at " << core::logPath(state) << "\n";
    return 1;
  }
  // The product name used from here on is the one read from the log.
  state.ProductName = core::readProductName(*system, core::logPath(state));

  std::cout << "\nRemoving " << state.ProductName << ":\n";
  ConsoleReporter reporter;
  const core::RunRecord record = core::RemovalRun(*system, state, reporter, nullptr);
  std::cout << "\nCould not be removed (item, why): "
            << (record.notRemoved().empty() ? "nothing\n" : "\n" + core::describe(record, "\n"));

  // The run file starts detached; give it a moment to leave its record.
  for (int i = 0; i < 50 && !std::filesystem::exists(runRecord); ++i) {
    // At most 50 waits of 100 ms, about five seconds; if the record never appears, slurp below
    // prints an empty text.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  std::cout << "\nLeft after the removal:\n";
  listTree(root);
  // Each hook call left one line: routine|a|b|c.
  std::cout << "\nThe hook recorded:\n  " << slurp(hookRecord);
  std::cout << "The run file was started with:\n  " << slurp(runRecord);
  // After the run this shows what is left of the library once the product's areas are gone.
  std::cout << "\nThe scenery library now reads:\n" << slurp(installation.sceneryLibrary) << "\n";
  std::cout << "Everything stays in " << root << " for a look.\n";
  return 0;
}
