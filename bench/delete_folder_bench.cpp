// DeleteFolder against rm -rf, each on a fresh copy of the same tree of
// 20,000 files in 2,000 folders, in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "bench/bench_support.h"
#include "bench/rm_rf.h"
#include "core/functions.h"

namespace {

constexpr int kFolders = 2000;
constexpr int kFilesPerFolder = 10;

// 2,000 folders, nested three deep under ten top folders, ten files each.
void makeTree(const std::string& root) {
  for (int f = 0; f < kFolders; ++f) {
    const std::string folder = root + "/top" + std::to_string(f % 10) + "/mid" +
                               std::to_string((f / 10) % 20) + "/leaf" + std::to_string(f);
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kFilesPerFolder; ++i) {
      bench::writeFile(folder + "/file" + std::to_string(i) + ".bgl", "scenery data");
    }
  }
}

void DeleteFolder(benchmark::State& state) {
  const bench::TempFolder scratch;
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string root = scratch / "tree";
    makeTree(root);
    ::sync();
    state.ResumeTiming();
    if (!core::DeleteFolder(*system, root)) state.SkipWithError("the tree was not deleted");
  }
}
BENCHMARK(DeleteFolder)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

void RmRf(benchmark::State& state) {
  const bench::TempFolder scratch;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string root = scratch / "tree";
    makeTree(root);
    ::sync();
    state.ResumeTiming();
    if (!bench::rmRf(root)) state.SkipWithError("rm -rf failed");
  }
}
BENCHMARK(RmRf)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

}  // namespace
