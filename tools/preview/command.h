// The command line of the preview program, callable from tests.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/system.h"

namespace preview {

// Exit statuses.
inline constexpr int kNothingFound = 0;
inline constexpr int kFound = 1;    // warnings, or leftovers after a removal
inline constexpr int kTrouble = 2;  // the log cannot be read or is no uninstall log; a usage error

struct Console {
  std::ostream& out;
  std::ostream& err;
  bool outIsTerminal = false;
  bool noColourRequested = false;  // NO_COLOR is set
};

// Runs the program with its arguments (without the program name) and
// returns its exit status.
int runCommand(platform::System& system, const std::vector<std::string>& arguments,
               const Console& console);

}  // namespace preview
