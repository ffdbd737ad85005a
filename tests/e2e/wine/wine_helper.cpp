// The end-to-end tests' hands inside Wine, where the uninstaller runs:
//   wine_helper layout FOLDER HOOK_LIBRARY RUN_FILE
//       lays the demo installation out in FOLDER (existing, empty; its
//       registry key goes into Wine's registry through the API) and prints
//       its paths, one NAME=VALUE a line, with the code pages in use;
//   wine_helper key-exists KEY
//       exit code 0 when the key exists below HKEY_LOCAL_MACHINE, else 1;
//   wine_helper run TEMP_FOLDER PROGRAM
//       starts PROGRAM with TEMP and TMP naming TEMP_FOLDER (Wine takes
//       neither from the Unix environment), waits for it and ends with its
//       exit code.
// Paths are 8-bit texts in the ANSI code page, as Wine hands them over.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "demo/installation.h"
#include "platform/win32/handles_win32.h"

namespace {

int layout(const std::string& folder, const std::string& hookLibrary, const std::string& runFile) {
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  demo::Options options;
  options.hookLibrary = hookLibrary;
  options.runFile = runFile;
  const demo::Installation in = demo::layOut(*system, folder, options);
  const std::pair<const char*, std::string> lines[] = {
      {"ROOT", in.root},
      {"PROGRAM_FOLDER", in.programFolder},
      {"PROGRAM_PATH", in.programPath},
      {"LOG_PATH", in.logPath},
      {"SCENERY_LIBRARY", in.sceneryLibrary},
      {"SCENERY_BACKUP", in.sceneryBackup},
      {"SCENERY_ORIGINAL", in.sceneryLibraryOriginal},
      {"SCENERY_EXPECTED", in.sceneryLibraryExpected},
      {"PRODUCT_FOLDER", in.productFolder},
      {"SHARED_FOLDER", in.sharedFolder},
      {"MANUAL_FILE", in.manualFile},
      {"SHORTCUT_FOLDER", in.shortcutFolder},
      {"SWITCHED_OFF", in.switchedOff},
      {"SWITCHED_OFF_DEX", in.switchedOffDex},
      {"REGISTRY_KEY", in.registryKey},
      {"OTHER_FILE", in.otherFile},
      {"ANSI_CODE_PAGE", std::to_string(::GetACP())},
      {"OEM_CODE_PAGE", std::to_string(::GetOEMCP())},
  };
  // Texts with line breaks go as C escapes, so every value is one line.
  for (const auto& [name, value] : lines) {
    std::string escaped;
    for (char c : value) {
      if (c == '\r') escaped += "\\r";
      else if (c == '\n') escaped += "\\n";
      else if (c == '\\') escaped += "\\\\";
      else escaped += c;
    }
    std::printf("%s=%s\n", name, escaped.c_str());
  }
  return 0;
}

int keyExists(const std::string& key) { return demo::registryKeyExists(key) ? 0 : 1; }

int run(const std::string& tempFolder, const std::string& program) {
  ::SetEnvironmentVariableA("TEMP", tempFolder.c_str());
  ::SetEnvironmentVariableA("TMP", tempFolder.c_str());
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string commandLine = "\"" + program + "\"";
  if (!::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    std::fprintf(stderr, "wine_helper: cannot start %s (%lu)\n", program.c_str(),
                 static_cast<unsigned long>(::GetLastError()));
    return 120;
  }
  const platform::win32::ScopedFile processHandle(process.hProcess);
  const platform::win32::ScopedFile threadHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "layout" && argc == 5) return layout(argv[2], argv[3], argv[4]);
    if (command == "key-exists" && argc == 3) return keyExists(argv[2]);
    if (command == "run" && argc == 4) return run(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: wine_helper layout FOLDER HOOK_LIBRARY RUN_FILE\n"
                 "       wine_helper key-exists KEY\n"
                 "       wine_helper run TEMP_FOLDER PROGRAM\n");
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "wine_helper: %s\n", error.what());
    return 1;
  }
}
