// Win32 implementation only; its Linux twin is platform/linux/processes_linux.cpp.
// Processes: the self-removal script, saved, started hidden through WinExec,
// and the end of the process.
#include "platform/win32/handles_win32.h"
#include "platform/win32/system_win32.h"

namespace platform::win32 {

bool Win32System::writeOwnFile(const std::string& path, const std::string& contents) {
  const ScopedFile file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  return file && writeAll(file.get(), contents);
}

std::string Win32System::toConsoleText(const std::string& text) {
  // The command interpreter reads a script in the console's (OEM) code page;
  // paths come in the system's ANSI code page, whose letters beyond ASCII
  // sit elsewhere in the OEM one.
  std::string converted = text;
  if (!converted.empty()) {
    ::CharToOemBuffA(text.c_str(), converted.data(), static_cast<DWORD>(converted.size()));
  }
  return converted;
}

void Win32System::startHidden(const std::string& scriptPath) {
  // WinExec hands a ".bat" file to the command interpreter.
  ::WinExec(scriptPath.c_str(), SW_HIDE);
}

void Win32System::exitProcess(int code) { ::ExitProcess(static_cast<UINT>(code)); }

}  // namespace platform::win32
