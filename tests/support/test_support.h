// What the tests share: a temporary folder per test, file helpers, the paths
// of the helper programs the build makes, an isolated registry, a reporter
// that records, and a System decorator that records calls and injects faults.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/removal.h"
#include "demo/installation.h"
#include "platform/forwarding_system.h"
#include "platform/system.h"
#include "tests/support/temp_folder.h"

namespace testing_support {

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// Points the registry of the Linux layer at a fresh folder for the life of the
// object (Windows has its own registry; there keys are made unique instead).
class IsolatedRegistry {
 public:
  explicit IsolatedRegistry(const TempFolder& folder);

 private:
  static std::string madeRoot(const TempFolder& folder);
  ScopedEnvironment root_;
};

// A registry key path below HKEY_LOCAL_MACHINE that no other test uses.
std::string uniqueRegistryKey(const std::string& leaf);

using demo::writeFile;
std::string readFile(const std::string& path);
bool exists(const std::string& path);
bool isFolder(const std::string& path);
void makeFolder(const std::string& path);

// A line of the log of an unattended run as the tests compare it: without
// the time stamp it begins with, and "exit status N" without the words on
// what it means (the test of the log's form checks both).
std::string plainRunLogLine(std::string line);

// Helper programs and libraries that the build puts beside the test program.
std::string hookLibraryPath();
std::string runRecorderPath();

// Changes the process's current folder for the life of the object.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::string& path);
  ~ScopedCurrentFolder();
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::string previous_;
};

// A file beside the test program (the helpers the build puts there).
std::string besideTestProgram(const std::string& name);

// The scene of a removal run, the fixture of the run's and the preview's
// tests: a fresh folder, a registry of its own, the records the demo hook
// and the run recorder write into the folder, and the native System.
class RunScene {
 public:
  char sep() const { return system->separator(); }
  // Writes the log as the folder's Uninstall.log, "<folder>" standing for
  // the folder and "<hook>" for the demo hook library; returns its path.
  std::string writeLog(std::string log) const;

  TempFolder folder;
  IsolatedRegistry registry{folder};
  const std::string hookRecord = folder / "hook-record.txt";
  const std::string runRecord = folder / "run-record.txt";
  ScopedEnvironment hookRecordEnv{"UNINSTALLER_HOOK_RECORD", hookRecord};
  ScopedEnvironment runRecordEnv{"UNINSTALLER_RUN_RECORD", runRecord};
  std::unique_ptr<platform::System> system = platform::makeSystem();
};

// Waits up to ten seconds for a file to appear; true when it did.
bool waitForFile(const std::string& path);

class RecordingReporter final : public core::Reporter {
 public:
  void showStatus(const std::string& text) override { events.push_back("status: " + text); }
  void setProgress(int position) override {
    events.push_back("progress: " + std::to_string(position));
  }
  std::vector<std::string> events;
};

// Thrown by RecordingSystem::exitProcess in place of ending the process.
struct ProcessExit {
  int code;
};

// Forwards every call to the real System and records the calls that change
// something or start something; starts no script and ends no process.
class RecordingSystem final : public platform::ForwardingSystem {
 public:
  explicit RecordingSystem(platform::System& inner) : ForwardingSystem(inner), inner_(inner) {}

  std::vector<std::string> calls;  // "deleteFolderTree <path>", "launch <file> | <parameters>", ...
  // When set, the program path the process reports.
  std::string programPathOverride;
  // The one way to inject a fault: asked with a call's name and its subject,
  // a call for which it answers true fails without reaching the real System.
  // It is asked of the calls that change something as they are recorded
  // ("deleteFile <path>", "deleteFolderTree <path>", "moveFile <from> ->
  // <to>", "copyFile <from> -> <to>", "eraseProfileSections <path>
  // [<section>]...", "backUpProfile <path> -> <backup>", "eraseChosenSections
  // <path>", "writeOwnFile <path>", "setCurrentFolder <path>"), of "openKey
  // <subkey>" and "deleteKey <subkey>" at HKEY_LOCAL_MACHINE's own level (no
  // parent), and of "keyNames <section>" of every profile reader, which then
  // raises std::runtime_error as a failed read would. Also of "lookUp
  // <path>" and "lookUpKey <subkey>" (the lookups then answer unknown, with
  // an I/O error), "openProfile <path>" (the file reads as one that is there
  // but cannot be read), "launch <file>", and "outOfMemory <path>" before a
  // backup of the profile file is made, which then raises std::bad_alloc, as
  // running out of memory while the library is read would.
  //
  // It also plays the other programs of the machine: asked "inUse <path>",
  // true means another program has that file in use, as the simulator has
  // the scenery files it loaded. Then deleteFile and moveFile of it fail
  // (lastError() gives kInUseError) and failedInUse says so; a folder tree
  // that holds it is deleted all but such files (and files whose
  // "deleteFile <path>" is made to fail) and the folders holding them, and
  // its deletion fails; deleteTreeRemnants names what is left. Scheduling
  // at the next restart never reaches the real System: "scheduleDeletion
  // <path>" and "scheduleRename <from> -> <to>" are recorded and succeed
  // unless made to fail, as on a machine that can schedule them.
  std::function<bool(const std::string& call)> fails;
  // What lastError() gives right after a call made to fail, in place of
  // whatever error the real System last had.
  static constexpr const char* kInjectedError = "Input/output error (injected)";
  static constexpr const char* kInUseError = "The file is in use by another program (injected)";

