// uninstall-preview: shows what the uninstaller would do with an uninstall
// log, changing nothing. See command.cpp for the command line.
#include <cstdlib>
#include <iostream>

#include "platform/inspect.h"
#include "tools/preview/command.h"

int main(int argc, char** argv) {
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const char* noColour = std::getenv("NO_COLOR");
  const preview::Console console{std::cout, std::cerr, platform::inspect::stdoutIsTerminal(),
                                 noColour != nullptr && *noColour != '\0'};
  return preview::runCommand(*system, arguments, console);
}
