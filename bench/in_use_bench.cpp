// The look for files in use before a removal against the removal itself, on
// the same generated installation of N files: half of them in 50 folders of
// a "Path" entry, half named one by one in the "File" list. The look must
// take no more than twice the run's time. Both builds: the Linux layer scans
// /proc natively, the Windows build opens every file without sharing.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "core/in_use.h"
#include "core/removal.h"
#include "core/uninstall_log.h"

namespace {

class QuietReporter final : public core::Reporter {
 public:
  void showStatus(const std::string&) override {}
  void setProgress(int) override {}
};

constexpr int kFolders = 50;

// Lays the installation out in the scratch folder and returns the state of
// an uninstaller beside its log.
core::UninstallState layOut(platform::System& system, const bench::TempFolder& scratch, int files) {
  const char sep = system.separator();
  const std::string addon = scratch / "Addon";
  const std::string loose = scratch / "Loose";
  std::string log =
      "[General]\r\nName=Generated Product\r\n[Path]\r\n1=" + addon + "\r\n[File]\r\n";
  for (int i = 0; i < files / 2; ++i) {
    bench::writeFile(addon + sep + "folder" + std::to_string(i % kFolders) + sep + "area" +
                         std::to_string(i) + ".bgl",
                     "scenery data");
    const std::string file = loose + sep + "file" + std::to_string(i) + ".dll";
    bench::writeFile(file, "library");
    log += std::to_string(i) + "=" + file + "\r\n";
  }
  const std::string program = scratch / "Uninstaller" + std::string(1, sep) + "Uninstall.exe";
  const core::UninstallState state = core::uninstallStateFor(program, system.pathStyle());
  bench::writeFile(core::logPath(state), log);
  return state;
}

void InUseCheck(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const bench::TempFolder scratch;
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  const core::UninstallState uninstall = layOut(*system, scratch, files);
  if (core::filesTheRunChanges(*system, uninstall).size() != static_cast<std::size_t>(files)) {
    state.SkipWithError("the look does not gather every file");
    return;
  }
  for (auto _ : state) {
    const platform::InUseLook inUse = core::filesInUse(*system, uninstall);
    if (!inUse.files.empty()) state.SkipWithError("a file of the scratch folder is in use");
    if (inUse.incomplete) state.SkipWithError("the look was left behind at its bound");
    benchmark::DoNotOptimize(inUse);
  }
  state.SetComplexityN(files);
}
BENCHMARK(InUseCheck)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void RemovalRun(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const bench::TempFolder scratch;
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  QuietReporter reporter;
  for (auto _ : state) {
    state.PauseTiming();
    const core::UninstallState uninstall = layOut(*system, scratch, files);
    state.ResumeTiming();
    const core::RunRecord record = core::RemovalRun(*system, uninstall, reporter, nullptr);
    if (!record.notRemoved().empty()) state.SkipWithError("the run left something");
  }
  state.SetComplexityN(files);
}
BENCHMARK(RemovalRun)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
