// Shared test helpers.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <stdexcept>
#include <thread>

namespace testing_support {
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
void setVariable(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
}
// An empty value given to _putenv_s removes the variable rather than setting it empty.
void unsetVariable(const std::string& name) { _putenv_s(name.c_str(), ""); }
#else
void setVariable(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}
void unsetVariable(const std::string& name) { ::unsetenv(name.c_str()); }
#endif

}  // namespace

std::string besideTestProgram(const std::string& name) {
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  // The name is appended straight onto the folder part of this process's own program path, split
  // by the platform's path style.
  return platform::folderPart(system->programPath(), system->pathStyle()) + name;
}

IsolatedRegistry::IsolatedRegistry(const TempFolder& folder)
    : root_("UNINSTALLER_REGISTRY_ROOT", madeRoot(folder)) {}

std::string IsolatedRegistry::madeRoot(const TempFolder& folder) {
  const std::string root = folder / "registry-HKLM";
  makeFolder(root);
  return root;
}

std::string uniqueRegistryKey(const std::string& leaf) {
  // The random part sits between a fixed branch and the leaf, so a leaf of "App" becomes the fixed
  // branch, twelve hex digits and then "App", and two tests or runs using the same leaf never
  // share a key.
  return "SOFTWARE\\Uninstaller Tests\\" + randomSuffix() + "\\" + leaf;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool exists(const std::string& path) {
  std::error_code ignored;
  // symlink_status makes a link count as present even when its target is gone; an error leaves a
  // status that reads as absent, giving false.
  return fs::exists(fs::symlink_status(path, ignored));
}

bool isFolder(const std::string& path) {
  std::error_code ignored;
  // A link to a folder is not a folder here, as links are not followed.
  return fs::is_directory(fs::symlink_status(path, ignored));
}

void makeFolder(const std::string& path) { fs::create_directories(path); }

#ifdef _WIN32
std::string hookLibraryPath() { return besideTestProgram("demo_hook.dll"); }
std::string runRecorderPath() { return besideTestProgram("demo_runfile.exe"); }
#else
std::string hookLibraryPath() { return besideTestProgram("demo_hook.so"); }
std::string runRecorderPath() { return besideTestProgram("demo_runfile"); }
#endif

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : name_(std::move(name)) {
  // The old value is kept so the destructor can restore it; a variable that was unset is unset
  // again rather than left set empty.
  if (const char* previous = std::getenv(name_.c_str())) {
    previous_ = previous;
    hadPrevious_ = true;
  }
  setVariable(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (hadPrevious_) {
    setVariable(name_, previous_);
  } else {
    unsetVariable(name_);
  }
}

ScopedCurrentFolder::ScopedCurrentFolder(const std::string& path) {
  // An earlier test may have left the process in a folder since removed.
  std::error_code gone;
  const fs::path previous = fs::current_path(gone);
  // When the current folder is already gone, the temporary folder is restored instead, so the
  // destructor never returns to a missing folder.
  previous_ = (gone ? fs::temp_directory_path() : previous).string();
  // This throws when the folder cannot be entered; the constructor then fails and no destructor
  // runs.
  fs::current_path(path);
}

// Windows cannot delete a folder that is some process's current folder, so
// the test's folder is let go of before it is removed.
ScopedCurrentFolder::~ScopedCurrentFolder() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

namespace {

// A test that leaves the process in a folder it has removed fails: every
// child process started after it (a shell, a run file) would start in a
// folder that is gone, and every test after it would run there.
class CurrentFolderCheck final : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& test) override {
    std::error_code gone;
    // Only the error is wanted: a current folder that no longer exists makes current_path report
    // one.
    static_cast<void>(fs::current_path(gone));
    if (gone) {
      ADD_FAILURE() << test.test_suite_name() << "." << test.name()
                    << " left the process in a folder that no longer exists";
      // The process is moved to the temporary folder so the tests after this one start somewhere
      // that exists.
      fs::current_path(fs::temp_directory_path(), gone);
    }
  }
};

// A test that leaves one of its temporary folders behind fails, and the
// folder goes: a file written into it while it was being deleted (by a
// program the test started and did not wait for) keeps it, and such folders
// would pile up in the temporary folder run after run.
class LeftoverFolderCheck final : public ::testing::EmptyTestEventListener {
  // Folders recorded after this count belong to the test now starting, as tempFoldersMadeAfter
  // gives only those.
  void OnTestStart(const ::testing::TestInfo&) override { madeBefore_ = tempFoldersMadeCount(); }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    for (const std::string& folder : tempFoldersMadeAfter(madeBefore_)) {
      // A folder its TempFolder destructor removed is fine and is skipped.
      if (!exists(folder)) continue;
      std::string contents;
      std::error_code ignored;
      for (auto it = fs::recursive_directory_iterator(folder, ignored);
           it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Each entry is named relative to the folder, so the failure lists what kept it, such as "
        // out.txt sub sub/x".
        contents += " " + fs::relative(it->path(), folder, ignored).string();
      }
      ADD_FAILURE() << test.test_suite_name() << "." << test.name() << " left " << folder
                    << " behind, holding:" << (contents.empty() ? " nothing" : contents);
      // The leftover is deleted here so that it does not stay in the temporary folder after the
      // run.
      removeWithContents(folder);
    }
  }
  std::size_t madeBefore_ = 0;
};

