// The preview's platform layer: a System that answers every question from
// the machine as it is now and records, instead of making, every change. The
// removal run over it is the real run; what it leaves behind is a journal of
// what that run would do, step by step, with the facts a reader needs about
// each change (what a folder holds, which areas a section erase takes, ...).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/removal.h"
#include "platform/forwarding_system.h"
#include "platform/inspect.h"
#include "platform/profile_format.h"
#include "platform/system.h"

namespace preview {

// What the preview asks of the machine beyond System, from the platform
// layer, by the names the preview's files use.
using platform::inspect::absolutePath;
using platform::inspect::documentOpenerFound;
using platform::inspect::FileFacts;
using platform::inspect::filesBelow;
using platform::inspect::fileSize;
using platform::inspect::folderNames;
using platform::inspect::FolderSize;
using platform::inspect::HookProbe;
using platform::inspect::measureFolder;
using platform::inspect::openRegularFile;
using platform::inspect::OwnedFile;
using platform::inspect::quickFileFacts;
using platform::inspect::registryTexts;
using platform::inspect::startsAsProgram;
using platform::inspect::stdoutIsTerminal;
using platform::inspect::toUtf8;
using platform::inspect::wellKnownFolders;

struct Area {
  std::string section;
  std::string title;
  std::optional<std::string> local;  // the area's "Local" entry, as written
};

enum class EventKind : std::uint8_t {
  Progress,      // the run moved the progress bar
  DeleteFolder,  // and from here on, changes
  DeleteFile,
  CopyFile,
  MoveFile,
  EraseAreas,
  DeleteKey,
  CallHook,
  Launch,
  OtherChange,  // attributes, temporary files, scripts, current folder
};

// A hook the run would call: the routine, its three texts (nothing for a
// null pointer) and what the probe found.
struct HookCall {
  std::string routine;
  std::optional<std::string> arguments[3];
  HookProbe probe;
};

// A launch: its parameter text, and when the file is no program and is
// opened as a document, whether the parameter reaches what opens it and
// whether there is what opens it.
struct LaunchFacts {
  std::string parameters;
  bool document = false;
  bool parameterPassed = true;
  bool openerFound = true;
};

// What an event of the rarer kinds tells beyond its path.
struct EventDetail {
  std::string target;       // copy and move target
  FolderSize size;          // DeleteFolder
  std::vector<Area> areas;  // EraseAreas
  // DeleteKey, as the report gathers them: the keys below this one that go
  // first, deepest first.
  std::vector<std::string> subkeys;
  HookCall hook;       // CallHook
  LaunchFacts launch;  // Launch
};

// A log can hold many thousand entries, each with a change: an event of a
// file keeps what a file needs (88 bytes), and the facts of the other kinds
// apart.
struct Event {
  Event() = default;
  Event(const Event& other);
  Event(Event&&) noexcept = default;
  Event& operator=(const Event& other);
  Event& operator=(Event&&) noexcept = default;
  ~Event() = default;

  int step = -1;  // the step the run was in
  int progress = 0;
  EventKind kind = EventKind::OtherChange;
  bool exists = false;        // the path (key, folder, file) exists now
  bool targetExists = false;  // a copy or move target exists now
  bool readOnly = false;      // a file to delete is read-only
  // The path is the value of its entry as the log writes it, and is left
  // to the report to take from the entry's line (`path` is empty until then).
  bool pathIsEntryValue = false;
  // The entry of the step's list it was at (a list read whole into memory
  // has fewer than 2^32).
  std::optional<std::uint32_t> entry;
  std::string_view call;    // the System operation, for other changes
  std::string path;         // folder, file, source, library, key, ...
  std::uint64_t bytes = 0;  // DeleteFile

  bool isChange() const { return kind >= EventKind::DeleteFolder; }
  // The facts beyond the path, empty where none were recorded; `detail()`
  // to record them.
  const EventDetail& facts() const;
  EventDetail& detail();
  const std::string& target() const { return facts().target; }
  const FolderSize& size() const { return facts().size; }
  const std::vector<Area>& areas() const { return facts().areas; }
  const std::vector<std::string>& subkeys() const { return facts().subkeys; }
  const HookCall& hookCall() const { return facts().hook; }
  const LaunchFacts& launchFacts() const { return facts().launch; }

 private:
  std::unique_ptr<EventDetail> detail_;
};

// A deque: it grows without moving what it holds, and the report takes its
// events from the front as it sorts them into steps.
using Journal = std::deque<Event>;

// What the machine has at the place an entry of a list names, as one look
// found it; `looked` false where nothing was looked at.
struct MachineLook {
  platform::Presence presence = platform::Presence::Unknown;
  std::uint32_t attributes = platform::kInvalidAttributes;
  bool looked = false;
};
using MachineLooks = std::map<core::LogList, std::vector<MachineLook>>;

// Records the run's progress into the journal, and which step and entry the
// run is at. The outcomes are the run's record's, which the report takes
// whole; status texts are the window's and play no part.
class JournalReporter final : public core::Reporter {
 public:
  explicit JournalReporter(Journal& journal) : journal_(journal) {}
  void showStatus(const std::string&) override {}
  void setProgress(int position) override;
  void beginStep(int step) override;
  void beginEntry(const core::EntryRef& entry) override;

  // Called as each step begins.
  void whenStepBegins(std::function<void()> call) { stepBegins_ = std::move(call); }

