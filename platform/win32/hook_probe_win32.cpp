// Win32 implementation only; its Linux twin is platform/linux/hook_probe_linux.cpp.
// Whether a hook library would load, told from its file alone: the PE
// headers, the section table, the export and the import tables are read
// with ReadFile, every offset checked against the file's size, and each DLL
// it imports is looked for as the loader looks for it and read the same
// way. Nothing is loaded or mapped: LoadLibraryEx without DllMain
// (DONT_RESOLVE_DLL_REFERENCES) still maps the image for execution, and a
// library's code belongs to someone else. A file cut short or damaged is a
// library that would not load, never a crash.
#include "platform/inspect.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "platform/win32/handles_win32.h"
#include "platform/win32/system_win32.h"

namespace platform::inspect {
namespace {

using win32::ScopedFile;

#if defined(_WIN64)
constexpr WORD kMachine = IMAGE_FILE_MACHINE_AMD64;
constexpr WORD kOptionalMagic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
using OptionalHeader = IMAGE_OPTIONAL_HEADER64;
#else
constexpr WORD kMachine = IMAGE_FILE_MACHINE_I386;
constexpr WORD kOptionalMagic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
using OptionalHeader = IMAGE_OPTIONAL_HEADER32;
#endif

// More than any real library holds; a table that claims more is damaged.
constexpr DWORD kMostEntries = 1u << 16;

// The system's text for the error; a "%1" in it (the loader's "Bad EXE format
// for %1", "%1 is not a valid Win32 application") stands for the file.
std::string systemMessage(DWORD error, const std::string& file) {
  std::string message = win32::systemMessageText(error);
  for (std::size_t at = 0; (at = message.find("%1", at)) != std::string::npos; at += file.size())
    message.replace(at, 2, file);
  return "error " + std::to_string(error) + (message.empty() ? "" : ": " + message);
}

// A file on a disk, read at offsets, each read checked against the size it
// had when it was opened. A pipe or a device is never read: opening one
// does not wait, reading it might.
class FileReader {
 public:
  // `problem` says why the file cannot be read; empty when it can.
  FileReader(const std::string& path, std::string& problem)
      : file_(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    LARGE_INTEGER size{};
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      problem = "not a regular file";
      file_.reset();
    } else if (!file_) {
      const DWORD error = ::GetLastError();
      problem = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                    ? std::string("no such file")
                    : "cannot be read: " + systemMessage(error, path);
    } else if (::GetFileType(file_.get()) != FILE_TYPE_DISK ||
               !::GetFileSizeEx(file_.get(), &size)) {
      problem = "not a regular file";
      file_.reset();
    } else {
      size_ = static_cast<std::uint64_t>(size.QuadPart);
    }
  }

  std::uint64_t size() const { return size_; }

  bool read(std::uint64_t offset, void* out, std::uint64_t count) const {
    if (!file_ || offset > size_ || count > size_ - offset) return false;
    auto* to = static_cast<unsigned char*>(out);
    while (count > 0) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(offset);
      at.OffsetHigh = static_cast<DWORD>(offset >> 32);
      const DWORD part = static_cast<DWORD>(std::min<std::uint64_t>(count, 1u << 20));
      DWORD got = 0;
      if (!::ReadFile(file_.get(), to, part, &got, &at) || got == 0) return false;
      to += got;
      offset += got;
      count -= got;
    }
    return true;
  }

  template <typename T>
  bool get(std::uint64_t offset, T& value) const {
    return read(offset, &value, sizeof value);
  }

 private:
  ScopedFile file_;
  std::uint64_t size_ = 0;
};

// What the loader needs to know of one DLL.
struct PeLibrary {
  std::vector<std::string> imports;  // the DLLs it imports at load time
  bool routineFound = false;
};

class PeReader {
 public:
  PeReader(const FileReader& file, std::string& problem) : file_(file), problem_(problem) {}

