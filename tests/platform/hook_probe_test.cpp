// The hook library probe, which reads a library as a file and never loads
// it: libraries as the build makes them, libraries whose dependencies are
// missing or found where the loader looks, and files cut short, damaged or
// built for another processor. The same table runs against each platform's
// probe (ELF on Linux, PE on Windows), with the fixtures that platform has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/inspect.h"
#include "tests/support/test_support.h"

#ifdef _WIN32
#include "platform/win32/windows_api.h"
#else
#include <elf.h>
#include <sys/stat.h>
#endif

namespace {

using platform::inspect::probeHookLibrary;
using testing_support::besideTestProgram;
using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;

#ifdef _WIN32
constexpr const char* kSuffix = ".dll";
#else
constexpr const char* kSuffix = ".so";
#endif

std::string built(const std::string& base) {
#ifdef _WIN32
  // The dependency lies in a folder of its own, out of the loader's way.
  if (base == "hook_dependency") return besideTestProgram("dependency\\hook_dependency.dll");
#endif
  return besideTestProgram(base + kSuffix);
}

// The library's bytes with `count` bytes at `offset` replaced.
std::string patched(std::string bytes, std::size_t offset, const std::string& with) {
  bytes.replace(offset, with.size(), with);
  return bytes;
}

std::string little16(unsigned value) {
  return {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff)};
}

// Where the header names the processor: ELF's e_machine, or the PE file
// header's Machine after "PE\0\0" at e_lfanew.
std::size_t machineOffset(const std::string& library) {
#ifdef _WIN32
  const auto lfanew =
      static_cast<unsigned char>(library[0x3c]) | static_cast<unsigned char>(library[0x3d]) << 8;
  return lfanew + 4;
#else
  static_cast<void>(library);
  return offsetof(Elf64_Ehdr, e_machine);
#endif
}

struct Row {
  std::string name;
  std::string library;  // a path in the test's folder
  std::string routine;
  bool loads;
  bool found;
  std::string problem;             // a part of the reason it would not load
  std::string programFolder = {};  // the uninstaller's; by default the test's folder
};

class HookProbe : public ::testing::Test {
 protected:
  TempFolder folder;

  // A copy of the built library in the folder `into` (made when missing),
  // its bytes changed by `change`.
  std::string copy(const std::string& base, const std::string& into,
                   std::string (*change)(const std::string&) = nullptr) {
    testing_support::makeFolder(folder / into);
    const std::string path = folder / into + std::string(1, folder.path().back()) + base + kSuffix;
    const std::string bytes = readFile(built(base));
    writeFile(path, change != nullptr ? change(bytes) : bytes);
    return path;
  }
};

