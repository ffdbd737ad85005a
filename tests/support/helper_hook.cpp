// A hook library whose routine StartHelper starts a helper process and
// returns at once, as an installer's hook that hands its work to a program
// of its own does. The helper is a copy of the hook's process (forked, never
// replaced), so it keeps every descriptor the hook had, and sleeps for half
// a minute. The helper's process id goes to the file named by the first
// argument, and when the helper ends of itself it leaves that name with
// ".ended" added.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "demo/hook_export.h"

HOOK_EXPORT void HOOK_CALL StartHelper(const char* pidFile, const char*, const char*) {
  const pid_t helper = ::fork();
  if (helper != 0) {
    if (helper < 0 || pidFile == nullptr) return;
    const std::string part = std::string(pidFile) + ".part";
    if (std::FILE* file = std::fopen(part.c_str(), "we")) {
      std::fprintf(file, "%d", static_cast<int>(helper));
      std::fclose(file);
      std::rename(part.c_str(), pidFile);
    }
    return;
  }
  ::sleep(30);
  if (pidFile != nullptr) {
    if (std::FILE* ended = std::fopen((std::string(pidFile) + ".ended").c_str(), "we")) {
      std::fclose(ended);
    }
  }
  ::_exit(0);
}
