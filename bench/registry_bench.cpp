// Deleting a registry key with 4,000 subkeys, each holding a value, through
// the removal run against "rm -rf" of the same folders, each on a fresh copy
// in the same run. POSIX only: there the registry is a folder tree.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "bench/bench_support.h"
#include "bench/rm_rf.h"
#include "core/removal.h"
#include "core/uninstall_log.h"

namespace {

constexpr int kSubkeys = 4000;

class NoReporter final : public core::Reporter {
 public:
  void showStatus(const std::string&) override {}
  void setProgress(int) override {}
};

// The product's key below HKEY_LOCAL_MACHINE, laid out as folders.
std::string makeKey(const std::string& registry) {
  const std::string key = registry + "/SOFTWARE/Bench Vendor/Product";
  for (int i = 0; i < kSubkeys; ++i) {
    const std::string subkey = key + "/Airport " + std::to_string(i);
    std::filesystem::create_directories(subkey);
    bench::writeFile(subkey + "/Runways", "2");
  }
  return key;
}

void DeleteRegistryKey(benchmark::State& state) {
  const bench::TempFolder scratch;
  const std::string registry = scratch / "HKEY_LOCAL_MACHINE";
  ::setenv("UNINSTALLER_REGISTRY_ROOT", registry.c_str(), 1);
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  const core::UninstallState uninstall =
      core::uninstallStateFor(scratch / "Uninstall.run", platform::PathStyle::Posix);
  NoReporter reporter;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string key = makeKey(registry);
    bench::writeFile(scratch / "Uninstall.log",
                     "[Registry]\r\n1=SOFTWARE\\Bench Vendor\\Product\r\n");
    ::sync();
    state.ResumeTiming();
    core::RemovalRun(*system, uninstall, reporter, nullptr);
    state.PauseTiming();
    if (std::filesystem::exists(key)) state.SkipWithError("the key was not deleted");
    state.ResumeTiming();
  }
}
BENCHMARK(DeleteRegistryKey)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

void RmRf(benchmark::State& state) {
  const bench::TempFolder scratch;
  const std::string registry = scratch / "HKEY_LOCAL_MACHINE";
  for (auto _ : state) {
    state.PauseTiming();
    const std::string key = makeKey(registry);
    ::sync();
    state.ResumeTiming();
    if (!bench::rmRf(key)) state.SkipWithError("rm -rf failed");
  }
}
BENCHMARK(RmRf)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

}  // namespace
