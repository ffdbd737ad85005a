// The Win32 layer where Windows itself is the subject: registry trees made
// through the API, hook routines that crash or raise structured exceptions,
// the raw parameter text of a launched program, the shell's deletion of a
// tree with read-only and linked entries, and path questions that depend on
// the current folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/win32/windows_api.h"

#include <sddl.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/removal.h"
#include "core/scenery.h"
#include "core/uninstall_log.h"
#include "demo/installation.h"
#include "platform/win32/handles_win32.h"
#include "platform/win32/system_win32.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::exists;
using testing_support::isFolder;
using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;

class NoReporter final : public core::Reporter {
 public:
  void showStatus(const std::string&) override {}
  void setProgress(int) override {}
};

core::UninstallState stateBesideLog(const TempFolder& folder) {
  core::UninstallState state =
      core::uninstallStateFor(folder / "Uninstall.exe", platform::PathStyle::Windows);
  state.ProductName = "My Airfield";
  return state;
}

// Test keys lie in a key of their own below "Uninstaller Tests".
std::string parentKey(const std::string& key) { return key.substr(0, key.rfind('\\')); }

void setValue(const std::string& key, const std::string& name, const std::string& text) {
  HKEY opened = nullptr;
  ASSERT_EQ(::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &opened),
            ERROR_SUCCESS);
  const platform::win32::ScopedRegistryKey handle(opened);
  ASSERT_EQ(::RegSetValueExA(handle.get(), name.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
            ERROR_SUCCESS);
}

// --- registry -----------------------------------------------------------------

// A key with subkeys several levels deep, values in them and many siblings at
// one level goes with everything below it; the key beside it stays.
TEST(Win32Registry, TheRunDeletesAKeyWithItsWholeTree) {
  const std::string base = testing_support::uniqueRegistryKey("Vendor");
  const std::string product = base + "\\My Airfield";
  const std::string neighbour = base + "\\Other Product";
  demo::createRegistryKey(product + "\\Settings\\Display\\Colours");
  demo::createRegistryKey(product + "\\Registration");
  // Deleting upwards from index 0 while the indices shift would skip every
  // second one of these.
  for (int i = 0; i < 40; ++i) {
    demo::createRegistryKey(product + "\\Airports\\ICAO" + std::to_string(i) + "\\Runways");
  }
  setValue(product + "\\Registration", "Serial", "1234-5678");
  setValue(product, "InstallPath", "C:\\Sim\\Addon");
  demo::createRegistryKey(neighbour);

  TempFolder folder;
  // The log names the key in other letter case and with a leading "\".
  std::string spelled = product;
  for (char& c : spelled) c = static_cast<char>(::toupper(static_cast<unsigned char>(c)));
  writeFile(folder / "Uninstall.log", "[Registry]\r\n1=\\" + spelled + "\r\n");
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  NoReporter reporter;
  core::RemovalRun(*system, stateBesideLog(folder), reporter, nullptr);

  EXPECT_FALSE(demo::registryKeyExists(product));
  EXPECT_TRUE(demo::registryKeyExists(neighbour));
  ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, neighbour.c_str());
  ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, base.c_str());
  ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, parentKey(base).c_str());
}

// The layer's own answers: a missing key does not open, a key with subkeys
// is not deleted by deleteKey, and HKEY_LOCAL_MACHINE is never a target.
TEST(Win32Registry, KeysOpenEnumerateAndDeleteAsTheApiDoes) {
  const std::string base = testing_support::uniqueRegistryKey("Keys");
  demo::createRegistryKey(base + "\\Alpha");
  demo::createRegistryKey(base + "\\a-much-longer-subkey-name");
  const std::unique_ptr<platform::System> system = platform::makeSystem();

  EXPECT_EQ(system->openKey(nullptr, base + "\\Missing"), nullptr);
  const std::unique_ptr<platform::RegistryKey> key = system->openKey(nullptr, base);
  ASSERT_NE(key, nullptr);
  const std::optional<platform::RegistryKeyInfo> info = system->queryKeyInfo(*key);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->subkeyCount, 2u);
  EXPECT_EQ(info->maxSubkeyNameLength, std::string("a-much-longer-subkey-name").size());
  EXPECT_EQ(system->enumKey(*key, 0, info->maxSubkeyNameLength + 1), "a-much-longer-subkey-name");
  EXPECT_EQ(system->enumKey(*key, 1, info->maxSubkeyNameLength + 1), "Alpha");
  EXPECT_EQ(system->enumKey(*key, 2, info->maxSubkeyNameLength + 1), std::nullopt);
  // The capacity counts the terminating NUL: a name that does not fit is not
  // handed out cut.
  EXPECT_EQ(system->enumKey(*key, 0, 10), std::nullopt);

  EXPECT_FALSE(system->deleteKey(nullptr, base)) << "a key with subkeys stays";
  EXPECT_TRUE(system->deleteKey(key.get(), "Alpha"));
  EXPECT_TRUE(system->deleteKey(key.get(), "A-MUCH-LONGER-SUBKEY-NAME"));
  EXPECT_TRUE(system->deleteKey(nullptr, base));
  EXPECT_FALSE(demo::registryKeyExists(base));
  for (const char* nothing : {"", "\\", "\\\\"}) {
    EXPECT_FALSE(system->deleteKey(nullptr, nothing)) << '"' << nothing << '"';
  }
  ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, parentKey(base).c_str());
}