  // Reads the file as the loader decides on it; `routine` is looked up in
  // its exports when given. False, with the problem, when it would not load.
  bool read(const std::string& path, const std::string& routine, PeLibrary& library) {
    IMAGE_DOS_HEADER dos{};
    DWORD signature = 0;
    IMAGE_FILE_HEADER header{};
    if (!file_.get(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        !file_.get(static_cast<std::uint64_t>(dos.e_lfanew), signature) ||
        signature != IMAGE_NT_SIGNATURE)
      return fail(systemMessage(ERROR_BAD_EXE_FORMAT, path) + " (no library: no PE header)");
    const std::uint64_t fileHeaderAt = static_cast<std::uint64_t>(dos.e_lfanew) + sizeof signature;
    if (!file_.get(fileHeaderAt, header))
      return fail(systemMessage(ERROR_BAD_EXE_FORMAT, path) + " (cut short)");
    if (header.Machine != kMachine) {
      const bool other =
          header.Machine == IMAGE_FILE_MACHINE_I386 || header.Machine == IMAGE_FILE_MACHINE_AMD64;
      return fail(systemMessage(ERROR_BAD_EXE_FORMAT, path) +
                  (!other               ? " (built for another processor)"
                   : sizeof(void*) == 8 ? " (a 32-bit library; the uninstaller is 64-bit)"
                                        : " (a 64-bit library; the uninstaller is 32-bit)"));
    }
    const std::uint64_t optionalAt = fileHeaderAt + sizeof header;
    if (header.SizeOfOptionalHeader < offsetof(OptionalHeader, DataDirectory) ||
        header.SizeOfOptionalHeader > sizeof optional_ ||
        !file_.read(optionalAt, &optional_, header.SizeOfOptionalHeader) ||
        optional_.Magic != kOptionalMagic)
      return fail(systemMessage(ERROR_BAD_EXE_FORMAT, path) + " (a damaged PE header)");
    const std::uint64_t sectionsAt = optionalAt + header.SizeOfOptionalHeader;
    sections_.resize(header.NumberOfSections);
    for (WORD i = 0; i < header.NumberOfSections; ++i) {
      IMAGE_SECTION_HEADER& section = sections_[i];
      if (!file_.get(sectionsAt + i * std::uint64_t{sizeof section}, section))
        return fail(systemMessage(ERROR_BAD_EXE_FORMAT, path) + " (cut short)");
      if (section.SizeOfRawData > 0 &&
          (section.PointerToRawData > file_.size() ||
           section.SizeOfRawData > file_.size() - section.PointerToRawData))
        return fail(systemMessage(ERROR_BAD_EXE_FORMAT, path) +
                    " (cut short: a section reaches past the end of the file)");
    }
    const DWORD directories = std::min<DWORD>(
        optional_.NumberOfRvaAndSizes,
        static_cast<DWORD>((header.SizeOfOptionalHeader - offsetof(OptionalHeader, DataDirectory)) /
                           sizeof(IMAGE_DATA_DIRECTORY)));
    if (directories > IMAGE_DIRECTORY_ENTRY_IMPORT &&
        !imports(optional_.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT], library))
      return fail("its import table is damaged");
    if (!routine.empty() && directories > IMAGE_DIRECTORY_ENTRY_EXPORT)
      library.routineFound =
          exports(optional_.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT], routine);
    return true;
  }

 private:
  bool fail(std::string problem) {
    problem_ = std::move(problem);
    return false;
  }

  // The file offset of an address relative to the image's base: in the
  // headers, or in the part of a section the file holds.
  std::optional<std::uint64_t> offsetOf(DWORD rva) const {
    if (rva < optional_.SizeOfHeaders) return rva;
    for (const IMAGE_SECTION_HEADER& section : sections_) {
      if (rva >= section.VirtualAddress && rva - section.VirtualAddress < section.SizeOfRawData)
        return std::uint64_t{section.PointerToRawData} + (rva - section.VirtualAddress);
    }
    return std::nullopt;
  }

  // A name at the address, up to its NUL, at most 4,096 characters.
  std::optional<std::string> name(DWORD rva) const {
    const std::optional<std::uint64_t> at = offsetOf(rva);
    if (!at) return std::nullopt;
    std::string text;
    char chunk[64];
    for (std::uint64_t from = *at; text.size() < 4096; from += sizeof chunk) {
      const std::uint64_t room = from < file_.size() ? file_.size() - from : 0;
      const std::size_t part =
          static_cast<std::size_t>(std::min<std::uint64_t>(room, sizeof chunk));
      if (part == 0 || !file_.read(from, chunk, part)) return std::nullopt;
      const char* end = std::find(chunk, chunk + part, '\0');
      text.append(chunk, static_cast<std::size_t>(end - chunk));
      if (end != chunk + part) return text;
    }
    return std::nullopt;
  }

  // The DLLs the import table names, up to its empty entry. Delay-loaded
  // imports are not loaded with the library and are not in it.
  bool imports(const IMAGE_DATA_DIRECTORY& directory, PeLibrary& library) const {
    if (directory.VirtualAddress == 0 || directory.Size == 0) return true;
    const std::optional<std::uint64_t> at = offsetOf(directory.VirtualAddress);
    if (!at) return false;
    for (DWORD i = 0; i < kMostEntries; ++i) {
      IMAGE_IMPORT_DESCRIPTOR entry{};
      if (!file_.get(*at + i * std::uint64_t{sizeof entry}, entry)) return false;
      if (entry.Name == 0) return true;
      std::optional<std::string> dll = name(entry.Name);
      if (!dll || dll->empty()) return false;
      library.imports.push_back(std::move(*dll));
    }
    return false;
  }

  // Whether GetProcAddress finds the routine by its name: a name of the
  // export table's, whose function the table holds (a forwarder to another
  // DLL counts as found).
  bool exports(const IMAGE_DATA_DIRECTORY& directory, const std::string& routine) const {
    IMAGE_EXPORT_DIRECTORY table{};
    const std::optional<std::uint64_t> at = offsetOf(directory.VirtualAddress);
    if (directory.VirtualAddress == 0 || !at || !file_.get(*at, table)) return false;
    const std::optional<std::uint64_t> names = offsetOf(table.AddressOfNames);
    const std::optional<std::uint64_t> ordinals = offsetOf(table.AddressOfNameOrdinals);
    if (!names || !ordinals) return false;
    for (DWORD i = 0; i < std::min(table.NumberOfNames, kMostEntries); ++i) {
      DWORD nameRva = 0;
      WORD ordinal = 0;
      if (!file_.get(*names + i * std::uint64_t{sizeof nameRva}, nameRva) ||
          !file_.get(*ordinals + i * std::uint64_t{sizeof ordinal}, ordinal))
        return false;
      if (name(nameRva) == routine) return ordinal < table.NumberOfFunctions;
    }
    return false;
  }

  const FileReader& file_;
  std::string& problem_;
  OptionalHeader optional_{};
  std::vector<IMAGE_SECTION_HEADER> sections_;
};

