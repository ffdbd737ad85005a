// A hook library for watching the Windows uninstaller step by step under
// Wine, where no preload library can reach the file system (the wineserver
// deletes files, not the program's process). Its Record routine records its
// three arguments to %UNINSTALLER_HOOK_RECORD%, as the demo hook library's
// does. Called the first time, with %UNINSTALLER_STEP_GATE% naming a folder,
// it also keeps itself loaded and redirects the program's own imports of the
// calls that change the installation, so that each of them first writes
// <gate>\<n>.wait (the call and its path) and waits until <gate>\<n>.go
// exists; once <gate>\open exists, nothing is held any more. The hooks are called before anything
// is removed, so every later step is held. With %UNINSTALLER_STEP_GATE_WRITES% set, every
// WriteFileA (the writing of a new file's contents) is held too. The uninstaller itself knows
// nothing of it.
#include "platform/win32/windows_api.h"
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* shown(const char* text) { return text != nullptr ? text : "(null)"; }

std::string environment(const char* name) {
  char value[MAX_PATH * 2];
  const DWORD length = ::GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

bool fileExists(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Holds the call until the test lets it go; after a minute it goes anyway,
// so that a test that died leaves no process waiting for ever.
void hold(const char* call, const char* path) {
  static int held = 0;
  const std::string gate = environment("UNINSTALLER_STEP_GATE");
  // Once <gate>\open exists, nothing is held any more.
  if (gate.empty() || fileExists(gate + "\\open")) return;
  const std::string stem = gate + "\\" + std::to_string(++held);
  const std::string partial = stem + ".part";
  if (std::FILE* file = std::fopen(partial.c_str(), "wb")) {
    std::fprintf(file, "%s|%s\n", call, shown(path));
    std::fclose(file);
    ::MoveFileA(partial.c_str(), (stem + ".wait").c_str());
  }
  for (int waited = 0; waited < 60000 && !fileExists(stem + ".go"); waited += 10) ::Sleep(10);
}

// The originals, looked up once the imports are redirected.
struct Originals {
  decltype(&::CopyFileA) copyFile = nullptr;
  decltype(&::MoveFileExA) moveFileEx = nullptr;
  decltype(&::WriteFile) writeFile = nullptr;
  decltype(&::RegDeleteKeyA) regDeleteKey = nullptr;
  decltype(&::SHFileOperationA) fileOperation = nullptr;
  decltype(&::DeleteFileA) deleteFile = nullptr;
  decltype(&::MoveFileA) moveFile = nullptr;
  decltype(&::ShellExecuteA) shellExecute = nullptr;
};

Originals& originals() {
  static Originals calls;
  return calls;
}

BOOL WINAPI heldCopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  hold("CopyFileA", to);
  return originals().copyFile(from, to, failIfExists);
}
// A profile edit puts its new file in the old one's place with MoveFileExA;
// the hold names the file that is replaced.
BOOL WINAPI heldMoveFileEx(LPCSTR from, LPCSTR to, DWORD flags) {
  hold("MoveFileExA", to);
  return originals().moveFileEx(from, to, flags);
}
BOOL WINAPI heldWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                          LPOVERLAPPED overlapped) {
  hold("WriteFile", std::to_string(size).c_str());
  return originals().writeFile(file, data, size, written, overlapped);
}
LONG WINAPI heldRegDeleteKey(HKEY parent, LPCSTR subkey) {
  hold("RegDeleteKeyA", subkey);
  return originals().regDeleteKey(parent, subkey);
}
int WINAPI heldFileOperation(LPSHFILEOPSTRUCTA operation) {
  hold("SHFileOperationA", operation->pFrom);
  return originals().fileOperation(operation);
}
BOOL WINAPI heldDeleteFile(LPCSTR path) {
  hold("DeleteFileA", path);
  return originals().deleteFile(path);
}
BOOL WINAPI heldMoveFile(LPCSTR from, LPCSTR to) {
  hold("MoveFileA", from);
  return originals().moveFile(from, to);
}
HINSTANCE WINAPI heldShellExecute(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                  LPCSTR folder, INT show) {
  hold("ShellExecuteA", file);
  return originals().shellExecute(owner, verb, file, parameters, folder, show);
}

template <typename Function>
void replace(void** slot, Function replacement, Function& original) {
  DWORD protection = 0;
  if (!::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return;
  original = reinterpret_cast<Function>(*slot);
  *slot = reinterpret_cast<void*>(replacement);
  ::VirtualProtect(slot, sizeof *slot, protection, &protection);
}

// Walks the program's import table and redirects the calls by name.
void redirectImports() {
  auto* base = reinterpret_cast<unsigned char*>(::GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  Originals& calls = originals();
  const bool holdWrites = !environment("UNINSTALLER_STEP_GATE_WRITES").empty();
  for (auto* module =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       module->Name != 0; ++module) {
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const char* name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
      void** slot = reinterpret_cast<void**>(&slots->u1.Function);
      if (std::strcmp(name, "CopyFileA") == 0) replace(slot, &heldCopyFile, calls.copyFile);
      if (std::strcmp(name, "MoveFileExA") == 0) replace(slot, &heldMoveFileEx, calls.moveFileEx);
      if (std::strcmp(name, "WriteFile") == 0 && holdWrites) {
        replace(slot, &heldWriteFile, calls.writeFile);
      }
      if (std::strcmp(name, "RegDeleteKeyA") == 0)
        replace(slot, &heldRegDeleteKey, calls.regDeleteKey);
      if (std::strcmp(name, "SHFileOperationA") == 0)
        replace(slot, &heldFileOperation, calls.fileOperation);
      if (std::strcmp(name, "DeleteFileA") == 0) replace(slot, &heldDeleteFile, calls.deleteFile);
      if (std::strcmp(name, "MoveFileA") == 0) replace(slot, &heldMoveFile, calls.moveFile);
      if (std::strcmp(name, "ShellExecuteA") == 0)
        replace(slot, &heldShellExecute, calls.shellExecute);
    }
  }
}

void record(const char* a, const char* b, const char* c) {
  const std::string path = environment("UNINSTALLER_HOOK_RECORD");
  if (path.empty()) return;
  if (std::FILE* file = std::fopen(path.c_str(), "ab")) {
    std::fprintf(file, "Record|%s|%s|%s\n", shown(a), shown(b), shown(c));
    std::fclose(file);
  }
}

}  // namespace

extern "C" __declspec(dllexport) void __stdcall Record(const char* a, const char* b,
                                                       const char* c) {
  record(a, b, c);
  static bool redirected = false;
  if (redirected || environment("UNINSTALLER_STEP_GATE").empty()) return;
  // The uninstaller releases the library after the call; the redirected
  // imports point into it, so it must stay.
  HMODULE self = nullptr;
  if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCSTR>(&Record), &self)) {
    return;
  }
  redirectImports();
  redirected = true;
}
