// Win32 implementation only; its Linux twin is platform/linux/in_use_linux.cpp.
// Which files other programs are using. A program that has a file open
// without sharing its deletion, or has it mapped (a loaded library, a mapped
// scenery file), keeps it from being deleted or renamed; opening the file
// without sharing fails for exactly those. The programs are named by the
// Restart Manager where the system has one that answers.
#include "platform/win32/handles_win32.h"
#include "platform/win32/system_win32.h"

#include "platform/in_use.h"

#include <restartmanager.h>  // after <windows.h>, which it needs

#include <algorithm>
#include <cwchar>
#include <mutex>

namespace platform::win32 {
namespace {

std::wstring widened(const std::string& text) {
  const int length =
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  if (length > 0) {
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          length);
  }
  return wide;
}

// The Restart Manager, loaded when it is asked for: older systems have none,
// and where it is a stub it names no program. Every failure answers no names.
class RestartManager {
 public:
  RestartManager() : library_(loadSystemLibrary("rstrtmgr.dll")) {
    if (!library_) return;
    start_ = reinterpret_cast<StartSession>(
        reinterpret_cast<void (*)()>(::GetProcAddress(library_.get(), "RmStartSession")));
    end_ = reinterpret_cast<EndSession>(
        reinterpret_cast<void (*)()>(::GetProcAddress(library_.get(), "RmEndSession")));
    register_ = reinterpret_cast<RegisterResources>(
        reinterpret_cast<void (*)()>(::GetProcAddress(library_.get(), "RmRegisterResources")));
    list_ = reinterpret_cast<GetList>(
        reinterpret_cast<void (*)()>(::GetProcAddress(library_.get(), "RmGetList")));
  }

  // The names of the programs that use the file, this one left out.
  std::vector<std::string> programsUsing(const std::string& file) {
    std::vector<std::string> names;
    if (start_ == nullptr || end_ == nullptr || register_ == nullptr || list_ == nullptr) {
      return names;
    }
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (start_(&session, 0, key) != ERROR_SUCCESS) return names;
    const std::wstring wide = widened(file);
    LPCWSTR paths[] = {wide.c_str()};
    std::vector<RM_PROCESS_INFO> processes(8);
    if (register_(session, 1, paths, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
      for (int attempt = 0; attempt < 3; ++attempt) {
        UINT needed = 0;
        UINT count = static_cast<UINT>(processes.size());
        DWORD reasons = 0;
        const DWORD result = list_(session, &needed, &count, processes.data(), &reasons);
        if (result == ERROR_MORE_DATA) {
          processes.resize(needed + 4);
          continue;
        }
        if (result != ERROR_SUCCESS) break;
        for (UINT i = 0; i < count && i < processes.size(); ++i) {
          if (processes[i].Process.dwProcessId == ::GetCurrentProcessId()) continue;
          const std::wstring_view app(processes[i].strAppName,
                                      ::wcsnlen(processes[i].strAppName, CCH_RM_MAX_APP_NAME));
          const std::string name = narrowToCodePage(
              std::u16string_view(reinterpret_cast<const char16_t*>(app.data()), app.size()));
          if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
          }
        }
        break;
      }
    }
    end_(session);
    return names;
  }

 private:
  using StartSession = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
  using EndSession = DWORD(WINAPI*)(DWORD);
  using RegisterResources = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT,
                                           LPCWSTR*);
  using GetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, LPDWORD);

  ScopedLibrary library_;
  StartSession start_ = nullptr;
  EndSession end_ = nullptr;
  RegisterResources register_ = nullptr;
  GetList list_ = nullptr;
};

}  // namespace

std::vector<std::string> Win32System::filesBelow(const std::string& folder) {
  std::vector<std::string> files;
  if (folder.empty()) return files;
  const DWORD top = ::GetFileAttributesA(folder.c_str());
  // A link to a folder is removed as a link; its target is not the tree.
  if (top == INVALID_FILE_ATTRIBUTES || (top & FILE_ATTRIBUTE_DIRECTORY) == 0 || isLink(top)) {
    return files;
  }
  std::vector<std::string> pending{folder};
  while (!pending.empty()) {
    const std::string current = std::move(pending.back());
    pending.pop_back();
    const std::string prefix = endsWithSeparator(current) ? current : current + '\\';
    WIN32_FIND_DATAA entry{};
    const ScopedFind find(::FindFirstFileA((prefix + '*').c_str(), &entry));
    if (!find) continue;
    do {
      const std::string_view name = entry.cFileName;
      if (name == "." || name == ".." || isLink(entry.dwFileAttributes)) continue;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        pending.push_back(prefix + entry.cFileName);
      } else {
        files.push_back(prefix + entry.cFileName);
      }
    } while (::FindNextFileA(find.get(), &entry));
  }
  return files;
}

namespace {

// Opens the file as the look does and tells what that found: read access
// without sharing conflicts with every other open that reads, writes or
// deletes, and with a mapping of the file. A link is opened itself, as
// DeleteFileA deletes it: what uses its target does not keep it. A file
// there (a folder is not opened so) is told seen, with its attributes read
// by name: a query of the handle asks the volume as well, which under Wine
// costs several times the open.
enum class OpenedAs { Seen, Refused, Other };
OpenedAs openAsTheLook(const std::string& file, InUseFindings& findings, std::size_t index) {
  const ScopedFile opened(::CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                        nullptr));
  if (opened) {
    const DWORD attributes = ::GetFileAttributesA(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
      findings.saw(index, attributes);
    }
    return OpenedAs::Seen;
  }
  const DWORD error = ::GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? OpenedAs::Refused
                                                                           : OpenedAs::Other;
}

}  // namespace

// On a thread the run can leave behind, as the POSIX look: a file of the
// run on a network share that stops answering holds the open, and the
// Restart Manager asks other services, which may be slow to answer. The
// files are opened a few at once: each open waits on the file system (under
// Wine, on its server), and 10,000 of them one after another would take
// seconds. Two of the names may be one file (a hard link, another spelling),
// whose opens at once refuse each other: a file refused is opened again
// once the others are closed, and only a second refusal stands as another
// program's use.
InUseLook Win32System::filesInUse(const std::vector<std::string>& files) {
  return lookWithin(files, kInUseLookBound, [files](InUseFindings& findings) {
    constexpr unsigned kOpensAtOnce = 4;
    std::mutex mutex;
    std::vector<std::size_t> refused;
    lookAtEach(findings, files.size(), kOpensAtOnce, [&](std::size_t index) {
      if (openAsTheLook(files[index], findings, index) != OpenedAs::Refused) return;
      // Told at once: a look left behind at its bound names it.
      findings.mark(index, {});
      const std::lock_guard lock(mutex);
      refused.push_back(index);
    });
    std::sort(refused.begin(), refused.end());
    std::vector<std::size_t> inUse;
    for (const std::size_t index : refused) {
      if (findings.abandoned()) return;
      if (openAsTheLook(files[index], findings, index) == OpenedAs::Refused) {
        inUse.push_back(index);
      } else {
        findings.unmark(index);
      }
    }
    if (inUse.empty()) return;
    RestartManager manager;
    for (const std::size_t index : inUse) {
      if (findings.abandoned()) return;
      for (const std::string& program : manager.programsUsing(files[index])) {
        findings.mark(index, program);
      }
    }
  });
}

}  // namespace platform::win32
