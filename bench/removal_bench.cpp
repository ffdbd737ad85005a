// The log-reading pass and the scenery cleanup, through the platform's own
// profile service: the Linux layer natively, Windows' service in the Windows
// build.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "core/scenery.h"
#include "core/uninstall_log.h"

namespace {

// Writes a generated log of `entries` entries once, outside the timed loop. Each iteration then
// reads it into a fresh LogContents, so nothing carries over between reads. DoNotOptimize keeps
// the read from being optimised away.
void LogReadingPass(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const bench::TempFolder scratch;
  const std::string path = scratch / "Uninstall.log";
  bench::writeFile(path, bench::generatedLog(entries));
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  for (auto _ : state) {
    core::LogContents contents;
    core::readLog(*system, path, contents);
    benchmark::DoNotOptimize(contents);
  }
  state.SetComplexityN(entries);
  // kIsIterationInvariantRate multiplies `entries` by the iteration count and divides by the
  // elapsed time. For example, 10000 entries read in 5 ms per iteration shows as 2,000,000
  // entries/s.
  state.counters["entries/s"] = benchmark::Counter(static_cast<double>(entries),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(LogReadingPass)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The run edits Scenery.cfg in place. The generated library is therefore built once and written
// back, with timing paused, before every iteration. Without that step, every iteration after the
// first would find none of bench::kProductAreas left to remove.
void RemoveSceneryAreas(benchmark::State& state) {
  const int areas = static_cast<int>(state.range(0));
  const bench::TempFolder scratch;
  const std::string path = scratch / "Scenery.cfg";
  const std::string library = bench::generatedLibrary(areas);
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  for (auto _ : state) {
    state.PauseTiming();
    bench::writeFile(path, library);
    state.ResumeTiming();
    core::RemoveSceneryAreas(*system, path, bench::kProductAreas);
  }
  state.SetComplexityN(areas);
}
BENCHMARK(RemoveSceneryAreas)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
