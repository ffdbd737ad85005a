// Lays the demonstration installation out into an existing, empty folder and
// prints the paths a script needs as shell variable assignments, e.g.
//   eval "$(demo-layout /tmp/x/installation)"
// The hook library and the run file are the ones built beside this tool. The
// registry key goes below $UNINSTALLER_REGISTRY_ROOT, as the uninstaller will
// look for it there.
#include <filesystem>
#include <iostream>
#include <string>

#include "demo/installation.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: demo-layout FOLDER\n"
                 "Lays the demo installation out in FOLDER (existing and empty) and prints\n"
                 "its paths as shell variable assignments.\n";
    return 2;
  }
  try {
    const std::filesystem::path binaries =
        std::filesystem::read_symlink("/proc/self/exe").parent_path();
    demo::Options options;
    options.programName = "Uninstall.run";
    options.hookLibrary = (binaries / "demo_hook.so").string();
    options.runFile = (binaries / "demo_runfile").string();
    const std::unique_ptr<platform::System> system = platform::makeSystem();
    const demo::Installation in = demo::layOut(*system, argv[1], options);

    auto paths = demo::namedPaths(in);
    paths.emplace_back("HOOK_LIBRARY", options.hookLibrary);
    paths.emplace_back("RUN_FILE", options.runFile);
    for (const auto& [name, value] : paths)
      std::cout << name << "=" << platform::shellQuoted(value) << "\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "demo-layout: " << error.what() << "\n";
    return 1;
  }
}