// Registered before any test runs; GoogleTest owns the listeners.
[[maybe_unused]] const bool listenersAppended = [] {
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  // Append takes ownership of each listener, so neither is deleted here.
  listeners.Append(new CurrentFolderCheck);
  listeners.Append(new LeftoverFolderCheck);
  return true;
}();

}  // namespace

std::string RunScene::writeLog(std::string log) const {
  // Every occurrence is replaced, searching again from the start each time; 8 is the length of
  // "<folder>".
  for (std::size_t at; (at = log.find("<folder>")) != std::string::npos;) {
    log.replace(at, 8, folder.path());
  }
  for (std::size_t at; (at = log.find("<hook>")) != std::string::npos;) {
    // 6 is the length of "<hook>"; the hook path is the platform's library name beside the test
    // program.
    log.replace(at, 6, hookLibraryPath());
  }
  const std::string path = folder / "Uninstall.log";
  writeFile(path, log);
  return path;
}

bool waitForFile(const std::string& path) {
  // 200 checks with 50 ms between them bound the wait to about ten seconds.
  for (int i = 0; i < 200; ++i) {
    if (exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string plainRunLogLine(std::string line) {
  // "2026-12-13T09:40:12.345+01:00 "
  const auto stamped = [&] {
    // Only the punctuation is checked, not the digits: in "2026-12-13T09:40:12.345+01:00 " the
    // dashes sit at 4 and 7, 'T' at 10, colons at 13 and 16, the dot at 19, the sign at 23, the
    // offset's colon at 26 and the space at 29.
    if (line.size() < 30 || line[29] != ' ') return false;
    for (const std::size_t at : {4u, 7u}) {
      if (line[at] != '-') return false;
    }
    return line[10] == 'T' && line[13] == ':' && line[16] == ':' && line[19] == '.' &&
           (line[23] == '+' || line[23] == '-') && line[26] == ':';
  };
  // Thirty characters cover the 29 of the stamp and the space after it.
  if (stamped()) line.erase(0, 30);
  // "exit status 3: some words" becomes "exit status 3"; with no colon, find gives npos and substr
  // keeps the whole line.
  if (line.starts_with("exit status ")) line = line.substr(0, line.find(':'));
  return line;
}

// --- RecordingSystem ----------------------------------------------------------

namespace {

// What an injected failure gives as the system's error.
constexpr const char* kInjectedError = RecordingSystem::kInjectedError;

// Owns the real reader and passes every call through, but keyNames asks fails first and throws
// std::runtime_error when told to, as a failed read would.
class FaultingReader final : public platform::ProfileReader {
 public:
  FaultingReader(std::unique_ptr<platform::ProfileReader> inner,
                 std::function<bool(const std::string&)> fails)
      : inner_(std::move(inner)), fails_(std::move(fails)) {}
  std::vector<std::string> sectionNames() override { return inner_->sectionNames(); }
  std::vector<std::string> keyNames(std::string_view section) override {
    const std::string call = "keyNames " + std::string(section);
    if (fails_(call)) throw std::runtime_error(call + " failed");
    return inner_->keyNames(section);
  }
  std::optional<std::string> value(std::string_view section, std::string_view key) override {
    return inner_->value(section, key);
  }
  std::optional<std::string> readFailure() const override { return inner_->readFailure(); }

 private:
  std::unique_ptr<platform::ProfileReader> inner_;
  std::function<bool(const std::string&)> fails_;
};

}  // namespace

std::unique_ptr<platform::ProfileReader> RecordingSystem::openProfile(const std::string& path) {
  calls.push_back("openProfile " + path);
  // An injected failure never opens the real profile; the caller gets an unreadable profile
  // carrying kInjectedError.
  if (failing("openProfile " + path)) return platform::unreadableProfile(kInjectedError);
  std::unique_ptr<platform::ProfileReader> reader = inner_.openProfile(path);
  // Without a fault function, the real reader is handed back unwrapped.
  if (!fails) return reader;
  return std::make_unique<FaultingReader>(std::move(reader), fails);
}

bool RecordingSystem::eraseProfileSections(const std::string& path,
                                           const std::vector<std::string>& sections) {
  std::string call = "eraseProfileSections " + path;
  for (const std::string& section : sections) call += " [" + section + "]";
  calls.push_back(call);
  if (failing(call)) return false;
  return inner_.eraseProfileSections(path, sections);
}

platform::SectionChooser RecordingSystem::faulting(const platform::SectionChooser& choose) {
  // With no fault function the chooser is used as it is.
  if (!fails) return choose;
  // A non-owning reader that fails as FaultingReader does.
  class FaultingView final : public platform::ProfileReader {
   public:
    FaultingView(platform::ProfileReader& inner,
                 const std::function<bool(const std::string&)>& fails)
        : inner_(inner), fails_(fails) {}
    std::vector<std::string> sectionNames() override { return inner_.sectionNames(); }
    std::vector<std::string> keyNames(std::string_view section) override {
      const std::string call = "keyNames " + std::string(section);
      if (fails_(call)) throw std::runtime_error(call + " failed");
      return inner_.keyNames(section);
    }
    std::optional<std::string> value(std::string_view section, std::string_view key) override {
      return inner_.value(section, key);
    }

   private:
    platform::ProfileReader& inner_;
    // A reference to the RecordingSystem's own fails, so the view asks whatever function is set
    // when it is called.
    const std::function<bool(const std::string&)>& fails_;
  };
  // The returned chooser captures this and a copy of choose; it wraps each reader the real System
  // hands it in a FaultingView, so it must not outlive this RecordingSystem.
  return [this, choose](platform::ProfileReader& reader) {
    FaultingView view(reader, fails);
    return choose(view);
  };
}

platform::ProfileEdit RecordingSystem::backUpProfile(const std::string& path,
                                                     const platform::SectionChooser& choose,
                                                     const std::string& backup) {
  // Asked before the call is recorded, so a run that runs out of memory leaves no backUpProfile
  // entry in calls.
  if (failing("outOfMemory " + path)) throw std::bad_alloc();
  calls.push_back("backUpProfile " + path + " -> " + backup);
  // calls.back() is the text just recorded, so the fault is asked with the same words the test
  // sees.
  if (failing(calls.back())) return platform::ProfileEdit::Failed;
  return inner_.backUpProfile(path, faulting(choose), backup);
}

platform::ProfileEdit RecordingSystem::eraseChosenSections(const std::string& path,
                                                           const platform::SectionChooser& choose) {
  calls.push_back("eraseChosenSections " + path);
  if (failing(calls.back())) return platform::ProfileEdit::Failed;
  return inner_.eraseChosenSections(path, faulting(choose));
}

platform::FileLookup RecordingSystem::lookUpAttributes(const std::string& path) {
  if (failing("lookUp " + path))
    return {platform::Presence::Unknown, platform::kInvalidAttributes, kInjectedError};
  return inner_.lookUpAttributes(path);
}

platform::FileLookup RecordingSystem::lookUpRegularFile(const std::string& path) {
  if (failing("lookUp " + path))
    return {platform::Presence::Unknown, platform::kInvalidAttributes, kInjectedError};
  return inner_.lookUpRegularFile(path);
}

bool RecordingSystem::setFileAttributes(const std::string& path, std::uint32_t attributes) {
  calls.push_back("setFileAttributes " + path);
  // Recorded, but no fault is ever asked for it.
  return inner_.setFileAttributes(path, attributes);
}

bool RecordingSystem::deleteFile(const std::string& path) {
  calls.push_back("deleteFile " + path);
  // The in-use question comes first; when it answers true, failing is not asked and lastError()
  // gives kInUseError.
  if (inUse(path) || failing(calls.back())) return false;
  return inner_.deleteFile(path);
}

bool RecordingSystem::moveFile(const std::string& from, const std::string& to) {
  calls.push_back("moveFile " + from + " -> " + to);
  if (inUse(from) || failing(calls.back())) return false;
  return inner_.moveFile(from, to);
}

bool RecordingSystem::copyFile(const std::string& from, const std::string& to) {
  calls.push_back("copyFile " + from + " -> " + to);
  if (failing(calls.back())) return false;
  return inner_.copyFile(from, to);
}

std::string RecordingSystem::createTempFile(const std::string& folder, const std::string& prefix) {
  // Folder and prefix are recorded joined, with nothing between them, and no fault is asked.
  calls.push_back("createTempFile " + folder + prefix);
  return inner_.createTempFile(folder, prefix);
}

std::string RecordingSystem::programPath() {
  // An empty override means none, so the real program path is given.
  return programPathOverride.empty() ? inner_.programPath() : programPathOverride;
}

bool RecordingSystem::setCurrentFolder(const std::string& path) {
  calls.push_back("setCurrentFolder " + path);
  if (failing("setCurrentFolder " + path)) return false;
  return inner_.setCurrentFolder(path);
}

std::unique_ptr<platform::RegistryKey> RecordingSystem::openKey(const platform::RegistryKey* parent,
                                                                const std::string& subkey) {
  // Clearing injected_ makes lastError() give the real System's error after this call; only a key
  // opened at the top level (no parent) can be made to fail, and openKey is not recorded.
  injected_ = false;
  if (parent == nullptr && failing("openKey " + subkey)) return nullptr;
  return inner_.openKey(parent, subkey);
}

bool RecordingSystem::deleteKey(const platform::RegistryKey* parent, const std::string& subkey) {
  calls.push_back("deleteKey " + subkey);
  injected_ = false;
  if (parent == nullptr && failing("deleteKey " + subkey)) return false;
  return inner_.deleteKey(parent, subkey);
}

platform::FileLookup RecordingSystem::lookUpKey(const std::string& subkey) {
  if (failing("lookUpKey " + subkey))
    return {platform::Presence::Unknown, platform::kInvalidAttributes, kInjectedError};
  return inner_.lookUpKey(subkey);
}

bool RecordingSystem::deleteFolderTree(const std::string& path) {
  calls.push_back("deleteFolderTree " + path);
  if (failing(calls.back())) {
    // Remembered so deleteTreeRemnants leaves this tree whole.
    stuckTrees_.push_back(path);
    return false;
  }
  // When a file below is in use, everything else that can go is deleted, inUse_ makes lastError()
  // give kInUseError, and the remnants are dropped, since deleteTreeRemnants recomputes them.
  if (inUseBelow(path)) {
    std::vector<platform::TreeRemnant> left;
    sweep(path, true, left);
    inUse_ = true;
    return false;
  }
  return inner_.deleteFolderTree(path);
}

// The names below a folder, links not followed, as the platform layers
// spell paths: the folder, its separator unless it ends with one, the name.
namespace {
std::vector<std::pair<std::string, std::filesystem::file_status>> entriesBelow(
    const std::string& folder, char separator) {
  std::vector<std::pair<std::string, std::filesystem::file_status>> entries;
  std::error_code error;
  // A folder ending with the separator or '/' is used as the prefix as it stands; "C:\a" with a
  // backslash separator gives "C:\a\" plus each name.
  const std::string prefix = !folder.empty() && (folder.back() == separator || folder.back() == '/')
                                 ? folder
                                 : folder + separator;
  // An unreadable or missing folder gives the end iterator at once, so no entries.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    entries.emplace_back(prefix + entry.path().filename().string(), entry.symlink_status());
  }
  // Sorting by path gives the same order on every platform, so remnants come back in a fixed
  // order.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return entries;
}
}  // namespace

// The errors a recorded deletion of a tree's entry fails with.
constexpr const char* kRefused = RecordingSystem::kInjectedError;
constexpr const char* kInUse = RecordingSystem::kInUseError;

bool RecordingSystem::inUseBelow(const std::string& folder) {
  // Without a fault function no file is ever in use.
  if (!fails) return false;
  for (const auto& [path, status] : entriesBelow(folder, separator())) {
    // Links are skipped, so a link to a folder elsewhere is never searched.
    if (std::filesystem::is_symlink(status)) continue;
    if (std::filesystem::is_directory(status) ? inUseBelow(path) : fails("inUse " + path))
      return true;
  }
  return false;
}

void RecordingSystem::sweep(const std::string& folder, bool remove,
                            std::vector<platform::TreeRemnant>& left) {
  for (const auto& [path, status] : entriesBelow(folder, separator())) {
    std::error_code error;
    if (std::filesystem::is_directory(status)) {
      const std::size_t before = left.size();
      sweep(path, remove, left);
      // A folder with remnants below it is not named itself, only what it holds; an emptied folder
      // is named only when remove is false or its removal fails.
      if (left.size() == before && !(remove && std::filesystem::remove(path, error))) {
        left.push_back({path, false, kRefused});
      }
    } else if (fails && fails("inUse " + path)) {
      // A file in use is named with its in-use flag set and kInUse, whether or not remove is set.
      left.push_back({path, true, kInUse});
    } else if (!remove || (fails && fails("deleteFile " + path)) ||
               !std::filesystem::remove(path, error)) {
      // Without remove every other file is named too, as refused.
      left.push_back({path, false, kRefused});
    }
  }
}

bool RecordingSystem::failedInUse(const std::string& path) {
  // A pure question: unlike inUse, it leaves the state lastError() reads untouched.
  return fails && fails("inUse " + path);
}

bool RecordingSystem::scheduleDeletion(const std::string& path) {
  calls.push_back("scheduleDeletion " + path);
  // Scheduling never reaches the real System; it succeeds unless made to fail.
  return !failing(calls.back());
}

bool RecordingSystem::scheduleRename(const std::string& from, const std::string& to) {
  calls.push_back("scheduleRename " + from + " -> " + to);
  return !failing(calls.back());
}

std::vector<platform::TreeRemnant> RecordingSystem::deleteTreeRemnants(const std::string& folder) {
  calls.push_back("deleteTreeRemnants " + folder);
  // A tree whose deletion was made to fail stays whole.
  const bool stuck = std::find(stuckTrees_.begin(), stuckTrees_.end(), folder) != stuckTrees_.end();
  std::vector<platform::TreeRemnant> left;
  sweep(folder, !stuck, left);
  std::error_code error;
  // The folder itself is removed only when nothing below it was left; otherwise its remnants
  // already say why it stays.
  if (left.empty() && !std::filesystem::remove(folder, error)) {
    left.push_back({folder, false, kRefused});
  }
  return left;
}

bool RecordingSystem::launch(platform::WindowHandle owner, const std::string& file,
                             const std::string& parameters) {
  calls.push_back("launch " + file + " | " + parameters);
  // The fault is asked without the parameters, though the record includes them.
  if (failing("launch " + file)) return false;
  return inner_.launch(owner, file, parameters);
}

platform::HookOutcome RecordingSystem::callHook(const std::string& library,
                                                const std::string& routine, const char* argument1,
                                                const char* argument2, const char* argument3) {
  calls.push_back("callHook " + routine);
  // Recorded by routine name only; no fault is ever asked.
  return inner_.callHook(library, routine, argument1, argument2, argument3);
}

bool RecordingSystem::writeOwnFile(const std::string& path, const std::string& contents) {
  calls.push_back("writeOwnFile " + path);
  if (failing("writeOwnFile " + path)) return false;
  return inner_.writeOwnFile(path, contents);
}

void RecordingSystem::startHidden(const std::string& scriptPath) {
  calls.push_back("startHidden " + scriptPath);
}

void RecordingSystem::exitProcess(int code) {
  calls.push_back("exitProcess " + std::to_string(code));
  // Tests catch ProcessExit to see the exit code while the process goes on.
  throw ProcessExit{code};
}

std::vector<std::string> RecordingSystem::callsStartingWith(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& call : calls) {
    // rfind from position 0 matches only at the start, so this keeps calls beginning with the
    // prefix.
    if (call.rfind(prefix, 0) == 0) found.push_back(call);
  }
  return found;
}

platform::InUseLook RecordingSystem::filesInUse(const std::vector<std::string>& files) {
  inUseAsked.push_back(files);
  // When set, inUseAnswer replaces the real System's look entirely, and its last member is left
  // empty.
  if (inUseAnswer) return {inUseAnswer(files), inUseIncomplete, {}};
  platform::InUseLook look = inner_.filesInUse(files);
  if (!fails) return look;
  std::vector<platform::FileInUse>& used = look.files;
  for (const std::string& file : files) {
    const bool found = std::any_of(used.begin(), used.end(),
                                   [&](const platform::FileInUse& u) { return u.path == file; });
    // A file the fault names is added only when the real look has not already listed it, so no
    // file appears twice.
    if (!found && fails("inUse " + file)) used.push_back({file, {}});
  }
  return look;
}

}  // namespace testing_support