  // Step numbers begun, in order.
  const std::vector<int>& stepsBegun() const { return steps_; }
  // The value of the entry the run is at, as the log writes it.
  std::string_view entryValue() const { return entryValue_; }
  // The step and the entry the run is at.
  int step() const { return step_; }
  core::Step stepKind() const { return stepKind_; }
  std::optional<std::size_t> entry() const { return entry_; }

 private:
  Journal& journal_;
  std::vector<int> steps_;
  int step_ = -1;
  core::Step stepKind_ = core::Step::ReadLog;
  std::optional<std::size_t> entry_;
  std::string entryValue_;
  std::function<void()> stepBegins_;
};

class PreviewSystem final : public platform::ForwardingSystem {
 public:
  PreviewSystem(platform::System& inner, Journal& journal, const JournalReporter* steps)
      : ForwardingSystem(inner), inner_(inner), journal_(journal), steps_(steps) {}

  // Answers every reading of the file at the path from this document, read
  // and parsed once already, instead of reading it again. It must outlive
  // the layer.
  void serve(std::string path, const platform::profile::Document& document) {
    served_.emplace(std::move(path), &document);
  }

  // The uninstaller's folder, where the Windows loader first looks for the
  // libraries a hook library imports.
  void setProgramFolder(std::string folder) { programFolder_ = std::move(folder); }

  // What the File step's looks found of each entry: the preview changes
  // nothing, so the checks of the machine read these instead of looking
  // again, one look for each listed file as in the removal.
  MachineLooks takeLooks() {
    for (auto& [list, looks] : looks_) looks.shrink_to_fit();
    return std::move(looks_);
  }

  // Lets go of the profile files read so far (the scenery library): a
  // step shares its readings of a file, and the run's record of a long log
  // grows in the steps after without them.
  void forgetProfiles() { profiles_.clear(); }

  // Why the last change the preview answered with failure would fail.
  std::string lastError() override { return lastError_; }
  std::unique_ptr<platform::ProfileReader> openProfile(const std::string& path) override;
  bool eraseProfileSections(const std::string& path,
                            const std::vector<std::string>& sections) override;
  platform::ProfileEdit backUpProfile(const std::string& path,
                                      const platform::SectionChooser& choose,
                                      const std::string& backup) override;
  platform::ProfileEdit eraseChosenSections(const std::string& path,
                                            const platform::SectionChooser& choose) override;
  platform::FileLookup lookUpRegularFile(const std::string& path) override;
  bool setFileAttributes(const std::string& path, std::uint32_t attributes) override;
  bool deleteFile(const std::string& path) override;
  bool moveFile(const std::string& from, const std::string& to) override;
  bool copyFile(const std::string& from, const std::string& to) override;
  std::string createTempFile(const std::string& folder, const std::string& prefix) override;
  bool setCurrentFolder(const std::string& path) override;
  std::unique_ptr<platform::RegistryKey> openKey(const platform::RegistryKey* parent,
                                                 const std::string& subkey) override;
  std::optional<platform::RegistryKeyInfo> queryKeyInfo(const platform::RegistryKey& key) override;
  std::optional<std::string> enumKey(const platform::RegistryKey& key, std::uint32_t index,
                                     std::uint32_t nameCapacity) override;
  bool deleteKey(const platform::RegistryKey* parent, const std::string& subkey) override;
  bool deleteFolderTree(const std::string& path) override;
  bool launch(platform::WindowHandle owner, const std::string& file,
              const std::string& parameters) override;
  bool writeOwnFile(const std::string& path, const std::string& contents) override;
  void startHidden(const std::string& scriptPath) override;
  [[noreturn]] void exitProcess(int code) override;
  platform::HookOutcome callHook(const std::string& library, const std::string& routine,
                                 const char* argument1, const char* argument2,
                                 const char* argument3) override;

 private:
  Event& record(EventKind kind, std::string_view call, std::string_view path);

  platform::System& inner_;
  Journal& journal_;
  const JournalReporter* steps_;
  std::string lastError_;
  std::optional<std::pair<std::string, const platform::profile::Document*>> served_;
  std::map<std::pair<std::string, std::string>, HookProbe> probes_;  // library and routine
  std::string programFolder_;
  // The profile files read so far, each read once.
  std::map<std::string, std::shared_ptr<platform::ProfileReader>> profiles_;
  MachineLooks looks_;
  // The last file looked up in one look, which the run deletes next.
  std::optional<std::pair<std::string, FileFacts>> lastFile_;

  // The facts of a file from one look, or none where one look cannot tell
  // them; a file in a folder whose names were read is absent without a
  // look when the folder does not hold its name.
  std::optional<FileFacts> fileFacts(const std::string& path);
  // A folder many listed files were looked for in. Once many of them were
  // absent, its names are read in one pass (as long as it holds not many
  // more than that); a log of many thousand files that are not there then
  // costs no look for each.
  struct FolderNames {
    std::size_t absent = 0;  // files found absent by a look of their own
    std::size_t nextReading = 64;
    std::optional<std::vector<std::string>> names;  // sorted
  };
  std::unordered_map<std::string, FolderNames> folders_;
  // The folder of the file looked up last: the next is mostly in it too.
  std::pair<std::string, FolderNames*> lastFolder_;
};

// The areas of the scenery library chosen by name, with their titles and
// "Local" entries as the library holds them now.
std::vector<Area> describeAreas(platform::System& system, const std::string& library,
                                const std::vector<std::string>& sections);

}  // namespace preview