  // What filesInUse answers: the files the "inUse <path>" fault names (the
  // same other programs the deletions meet), besides what the real System
  // finds; or, when set, the answer of inUseAnswer alone, a program using
  // files made up for the test, marked incomplete when inUseIncomplete is
  // set (a look left behind at its bound). Each question is kept.
  std::function<std::vector<platform::FileInUse>(const std::vector<std::string>& files)>
      inUseAnswer;
  bool inUseIncomplete = false;
  std::vector<std::vector<std::string>> inUseAsked;
  platform::InUseLook filesInUse(const std::vector<std::string>& files) override;

  std::string lastError() override {
    return inUse_ ? kInUseError : injected_ ? kInjectedError : inner_.lastError();
  }
  std::unique_ptr<platform::ProfileReader> openProfile(const std::string& path) override;
  bool eraseProfileSections(const std::string& path,
                            const std::vector<std::string>& sections) override;
  platform::ProfileEdit backUpProfile(const std::string& path,
                                      const platform::SectionChooser& choose,
                                      const std::string& backup) override;
  platform::ProfileEdit eraseChosenSections(const std::string& path,
                                            const platform::SectionChooser& choose) override;
  platform::FileLookup lookUpAttributes(const std::string& path) override;
  platform::FileLookup lookUpRegularFile(const std::string& path) override;
  bool setFileAttributes(const std::string& path, std::uint32_t attributes) override;
  bool deleteFile(const std::string& path) override;
  bool moveFile(const std::string& from, const std::string& to) override;
  bool copyFile(const std::string& from, const std::string& to) override;
  std::string createTempFile(const std::string& folder, const std::string& prefix) override;
  std::string programPath() override;
  bool setCurrentFolder(const std::string& path) override;
  std::unique_ptr<platform::RegistryKey> openKey(const platform::RegistryKey* parent,
                                                 const std::string& subkey) override;
  bool deleteKey(const platform::RegistryKey* parent, const std::string& subkey) override;
  platform::FileLookup lookUpKey(const std::string& subkey) override;
  bool deleteFolderTree(const std::string& path) override;
  bool failedInUse(const std::string& path) override;
  bool scheduleDeletion(const std::string& path) override;
  bool scheduleRename(const std::string& from, const std::string& to) override;
  std::vector<platform::TreeRemnant> deleteTreeRemnants(const std::string& folder) override;
  bool launch(platform::WindowHandle owner, const std::string& file,
              const std::string& parameters) override;
  platform::HookOutcome callHook(const std::string& library, const std::string& routine,
                                 const char* argument1, const char* argument2,
                                 const char* argument3) override;
  bool writeOwnFile(const std::string& path, const std::string& contents) override;
  // Records the start and starts nothing.
  void startHidden(const std::string& scriptPath) override;
  // Records the exit and throws ProcessExit instead of ending the process.
  [[noreturn]] void exitProcess(int code) override;

  // The recorded calls whose text starts with the prefix.
  std::vector<std::string> callsStartingWith(const std::string& prefix) const;

 private:
  // Asks `fails` about a call; until the next call it is asked about,
  // lastError() tells of the injected fault when it answered true.
  bool failing(const std::string& call) {
    inUse_ = false;
    injected_ = fails && fails(call);
    return injected_;
  }
  // Asks `fails` whether another program has the file in use.
  bool inUse(const std::string& path) {
    injected_ = false;
    inUse_ = fails && fails("inUse " + path);
    return inUse_;
  }
  bool inUseBelow(const std::string& folder);
  // Deletes what is below the folder but the files in use and those whose
  // deletion is made to fail (with `remove`; without it, deletes nothing),
  // and names what is left, as deleteTreeRemnants does.
  void sweep(const std::string& folder, bool remove, std::vector<platform::TreeRemnant>& left);
  // The chooser, handed readers that fail as `fails` asks.
  platform::SectionChooser faulting(const platform::SectionChooser& choose);
  platform::System& inner_;
  bool injected_ = false;
  bool inUse_ = false;
  std::vector<std::string> stuckTrees_;  // trees whose deletion was made to fail
};

}  // namespace testing_support
