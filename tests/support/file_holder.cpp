// The other program of the tests of files in use on Windows: holds the first
// file open without sharing, and keeps a view of the second mapped after its
// handles are closed, as a program keeps a loaded scenery file. Says so by
// creating the ready file, and lets go once that file is deleted (or after
// a minute).
//
// Usage: file_holder <held file> <mapped file> <ready file>
#include "platform/win32/windows_api.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const HANDLE held = ::CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  const HANDLE file = ::CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const HANDLE mapping = ::CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return 1;
  const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (view == nullptr) return 1;
  ::CloseHandle(mapping);
  ::CloseHandle(file);
  const HANDLE ready = ::CreateFileA(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 1;
  ::CloseHandle(ready);
  for (int waited = 0; waited < 3000; ++waited) {
    if (::GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES) break;
    ::Sleep(20);
  }
  ::UnmapViewOfFile(view);
  ::CloseHandle(held);
  return 0;
}
