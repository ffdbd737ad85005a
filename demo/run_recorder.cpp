// A run file for demonstrations and tests: writes the parameter text it was
// started with to the file named by $UNINSTALLER_RUN_RECORD (or, without it,
// to run-record.txt in the current folder), then ends.
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include "platform/win32/windows_api.h"

namespace {

// Windows hands a program one command line; the parameter text is what
// follows the program's name, exactly as the starter passed it (quotes and
// trailing separators included), which argv would have reinterpreted.
std::string parameterText() {
  const char* line = ::GetCommandLineA();
  bool quoted = false;
  while (*line != '\0' && (quoted || (*line != ' ' && *line != '\t'))) {
    if (*line == '"') quoted = !quoted;
    ++line;
  }
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}

}  // namespace
#endif

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  const char* path = std::getenv("UNINSTALLER_RUN_RECORD");
  const std::string target = (path != nullptr && *path != '\0') ? path : "run-record.txt";
#ifdef _WIN32
  const std::string parameters = parameterText();
#else
  std::string parameters;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) parameters += ' ';
    parameters += argv[i];
  }
#endif
  // Written under another name first, so a reader never sees half a line.
  const std::string partial = target + ".part";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr) return 1;
  std::fprintf(file, "%s\n", parameters.c_str());
  std::fclose(file);
  std::remove(target.c_str());
  return std::rename(partial.c_str(), target.c_str()) == 0 ? 0 : 1;
}