bool readLibrary(const std::string& path, const std::string& routine, PeLibrary& library,
                 std::string& problem) {
  const FileReader file(path, problem);
  if (!problem.empty()) return false;
  return PeReader(file, problem).read(path, routine, library);
}

bool isFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string inFolder(std::string folder, const std::string& name) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder + name;
}

// The system's folder, or the Windows folder: a call that fills a buffer.
template <typename Query>
std::string folderFrom(Query query) {
  char buffer[MAX_PATH + 1] = {};
  const UINT length = query(buffer, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::string(buffer, length) : std::string();
}

// Looks for what a hook library imports as the loader does for a library
// loaded by its full path (LoadLibraryA, as the uninstaller loads hooks):
// by name, in the known DLLs (among them what is loaded already), the
// uninstaller's folder, the system folder, the Windows folder, the current
// folder and the folders of PATH; never in the hook library's own folder.
// What lies in the system's folders is the system's and taken as loading;
// a library found elsewhere is read in turn and its imports looked for.
class ImportSearch {
 public:
  explicit ImportSearch(const std::string& programFolder)
      : systemFolder_(folderFrom([](char* b, UINT n) { return ::GetSystemDirectoryA(b, n); })),
        windowsFolder_(folderFrom([](char* b, UINT n) { return ::GetWindowsDirectoryA(b, n); })) {
    folders_.push_back(programFolder);
    folders_.push_back(systemFolder_);
    folders_.push_back(windowsFolder_);
    folders_.push_back(".");
    const DWORD length = ::GetEnvironmentVariableA("PATH", nullptr, 0);
    if (length > 0) {
      std::string path(length, '\0');
      path.resize(::GetEnvironmentVariableA("PATH", path.data(), length));
      std::size_t start = 0;
      while (start <= path.size()) {
        std::size_t end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) folders_.push_back(path.substr(start, end - start));
        start = end + 1;
      }
    }
  }

  // Empty when everything the library imports is found; else why not.
  std::string missingFrom(const PeLibrary& library, int depth) {
    for (const std::string& name : library.imports) {
      std::string problem = find(name, depth);
      if (!problem.empty()) return "it imports " + name + ", " + problem;
    }
    return {};
  }

 private:
  std::string find(const std::string& name, int depth) {
    std::string folded = name;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!seen_.insert(folded).second) return {};
    // API sets are names the loader maps to system libraries.
    if (folded.starts_with("api-ms-") || folded.starts_with("ext-ms-")) return {};
    // Asked of what this process has loaded already; nothing is loaded.
    if (::GetModuleHandleA(name.c_str()) != nullptr) return {};
    for (const std::string& folder : folders_) {
      if (folder.empty()) continue;
      const std::string candidate = inFolder(folder, name);
      if (!isFile(candidate)) continue;
      if (folder == systemFolder_ || folder == windowsFolder_ || depth >= 8) return {};
      PeLibrary library;
      std::string problem;
      if (!readLibrary(candidate, {}, library, problem))
        return "found as " + candidate + ", which does not load (" + problem + ")";
      problem = missingFrom(library, depth + 1);
      return problem.empty() ? std::string() : "which " + problem;
    }
    return "which the loader does not find (not in the uninstaller's folder, the system "
           "folders, the current folder or PATH)";
  }

  std::string systemFolder_;
  std::string windowsFolder_;
  std::vector<std::string> folders_;
  std::set<std::string> seen_;
};

}  // namespace

HookProbe probeHookLibrary(const std::string& library, const std::string& routine,
                           const std::string& programFolder) {
  HookProbe probe;
  if (library.empty()) {
    probe.problem = "no library named";
    return probe;
  }
  PeLibrary hook;
  if (!readLibrary(library, routine, hook, probe.problem)) return probe;
  probe.problem = ImportSearch(programFolder).missingFrom(hook, 0);
  if (!probe.problem.empty()) return probe;
  probe.libraryLoads = true;
  probe.routineFound = hook.routineFound;
  return probe;
}

}  // namespace platform::inspect