TEST_F(HookProbe, ReadsTheLibraryAsTheLoaderWouldTakeIt) {
  const std::string good = copy("cleanup_hook", "good");
  const std::string alone = copy("dependent_hook", "alone");
  const std::string withDependency = copy("dependent_hook", "with");
  const std::string other = copy("cleanup_hook", "other", [](const std::string& bytes) {
#ifdef _WIN32
    // The other bitness of x86.
    return patched(
        bytes, machineOffset(bytes),
        little16(sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64));
#else
    return patched(bytes, machineOffset(bytes), little16(EM_S390));
#endif
  });
  const std::string bytes = readFile(good);
  writeFile(folder / "text.so", "plain text, no library");
  writeFile(folder / "empty.so", "");
  writeFile(folder / "start.so", bytes.substr(0, 16));
  writeFile(folder / "header.so", bytes.substr(0, 100));
  writeFile(folder / "half.so", bytes.substr(0, bytes.size() / 2));
  testing_support::makeFolder(folder / "folder.so");

  std::vector<Row> rows = {
      {"a library with the routine", good, "Cleanup", true, true, ""},
      {"a library without the routine", good, "Missing", true, false, ""},
      {"no routine asked", good, "", true, false, ""},
      {"no such file", folder / "missing.so", "Cleanup", false, false, "no such file"},
      {"a folder", folder / "folder.so", "Cleanup", false, false, "not a regular file"},
  };
#ifdef _WIN32
  // Windows does not look in a library's own folder for what it imports;
  // the uninstaller's folder is the first it looks in.
  const std::string programFolder = folder / "program";
  copy("hook_dependency", "program");
  rows.insert(
      rows.end(),
      {
          {"a DLL it imports missing", alone, "Record", false, false,
           "it imports hook_dependency.dll, which the loader does not find"},
          {"a DLL it imports in the uninstaller's folder", withDependency, "Record", true, true, "",
           programFolder},
          {"a text file", folder / "text.so", "Cleanup", false, false, "no PE header"},
          {"an empty file", folder / "empty.so", "Cleanup", false, false, "no PE header"},
          {"cut short in the DOS header", folder / "start.so", "Cleanup", false, false,
           "no PE header"},
          {"cut short in the PE header", folder / "header.so", "Cleanup", false, false,
           "error 193"},
          {"cut short in its sections", folder / "half.so", "Cleanup", false, false, "cut short"},
          {"a library of the other bitness", other, "Cleanup", false, false,
           sizeof(void*) == 8 ? "a 32-bit library" : "a 64-bit library"},
      });
#else
  const char sep = folder.path().back();
  copy("hook_dependency", "with");
  // A dependency beside the library that the loader cannot take.
  const std::string brokenDependency = copy("dependent_hook", "broken");
  writeFile(folder / "broken" + sep + "hook_dependency.so", "no library");
  const std::string foreignDependency = copy("dependent_hook", "foreign");
  // A 32-bit ELF header, written by hand: the loader passes such a file by
  // and looks on.
  Elf32_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS32;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_machine = EM_386;
  header.e_version = EV_CURRENT;
  header.e_ehsize = sizeof header;
  const std::string narrow(reinterpret_cast<const char*>(&header), sizeof header);
  writeFile(folder / "foreign" + sep + "hook_dependency.so", narrow);
  writeFile(folder / "narrow.so", narrow);
  writeFile(folder / "windows.so", "MZ" + std::string(126, '\0'));
  writeFile(folder / "program.so", patched(bytes, offsetof(Elf64_Ehdr, e_type), little16(ET_EXEC)));
  rows.insert(
      rows.end(),
      {
          {"a needed library missing", alone, "Record", false, false,
           "it needs hook_dependency.so, which the loader does not find"},
          {"a needed library beside it, by its $ORIGIN run path", withDependency, "Record", true,
           true, ""},
          {"a needed library beside it that is no library", brokenDependency, "Record", false,
           false,
           "hook_dependency.so, found as " + folder / "broken" + sep +
               "hook_dependency.so, which does not load: not a shared library (no ELF header)"},
          {"a needed library beside it of another class, passed by", foreignDependency, "Record",
           false, false, "is a 32-bit library"},
          {"a text file", folder / "text.so", "Cleanup", false, false, "no ELF header"},
          {"an empty file", folder / "empty.so", "Cleanup", false, false, "no ELF header"},
          {"a Windows library", folder / "windows.so", "Cleanup", false, false, "no ELF header"},
          {"cut short in the ELF header", folder / "start.so", "Cleanup", false, false,
           "cut short: the ELF header ends early"},
          {"cut short in the program headers", folder / "header.so", "Cleanup", false, false,
           "cut short: its program headers"},
          {"cut short in its segments", folder / "half.so", "Cleanup", false, false,
           "cut short: a segment reaches past the end of the file"},
          {"a 32-bit library", folder / "narrow.so", "Cleanup", false, false,
           "a 32-bit library; the uninstaller is 64-bit"},
          {"a library for another processor", other, "Cleanup", false, false,
           "built for another processor"},
          {"a program", folder / "program.so", "Cleanup", false, false,
           "an ELF file of another type"},
      });
  // A FIFO is never opened for reading, which would wait for a writer.
  if (::mkfifo((folder / "fifo.so").c_str(), 0600) == 0)
    rows.push_back({"a FIFO", folder / "fifo.so", "Cleanup", false, false, "not a regular file"});
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const platform::inspect::HookProbe probe = probeHookLibrary(
        row.library, row.routine, row.programFolder.empty() ? folder.path() : row.programFolder);
    EXPECT_EQ(probe.libraryLoads, row.loads) << probe.problem;
    EXPECT_EQ(probe.routineFound, row.found);
    if (row.problem.empty()) {
      EXPECT_EQ(probe.problem, "");
    } else {
      EXPECT_NE(probe.problem.find(row.problem), std::string::npos) << probe.problem;
    }
  }
}

// A damaged library is a library that would not load, or one that loads,
// never a crash or a read past what the file holds (the sanitizers' build
// sees those): every byte of the first kilobyte, where the headers are, and
// a thousand bytes spread over the rest, set to 0xff in turn, and the file
// cut at some 300 lengths.
TEST_F(HookProbe, DamagedLibrariesNeverCrashIt) {
  const std::string bytes = readFile(built("cleanup_hook"));
  const std::string path = folder / ("damaged" + std::string(kSuffix));
  std::size_t refused = 0;
  std::size_t tries = 0;
  const auto probe = [&](const std::string& damaged) {
    {
      // A new file each time, never flushed to the disk (writeFile flushes,
      // and so does ext4 when a file is cut to nothing and written again).
      std::filesystem::remove(path);
      std::ofstream out(path, std::ios::binary);
      out << damaged;
    }
    const platform::inspect::HookProbe result = probeHookLibrary(path, "Cleanup", folder.path());
    EXPECT_EQ(result.problem.empty(), result.libraryLoads) << result.problem;
    EXPECT_TRUE(result.libraryLoads || !result.routineFound);
    ++tries;
    if (!result.libraryLoads) ++refused;
  };
  const std::size_t stride = std::max<std::size_t>(bytes.size() / 1000, 1);
  for (std::size_t at = 0; at < bytes.size(); at += at < 1024 ? 1 : stride) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(0xff);
    probe(damaged);
  }
  const std::size_t cut = std::max<std::size_t>(bytes.size() / 300, 1);
  for (std::size_t length = 0; length < bytes.size(); length += cut) probe(bytes.substr(0, length));
  // Damage in the headers is seen: far from every try loads.
  EXPECT_GT(refused, tries / 10);
}

}  // namespace
