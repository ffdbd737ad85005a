// The log-reading pass and the scenery cleanup of removal_bench through the
// Win32 layer, that is Windows' own profile service, at sizes where it ends
// in reasonable time, and the generated inputs of removal_bench.
//
// Windows' service reads the file on every call. Wine's keeps a parsed copy
// of a file whose time stamp lies more than 2.1 seconds in the past and reads
// any newer one (or one dated in the future) anew on every call. Each
// benchmark therefore runs twice: "Rereading", the file dated a day ahead so
// that every call reads it, as on Windows; "Cached", dated a day back.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <benchmark/benchmark.h>

#include <stdexcept>

#include "bench/bench_support.h"
#include "core/scenery.h"
#include "core/uninstall_log.h"
#include "platform/win32/handles_win32.h"

namespace {

enum Dating { Rereading, Cached };

// Dates the file a day ahead or a day back.
void date(const std::string& path, Dating dating) {
  constexpr LONGLONG kDay = 24LL * 60 * 60 * 10'000'000;  // in 100-nanosecond steps
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER when{};
  when.LowPart = now.dwLowDateTime;
  when.HighPart = now.dwHighDateTime;
  when.QuadPart = dating == Rereading ? when.QuadPart + kDay : when.QuadPart - kDay;
  const FILETIME stamp{when.LowPart, when.HighPart};
  const platform::win32::ScopedFile file(::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                                       nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file || !::SetFileTime(file.get(), nullptr, nullptr, &stamp)) {
    throw std::runtime_error("cannot date " + path);
  }
}

void LogReadingPass(benchmark::State& state, Dating dating) {
  const int entries = static_cast<int>(state.range(0));
  bench::Scratch scratch;
  const std::string path = scratch.file("Uninstall.log");
  bench::writeFile(path, bench::generatedLog(entries));
  date(path, dating);
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  for (auto _ : state) {
    core::LogContents contents;
    core::readLog(*system, path, contents);
    benchmark::DoNotOptimize(contents);
  }
  state.SetComplexityN(entries);
}
BENCHMARK_CAPTURE(LogReadingPass, Rereading, Rereading)
    ->Arg(125)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(10000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNSquared);
BENCHMARK_CAPTURE(LogReadingPass, Cached, Cached)
    ->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNSquared);

void RemoveSceneryAreas(benchmark::State& state, Dating dating) {
  const int areas = static_cast<int>(state.range(0));
  bench::Scratch scratch;
  const std::string path = scratch.file("Scenery.cfg");
  const std::string library = bench::generatedLibrary(areas);
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  for (auto _ : state) {
    state.PauseTiming();
    bench::writeFile(path, library);
    date(path, dating);
    state.ResumeTiming();
    core::RemoveSceneryAreas(*system, path, bench::kProductAreas);
  }
  state.SetComplexityN(areas);
}
BENCHMARK_CAPTURE(RemoveSceneryAreas, Rereading, Rereading)
    ->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNSquared);
BENCHMARK_CAPTURE(RemoveSceneryAreas, Cached, Cached)
    ->Arg(1000)->Arg(5000)->Arg(20000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNSquared);

}  // namespace

BENCHMARK_MAIN();
