// The one record the uninstaller keeps for the whole process.
#pragma once

#include <string>

namespace core {

// The fields keep the product's historical names (see app/install.h).
struct UninstallState {
  std::string ProgramFolder;  // the uninstaller's folder, ending with one separator
  std::string LogFileName;    // file name of the uninstall log, without folder
  std::string ProductName;    // empty until read from the log
  bool RemovalDone = false;   // set once the removal run has finished
};

}  // namespace core