// --- library hooks ------------------------------------------------------------

// The structured exceptions dispatched while it lives, as a debugger would
// see them first: what reached the guard, whatever the guard made of it.
class ExceptionWatch {
 public:
  ExceptionWatch() : handle_(::AddVectoredExceptionHandler(1, &ExceptionWatch::seen)) {
    codes().clear();
  }
  ExceptionWatch(const ExceptionWatch&) = delete;
  ExceptionWatch& operator=(const ExceptionWatch&) = delete;
  ~ExceptionWatch() { ::RemoveVectoredExceptionHandler(handle_); }

  bool installed() const { return handle_ != nullptr; }
  // The code of the last exception dispatched since the last call, 0 for none.
  DWORD takeLast() {
    const DWORD last = codes().empty() ? 0 : codes().back();
    codes().clear();
    return last;
  }

 private:
  static std::vector<DWORD>& codes() {
    static std::vector<DWORD> seen;
    return seen;
  }
  static LONG CALLBACK seen(EXCEPTION_POINTERS* pointers) {
    codes().push_back(pointers->ExceptionRecord->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
  }

  void* handle_;
};

// A C++ exception leaves the hook library, which carries a runtime of its
// own. 64-bit code throws it as a structured exception (libgcc's code
// "GCC\x20"), which the guard takes as it is. 32-bit MinGW code unwinds with
// DWARF tables and finds no handler past the routine: its runtime terminates
// through abort(), which the guard turns into an exception of its own.
#if defined(__i386__)
constexpr DWORD kThrown = platform::win32::kHookAbortException;
#else
constexpr DWORD kThrown = 0x20474343;
#endif

struct HookRow {
  const char* routine;
  platform::HookOutcome outcome;
  DWORD exception;       // the exception that reached the guard, for "Raised"
  const char* recorded;  // the line the routine records, "" for none
};

bool libraryLoaded(const std::string& path) { return ::GetModuleHandleA(path.c_str()) != nullptr; }

// The process's own SIGABRT handler, which every hook call must leave as it
// found it.
void ourAbortHandler(int) {}

// One call after another in one process: each crash or exception ends only
// its own call, the library is released every time, and the calls after it
// work as before. A routine that handles its own exception is left to do so.
TEST(Win32Hooks, EveryCallEndsAndReleasesTheLibrary) {
  TempFolder folder;
  const std::string record = folder / "hook-record.txt";
  const testing_support::ScopedEnvironment recordEnv("UNINSTALLER_HOOK_RECORD", record);
  const std::string library = testing_support::hookLibraryPath();
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  using platform::HookOutcome;
  using platform::win32::kHookAbortException;
  const HookRow rows[] = {
      {"Record", HookOutcome::Called, 0, "Record|one|(null)|three"},
      {"Crash", HookOutcome::Raised, EXCEPTION_ACCESS_VIOLATION, "Crash|one|(null)|three"},
      {"Record", HookOutcome::Called, 0, "Record|one|(null)|three"},
      {"Raise", HookOutcome::Raised, 0xE0000001, "Raise|one|(null)|three"},
      {"Divide", HookOutcome::Raised, EXCEPTION_INT_DIVIDE_BY_ZERO, "Divide|one|(null)|three"},
      {"Throw", HookOutcome::Raised, kThrown, "Throw|one|(null)|three"},
      {"Recover", HookOutcome::Called, 0, "Recover|one|(null)|three"},
      {"Abort", HookOutcome::Raised, kHookAbortException, "Abort|one|(null)|three"},
      {"Crash", HookOutcome::Raised, EXCEPTION_ACCESS_VIOLATION, "Crash|one|(null)|three"},
      {"Throw", HookOutcome::Raised, kThrown, "Throw|one|(null)|three"},
      {"NoSuchRoutine", HookOutcome::RoutineNotFound, 0, ""},
      {"Record", HookOutcome::Called, 0, "Record|one|(null)|three"},
  };
  ExceptionWatch watch;
  ASSERT_TRUE(watch.installed());
  const auto before = std::signal(SIGABRT, ourAbortHandler);
  std::string expected;
  for (const HookRow& row : rows) {
    EXPECT_EQ(system->callHook(library, row.routine, "one", nullptr, "three"), row.outcome)
        << row.routine;
    const DWORD last = watch.takeLast();
    if (row.outcome == HookOutcome::Raised) {
      EXPECT_EQ(last, row.exception) << row.routine << ": 0x" << std::hex << last;
    }
    EXPECT_FALSE(libraryLoaded(library)) << "after " << row.routine;
    if (*row.recorded != '\0') expected += std::string(row.recorded) + "\n";
  }
  EXPECT_EQ(readFile(record), expected);
  EXPECT_EQ(system->callHook(folder / "missing.dll", "Record", "x", "y", "z"),
            HookOutcome::LibraryNotLoaded);

  // An abort() outside a hook is the process's own again: the handler the
  // guard set for each call is gone, and the one it found is back.
  const auto after = std::signal(SIGABRT, before);
  EXPECT_EQ(after, &ourAbortHandler);
}

// A library that fails in its DllMain, while LoadLibraryA or FreeLibrary
// runs it, fails its call; the uninstaller goes on, and so do later calls.
// Wine's loader takes an access violation in DllMain itself (the load goes
// on as if nothing happened), so for those rows only the process's survival
// is checked. An abort() in DllMain (a C++ exception's end on 32-bit) is
// turned into an exception that Wine's loader takes as a failed load, and
// Windows' loader leaves to the guard: the call fails either way.
TEST(Win32Hooks, ALibraryFailingWhileItLoadsOrUnloadsFailsOnlyItsCall) {
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  const std::string beside =
      std::filesystem::path(testing_support::hookLibraryPath()).parent_path().string() + "\\";
  using platform::HookOutcome;
  struct Row {
    const char* library;
    const char* routine;
    bool fails;  // false: the outcome may be anything but the end of the process
  };
  const Row rows[] = {
      {"faulty_hook_load-crash.dll", "Record", false},
      {"faulty_hook_unload-crash.dll", "Record", false},
      {"faulty_hook_load-abort.dll", "Record", true},
      {"faulty_hook_load-throw.dll", "Record", true},
      {"faulty_hook_unload-crash.dll", "Abort", true},
  };
  for (const Row& row : rows) {
    const HookOutcome outcome =
        system->callHook(beside + row.library, row.routine, nullptr, nullptr, nullptr);
    if (row.fails) {
      EXPECT_NE(outcome, HookOutcome::Called) << row.library << " " << row.routine;
    }
  }
  EXPECT_EQ(
      system->callHook(testing_support::hookLibraryPath(), "Record", nullptr, nullptr, nullptr),
      HookOutcome::Called);
}

// A library of the system's is loaded from the system folder, never as a
// file of its name in the program's folder (the add-on's), which a load by
// the name alone takes first. The library is one no part of the program
// loads, so that no copy of it is in the process already.
TEST(Win32Libraries, ASystemLibraryIsLoadedFromTheSystemFolder) {
  const std::string beside = testing_support::besideTestProgram("msimg32.dll");
  ASSERT_TRUE(::CopyFileA(testing_support::hookLibraryPath().c_str(), beside.c_str(), FALSE))
      << ::GetLastError();
  struct Removed {
    std::string path;
    ~Removed() { ::DeleteFileA(path.c_str()); }
  } removed{beside};
  auto fileOf = [](HMODULE module) {
    char path[MAX_PATH + 1] = {};
    return std::string(path, ::GetModuleFileNameA(module, path, MAX_PATH));
  };
  char system[MAX_PATH + 1] = {};
  const std::string systemFolder(system, ::GetSystemDirectoryA(system, MAX_PATH));
  {
    // What the name alone loads: the file beside the program.
    const platform::win32::ScopedLibrary byName(::LoadLibraryA("msimg32.dll"));
    ASSERT_TRUE(byName) << ::GetLastError();
    EXPECT_EQ(_stricmp(fileOf(byName.get()).c_str(), beside.c_str()), 0) << fileOf(byName.get());
  }
  const platform::win32::ScopedLibrary library = platform::win32::loadSystemLibrary("msimg32.dll");
  ASSERT_TRUE(library) << ::GetLastError();
  EXPECT_EQ(_stricmp(fileOf(library.get()).c_str(), (systemFolder + "\\msimg32.dll").c_str()), 0)
      << fileOf(library.get());
  EXPECT_NE(::GetProcAddress(library.get(), "AlphaBlend"), nullptr);
}

// In the run, a routine that raises a structured exception ends the hook step:
// the section's later hooks are skipped, the shared hooks and every later step
// still run.
TEST(Win32Hooks, ARaisingRoutineEndsOnlyItsStep) {
  TempFolder folder;
  const std::string record = folder / "hook-record.txt";
  const testing_support::ScopedEnvironment recordEnv("UNINSTALLER_HOOK_RECORD", record);
  const std::string hook = testing_support::hookLibraryPath();
  testing_support::makeFolder(folder / "Product\\scenery");
  writeFile(folder / "Uninstall.log", "[DLL_RUN]\r\n1=" + hook + "@Raise@first\r\n2=" + hook +
                                          "@Record@skipped\r\n" + "[DLL_RUN_SHARED]\r\n1=" + hook +
                                          "@Record@shared@@\r\n" + "[Path]\r\n1=" + folder.path() +
                                          "Product\r\n");
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  NoReporter reporter;
  core::RemovalRun(*system, stateBesideLog(folder), reporter, nullptr);
  EXPECT_EQ(readFile(record), "Raise|first|(null)|(null)\nRecord|shared|(null)|(null)\n");
  EXPECT_FALSE(exists(folder / "Product"));
  EXPECT_FALSE(exists(folder / "Uninstall.log"));
}

// --- shell ------------------------------------------------------------------------

// The shell takes the whole tree without asking: read-only and hidden files,
// a read-only folder, nested folders. The folder beside it stays.
TEST(Win32Shell, AFolderTreeGoesWithReadOnlyAndHiddenEntries) {
  TempFolder folder;
  const std::string tree = folder / "Tree";
  writeFile(tree + "\\readonly.txt", "r");
  writeFile(tree + "\\hidden.txt", "h");
  writeFile(tree + "\\sub\\deeper\\deepest\\data.bin", std::string(100000, 'x'));
  writeFile(tree + "\\sub\\locked\\inner.txt", "i");
  writeFile(folder / "Beside\\keep.txt", "k");
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  ASSERT_TRUE(system->setFileAttributes(tree + "\\readonly.txt", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(system->setFileAttributes(tree + "\\hidden.txt",
                                        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(system->setFileAttributes(tree + "\\sub\\locked", FILE_ATTRIBUTE_READONLY));

  EXPECT_TRUE(system->deleteFolderTree(tree));
  EXPECT_FALSE(exists(tree));
  EXPECT_EQ(readFile(folder / "Beside\\keep.txt"), "k");
  EXPECT_FALSE(system->deleteFolderTree(folder / "Missing"));
}

// A tree with links to folders outside it; scripts/test-windows.sh makes it,
// as no Windows program can make a link under Wine. Whatever becomes of the
// tree, nothing the links point to is touched. Wine removes no link as a
// link (its calls act on the target), so there the tree stays whole.
TEST(Win32Shell, LinksInATreeAreNeverFollowed) {
  const char* fixture = std::getenv("UNINSTALLER_TEST_LINKED_TREE");
  if (fixture == nullptr) GTEST_SKIP() << "UNINSTALLER_TEST_LINKED_TREE names no linked tree";
  const std::string tree = std::string(fixture) + "\\tree";
  const std::string outside = std::string(fixture) + "\\outside";
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  const bool wine = ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
  const std::unique_ptr<platform::System> system = platform::makeSystem();

  const bool deleted = system->deleteFolderTree(tree);
  EXPECT_EQ(readFile(outside + "\\precious.txt"), "precious\n");
  EXPECT_EQ(readFile(outside + "\\folder\\kept.txt"), "kept\n");
  EXPECT_TRUE(isFolder(outside + "\\empty"));
  if (wine) {
    EXPECT_FALSE(deleted);
    EXPECT_EQ(readFile(tree + "\\a.txt"), "a\n");
  } else {
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(exists(tree));
  }
  if (!wine) return;
  // The sweep after the failed deletion, which looks for files in use,
  // deletes the rest of the tree and leaves the links, which it never
  // follows, and their targets as they are.
  std::vector<std::string> left;
  for (const platform::TreeRemnant& remnant : system->deleteTreeRemnants(tree)) {
    EXPECT_FALSE(remnant.inUse) << remnant.path;
    left.push_back(remnant.path);
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left,
            (std::vector<std::string>{tree + "\\sub\\empty-link", tree + "\\sub\\folder-link"}));
  EXPECT_FALSE(exists(tree + "\\a.txt"));
  EXPECT_EQ(readFile(outside + "\\precious.txt"), "precious\n");
  EXPECT_EQ(readFile(outside + "\\folder\\kept.txt"), "kept\n");
  EXPECT_TRUE(isFolder(outside + "\\empty"));
}

// The launched program gets the parameter text exactly as given: a folder
// with doubled blanks and a trailing separator, not quoted.
TEST(Win32Shell, TheRunFileGetsTheRawParameterText) {
  TempFolder folder;
  const std::string record = folder / "run-record.txt";
  const testing_support::ScopedEnvironment recordEnv("UNINSTALLER_RUN_RECORD", record);
  const std::string parameters = folder / "My  Addon\\";
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  EXPECT_TRUE(system->launch(nullptr, testing_support::runRecorderPath(), parameters));
  ASSERT_TRUE(testing_support::waitForFile(record));
  EXPECT_EQ(readFile(record), parameters + "\n");
}

// --- file system ----------------------------------------------------------------

// A file search that finds an entry which is not a folder; a pattern finds
// nothing, although a file matches it.
TEST(Win32Files, TheRegularFileTestSearchesForExactlyThatName) {
  TempFolder folder;
  writeFile(folder / "file.txt", "f");
  writeFile(folder / "hidden.txt", "h");
  testing_support::makeFolder(folder / "Folder");
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  ASSERT_TRUE(system->setFileAttributes(folder / "hidden.txt",
                                        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  const struct {
    const char* name;
    bool regular;
  } rows[] = {
      {"file.txt", true},     {"FILE.TXT", true}, {"hidden.txt", true}, {"Folder", false},
      {"missing.txt", false}, {"f*.txt", false},  {"fil?.txt", false},  {"Folder\\*", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(system->isRegularFile(folder / row.name), row.regular) << row.name;
  }
  EXPECT_FALSE(system->isRegularFile(""));
  system->setFileAttributes(folder / "hidden.txt", FILE_ATTRIBUTE_NORMAL);
}

// Only "no such file" and "no such path" are absent; a path longer than the
// 8-bit calls take, or a file another process holds without sharing, is
// there or not without anyone being able to tell, and comes with the error.
TEST(Win32Files, LookupsTellAbsentFromUnknown) {
  TempFolder folder;
  writeFile(folder / "file.txt", "[General]\r\nName=P\r\n");
  testing_support::makeFolder(folder / "Folder");
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  using platform::Presence;
  const std::string tooLong = folder / std::string(300, 'n');
  const struct {
    std::string path;
    Presence file;
    Presence attributes;
  } rows[] = {
      {folder / "file.txt", Presence::Present, Presence::Present},
      {folder / "Folder", Presence::Absent, Presence::Present},
      {folder / "missing.txt", Presence::Absent, Presence::Absent},
      {folder / "missing\\below.txt", Presence::Absent, Presence::Absent},
      {tooLong, Presence::Unknown, Presence::Unknown},
  };
  for (const auto& row : rows) {
    const platform::FileLookup file = system->lookUpRegularFile(row.path);
    const platform::FileLookup attributes = system->lookUpAttributes(row.path);
    EXPECT_EQ(file.presence, row.file) << row.path;
    EXPECT_EQ(attributes.presence, row.attributes) << row.path;
    EXPECT_EQ(file.error.empty(), row.file != Presence::Unknown) << row.path << ": " << file.error;
    EXPECT_EQ(attributes.error.empty(), row.attributes != Presence::Unknown) << row.path;
  }

  // A log held open by another without sharing is there, but cannot be read.
  EXPECT_FALSE(system->openProfile(folder / "file.txt")->readFailure());
  EXPECT_FALSE(system->openProfile(folder / "missing.txt")->readFailure());
  const platform::win32::ScopedFile held(::CreateFileA((folder / "file.txt").c_str(), GENERIC_READ,
                                                       0, nullptr, OPEN_EXISTING,
                                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);
  const std::optional<std::string> failure =
      system->openProfile(folder / "file.txt")->readFailure();
  ASSERT_TRUE(failure.has_value());
  EXPECT_FALSE(failure->empty());
}

// A file that is no program is not started, and the launch says why.
TEST(Win32Shell, ALaunchThatCannotStartTellsWhy) {
  TempFolder folder;
  writeFile(folder / "not-a-program.exe", "echo this is no program\r\n");
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  for (const std::string& file : {folder / "not-a-program.exe", folder / "missing.exe"}) {
    EXPECT_FALSE(system->launch(nullptr, file, folder.path())) << file;
    EXPECT_FALSE(system->lastError().empty()) << file;
  }
}

// Spellings that reach a root only through the current folder are roots too.
TEST(Win32Files, RelativeSpellingsOfARootAreRoots) {
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  char systemFolder[MAX_PATH] = {};  // C:\windows\system32
  ASSERT_NE(::GetSystemDirectoryA(systemFolder, MAX_PATH), 0u);
  const testing_support::ScopedCurrentFolder inSystemFolder(systemFolder);
  const std::string drive(systemFolder, 2);
  const struct {
    std::string path;
    bool root;
  } rows[] = {
      {"..\\..", true},
      {"..\\..\\..", true},
      {drive + "..\\..", true},
      {"\\", true},
      {drive + "\\", true},
      {"..", false},
      {".", false},
      {"..\\..\\windows", false},
      {"system32", false},
      {"", false},
      // A bare drive names the folder current on it, and is taken as its root.
      {drive, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(system->namesRoot(row.path), row.root) << '"' << row.path << '"';
  }
}

TEST(Win32Files, TemporaryNamesAndTheProgramsOwnPath) {
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  const std::string temp = system->tempFolder();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_TRUE(isFolder(temp));

  const std::string first = system->createTempFile(temp, "uis");
  const std::string second = system->createTempFile(temp, "uis");
  for (const std::string& name : {first, second}) {
    EXPECT_EQ(name.rfind(temp + "uis", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
    EXPECT_EQ(readFile(name), "") << name;
  }
  EXPECT_NE(first, second);
  EXPECT_EQ(system->createTempFile(temp + "no such folder\\", "uis"), "");
  ::DeleteFileA(first.c_str());
  ::DeleteFileA(second.c_str());

  const std::string program = system->programPath();
  EXPECT_EQ(platform::fileNamePart(program, platform::PathStyle::Windows), "uninstaller_tests.exe");
  EXPECT_TRUE(system->isRegularFile(program));
  EXPECT_FALSE(system->setCurrentFolder(temp + "no such folder"));
}

// --- processes ----------------------------------------------------------------------

TEST(Win32Processes, TheScriptIsSavedAsGivenInTheConsolesCodePage) {
  TempFolder folder;
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  const std::string script = folder / "uis1A2B.bat";
  writeFile(script, "an older, longer script that must not shine through");
  ASSERT_TRUE(system->writeOwnFile(script, ":Label1\r\ndel \"x\"\r\n"));
  EXPECT_EQ(readFile(script), ":Label1\r\ndel \"x\"\r\n");
  EXPECT_FALSE(system->writeOwnFile(folder / "missing\\uis.bat", "x"));

  EXPECT_EQ(system->toConsoleText("C:\\Sim\\Addon\\"), "C:\\Sim\\Addon\\");
  // "u" with diaeresis: 0xFC in the Western ANSI code page, 0x81 in the
  // Western OEM ones.
  if (::GetACP() == 1252 && (::GetOEMCP() == 437 || ::GetOEMCP() == 850)) {
    EXPECT_EQ(system->toConsoleText("C:\\Fl\xFCge\\"), "C:\\Fl\x81ge\\");
  }
}

}  // namespace

namespace {

// The access list of a file, as a security descriptor string.
std::string accessListOf(const std::string& path) {
  DWORD needed = 0;
  ::GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::string descriptor(needed, '\0');
  if (needed == 0 || !::GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(),
                                         needed, &needed)) {
    return {};
  }
  char* text = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorA(
          descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    return {};
  }
  std::string result(text);
  ::LocalFree(text);
  return result;
}

const std::string kLibraryWithMine =
    "[Area.001]\r\nTitle=Other\r\n[Area.002]\r\nTitle=My Airfield\r\n";

// The rewritten library keeps its security descriptor and attributes, and
// the backup gets the library's descriptor, so whoever could read the
// library can read the backup.
TEST(Win32Files, TheRewriteAndTheBackupKeepTheLibrarysAccessListAndAttributes) {
  TempFolder folder;
  const std::string library = folder / "Scenery.cfg";
  const std::string backup = folder / "Backup.cfg";
  writeFile(library, kLibraryWithMine);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(
      "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)", SDDL_REVISION_1, &descriptor, nullptr));
  const bool set = ::SetFileSecurityA(library.c_str(), DACL_SECURITY_INFORMATION, descriptor);
  ::LocalFree(descriptor);
  ASSERT_TRUE(set);
  const std::string before = accessListOf(library);
  if (before.find("(A;;FR;;;BU)") == std::string::npos) {
    GTEST_SKIP() << "this file system keeps no access lists: " << before;
  }
  ASSERT_TRUE(::SetFileAttributesA(library.c_str(), FILE_ATTRIBUTE_HIDDEN));
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  ASSERT_EQ(core::BackUpSceneryLibrary(*system, library, backup, {"My Airfield"}),
            platform::ProfileEdit::Done);
  core::RemoveSceneryAreas(*system, library, "My Airfield");
  EXPECT_EQ(readFile(library), "[Area.001]\r\nTitle=Other\r\n");
  EXPECT_EQ(accessListOf(library), before);
  EXPECT_EQ(accessListOf(backup), before);
  EXPECT_NE(::GetFileAttributesA(library.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  ::SetFileAttributesA(library.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::SetFileAttributesA(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A library with a second name (a hard link) is left as it is: a new file in
// its place would part the names, and the other would keep the areas.
TEST(Win32Files, ALibraryWithSeveralNamesIsLeftAsItIs) {
  TempFolder folder;
  const std::string library = folder / "Scenery.cfg";
  writeFile(library, kLibraryWithMine);
  if (!::CreateHardLinkA((folder / "Scenery-link.cfg").c_str(), library.c_str(), nullptr)) {
    GTEST_SKIP() << "this file system has no hard links";
  }
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  EXPECT_EQ(core::BackUpSceneryLibrary(*system, library, folder / "Backup.cfg", {"My Airfield"}),
            platform::ProfileEdit::SeveralNames);
  EXPECT_THROW(core::RemoveSceneryAreas(*system, library, "My Airfield"),
               core::SceneryLibraryHasSeveralNames);
  EXPECT_FALSE(exists(folder / "Backup.cfg"));
  EXPECT_EQ(readFile(library), kLibraryWithMine);
  EXPECT_EQ(readFile(folder / "Scenery-link.cfg"), kLibraryWithMine);
}

}  // namespace

namespace {

// What another program does to a file it uses: holds it open and shares
// nothing, or maps it into its memory, as the simulator maps the scenery
// files it loaded. The handles are this process's; Windows judges a
// deletion by the handles open on the file, whoever holds them.
class HeldFile {
 public:
  HeldFile(const std::string& path, bool mapped)
      : file_(::CreateFileA(path.c_str(), GENERIC_READ, mapped ? FILE_SHARE_READ : 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (!mapped || !file_) return;
    mapping_ = ::CreateFileMappingA(file_.get(), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping_ != nullptr) view_ = ::MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
  }
  ~HeldFile() {
    if (view_ != nullptr) ::UnmapViewOfFile(view_);
    if (mapping_ != nullptr) ::CloseHandle(mapping_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool holds(bool mapped) const {
    return static_cast<bool>(file_) && (!mapped || view_ != nullptr);
  }

 private:
  platform::win32::ScopedFile file_;
  HANDLE mapping_ = nullptr;
  void* view_ = nullptr;
};

// Folders that stay because a file in them is held open without sharing keep
// their attributes, whatever the shell and the sweep of its remnants did to
// remove them: read-only, hidden and system, on the top and nested. What
// could go went.
TEST(Win32Shell, AFolderThatStaysKeepsItsAttributes) {
  TempFolder folder;
  const std::string tree = folder / "Tree";
  const struct {
    std::string path;
    DWORD attributes;
  } rows[] = {
      {tree, FILE_ATTRIBUTE_READONLY},
      {tree + "\\hidden", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
      {tree + "\\hidden\\system", FILE_ATTRIBUTE_SYSTEM},
      {tree + "\\hidden\\system\\plain", 0},
  };
  const std::string held = tree + "\\hidden\\system\\plain\\held.bgl";
  writeFile(held, "in use");
  writeFile(tree + "\\goes\\file.txt", "x");
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  ASSERT_TRUE(system->setFileAttributes(tree + "\\goes", FILE_ATTRIBUTE_READONLY));
  for (auto row = std::rbegin(rows); row != std::rend(rows); ++row) {
    if (row->attributes == 0) continue;
    ASSERT_TRUE(system->setFileAttributes(row->path, row->attributes));
  }
  auto kept = [&] {
    std::string found;
    for (const auto& row : rows) {
      const DWORD now = ::GetFileAttributesA(row.path.c_str());
      const DWORD mask = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
      if (now == INVALID_FILE_ATTRIBUTES || (now & mask) != row.attributes) {
        found += row.path + ": " + std::to_string(now) + ", not " + std::to_string(row.attributes) +
                 "\n";
      }
    }
    return found;
  };
  // Wine keeps no read-only attribute on a folder (and its shell clears
  // none): there is nothing there to give back.
  if ((::GetFileAttributesA(tree.c_str()) & FILE_ATTRIBUTE_READONLY) == 0) {
    for (const auto& row : rows) system->setFileAttributes(row.path, FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "this system keeps no read-only attribute on a folder";
  }
  ASSERT_EQ(kept(), "") << "the attributes could not be given";
  {
    HeldFile holder(held, false);
    ASSERT_TRUE(holder.holds(false));
    EXPECT_FALSE(system->deleteFolderTree(tree));
    EXPECT_EQ(kept(), "") << "after the shell's deletion";
    system->deleteTreeRemnants(tree);
    EXPECT_EQ(kept(), "") << "after the sweep of what it left";
    EXPECT_FALSE(exists(tree + "\\goes"));
  }
  for (const auto& row : rows) system->setFileAttributes(row.path, FILE_ATTRIBUTE_NORMAL);
}

// The list Windows works through when it next starts: pairs of a source and
// a target, the target empty for a deletion.
const char* const kSessionManager = "System\\CurrentControlSet\\Control\\Session Manager";

std::optional<std::string> pendingRenames() {
  HKEY opened = nullptr;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &opened) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  const platform::win32::ScopedRegistryKey key(opened);
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExA(key.get(), "PendingFileRenameOperations", nullptr, &type, nullptr,
                         &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::string bytes(size, '\0');
  if (::RegQueryValueExA(key.get(), "PendingFileRenameOperations", nullptr, &type,
                         reinterpret_cast<BYTE*>(bytes.data()), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  bytes.resize(size);
  return bytes;
}

void restorePendingRenames(const std::optional<std::string>& bytes) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &opened) !=
      ERROR_SUCCESS) {
    return;
  }
  const platform::win32::ScopedRegistryKey key(opened);
  if (!bytes) {
    ::RegDeleteValueA(key.get(), "PendingFileRenameOperations");
    return;
  }
  ::RegSetValueExA(key.get(), "PendingFileRenameOperations", 0, REG_MULTI_SZ,
                   reinterpret_cast<const BYTE*>(bytes->data()), static_cast<DWORD>(bytes->size()));
}

// The pairs of the list, "source -> target", whose source lies in the folder.
std::vector<std::string> pendingIn(const std::string& folder) {
  std::vector<std::string> strings;
  const std::optional<std::string> bytes = pendingRenames();
  if (!bytes) return {};
  for (std::size_t at = 0; at < bytes->size();) {
    const std::size_t end = bytes->find('\0', at);
    strings.push_back(bytes->substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  std::vector<std::string> pairs;
  for (std::size_t i = 0; i + 1 < strings.size(); i += 2) {
    if (strings[i].find(folder) != std::string::npos) {
      pairs.push_back(strings[i] + " -> " + strings[i + 1]);
    }
  }
  return pairs;
}

}  // namespace

// Measured here: under Wine a file open without sharing fails its deletion
// with a sharing violation (32), and so does a mapped one while a handle is
// open on it (one whose handles were all closed, only its mapping left, is
// deleted at once there; Windows denies that deletion instead, which
// failedInUse tells from a file the user may not delete); a read-only file
// is denied (5), and that is no "in use".
TEST(Win32Restart, AFileInUseIsToldFromOtherFailures) {
  TempFolder folder;
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  for (const bool mapped : {false, true}) {
    const std::string path = folder / (mapped ? "mapped.bgl" : "held.dll");
    writeFile(path, "in use");
    HeldFile held(path, mapped);
    ASSERT_TRUE(held.holds(mapped)) << path;
    EXPECT_FALSE(system->deleteFile(path)) << path;
    const DWORD error = ::GetLastError();
    EXPECT_TRUE(system->failedInUse(path)) << path << ": error " << error;
    EXPECT_EQ(::GetLastError(), error) << "the error stays for lastError()";
    EXPECT_FALSE(system->moveFile(path, path + ".moved")) << path;
    EXPECT_TRUE(system->failedInUse(path)) << path << ": error " << ::GetLastError();
  }
  writeFile(folder / "readonly.txt", "r");
  ASSERT_TRUE(system->setFileAttributes(folder / "readonly.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(system->deleteFile(folder / "readonly.txt"));
  EXPECT_FALSE(system->failedInUse(folder / "readonly.txt"));
  system->setFileAttributes(folder / "readonly.txt", FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(system->deleteFile(folder / "missing.txt"));
  EXPECT_FALSE(system->failedInUse(folder / "missing.txt"));
}

// A file the log lists, held open, and a folder that holds a mapped file:
// the run deletes everything else now and puts exactly those two files on
// the list for the next start, and the folders that held the mapped one
// after it, deepest first.
// What a tree's sweep leaves is named with the error of the call that failed
// on it, the system's text with its number: here a sharing violation (32).
TEST(Win32Shell, WhatATreeLeavesIsNamedWithItsOwnError) {
  TempFolder folder;
  const std::string tree = folder / "Tree";
  const std::string held = tree + "\\Sub\\held.bgl";
  writeFile(held, "in use");
  writeFile(tree + "\\goes.txt", "x");
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  HeldFile holder(held, false);
  ASSERT_TRUE(holder.holds(false));
  EXPECT_FALSE(system->deleteFolderTree(tree));
  const std::vector<platform::TreeRemnant> left = system->deleteTreeRemnants(tree);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].path, held);
  EXPECT_TRUE(left[0].inUse);
  EXPECT_TRUE(left[0].error.ends_with("(error 32)")) << left[0].error;
  EXPECT_GT(left[0].error.size(), std::string("(error 32)").size()) << "the system's text too";
  EXPECT_FALSE(exists(tree + "\\goes.txt"));
}

TEST(Win32Restart, ARunLeavesWhatIsInUseForTheNextStart) {
  TempFolder folder;
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  const std::string held = folder / "Module.dll";
  const std::string product = folder / "Product";
  const std::string mapped = product + "\\Scenery\\airfield.bgl";
  writeFile(held, "code");
  writeFile(mapped, "scenery");
  writeFile(product + "\\readme.txt", "r");
  writeFile(product + "\\Texture\\grass.bmp", "t");
  writeFile(folder / "Manual.txt", "m");
  writeFile(folder / "Uninstall.log", "[File]\r\n1=" + held + "\r\n2=" + folder / "Manual.txt" +
                                          "\r\n[Path]\r\n1=" + product + "\r\n");
  const std::optional<std::string> before = pendingRenames();
  core::RunRecord record;
  {
    HeldFile holding(held, false);
    HeldFile mapping(mapped, true);
    ASSERT_TRUE(holding.holds(false) && mapping.holds(true));
    NoReporter reporter;
    record = core::RemovalRun(*system, stateBesideLog(folder), reporter, nullptr);
  }
  const std::vector<std::string> pending = pendingIn(folder.path());
  restorePendingRenames(before);

  // The folders' step comes before the files' step.
  EXPECT_EQ(pending, (std::vector<std::string>{
                         "\\??\\" + mapped + " -> ", "\\??\\" + product + "\\Scenery -> ",
                         "\\??\\" + product + " -> ", "\\??\\" + held + " -> "}));
  EXPECT_EQ(record.waitingForRestart(), 4u);
  EXPECT_TRUE(record.notRemoved().empty()) << core::describe(record, "\n");
  EXPECT_FALSE(exists(folder / "Manual.txt"));
  EXPECT_FALSE(exists(product + "\\readme.txt"));
  EXPECT_FALSE(exists(product + "\\Texture"));
  EXPECT_TRUE(exists(held));
  EXPECT_TRUE(exists(mapped));
}

namespace {

std::wstring widened(const std::string& text) {
  const int size =
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::wstring noShortNames(const std::wstring&) { return {}; }

}  // namespace

// A folder whose name is outside the 8-bit code page (Greek and CJK letters)
// is reached by its short name: the path given opens the file through the
// 8-bit API, with no "?" in it; a file not yet there by its folder's short
// name. Where the volume keeps no short names, or the file's own name is
// outside the code page, there is no such path, never a "?" in one.
TEST(Win32CodePage, APathOutsideTheCodePageIsReachedByItsShortName) {
  TempFolder folder;
  const std::wstring foreign = widened(folder.path()) + L"\u03a9mega \u98db\u884c";
  ASSERT_TRUE(::CreateDirectoryW(foreign.c_str(), nullptr));
  const std::wstring file = foreign + L"\\Uninstall.log";
  {
    const platform::win32::ScopedFile made(::CreateFileW(
        file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(made);
  }
  EXPECT_FALSE(platform::win32::exactlyInCodePage(file));
  EXPECT_EQ(platform::win32::exactlyInCodePage(L"C:\\Plain\\file.txt"), "C:\\Plain\\file.txt");

  const std::optional<std::string> reached = platform::win32::codePagePath(file);
  ASSERT_TRUE(reached) << "this volume keeps no short names";
  EXPECT_EQ(reached->find('?'), std::string::npos) << *reached;
  EXPECT_TRUE(reached->ends_with("\\Uninstall.log")) << "the file keeps its name: " << *reached;
  EXPECT_NE(::GetFileAttributesA(reached->c_str()), INVALID_FILE_ATTRIBUTES) << *reached;

  const std::optional<std::string> newFile = platform::win32::codePagePath(foreign + L"\\run.log");
  ASSERT_TRUE(newFile);
  EXPECT_TRUE(newFile->ends_with("\\run.log")) << *newFile;
  EXPECT_EQ(newFile->find('?'), std::string::npos) << *newFile;

  EXPECT_FALSE(platform::win32::codePagePath(file, noShortNames));
  EXPECT_FALSE(platform::win32::codePagePath(foreign + L"\\\u03a9.log"));
  EXPECT_EQ(platform::win32::codePagePath(L"C:\\Plain\\file.txt", noShortNames),
            "C:\\Plain\\file.txt");
  ::DeleteFileW(file.c_str());
  ::RemoveDirectoryW(foreign.c_str());
}
