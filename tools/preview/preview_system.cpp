// The preview's platform layer.
#include "tools/preview/preview_system.h"

#include <algorithm>
#include <stdexcept>

namespace preview {
namespace {

// A key the preview handed out: the machine's key and its path below
// HKEY_LOCAL_MACHINE, so that a recorded deletion names the whole key.
class PreviewKey final : public platform::RegistryKey {
 public:
  PreviewKey(std::unique_ptr<platform::RegistryKey> inner, std::string path)
      : inner(std::move(inner)), path(std::move(path)) {}
  std::unique_ptr<platform::RegistryKey> inner;
  std::string path;
};

const PreviewKey* asPreviewKey(const platform::RegistryKey* key) {
  return static_cast<const PreviewKey*>(key);
}

const platform::RegistryKey* innerKey(const platform::RegistryKey* key) {
  return key == nullptr ? nullptr : asPreviewKey(key)->inner.get();
}

std::string keyPath(const platform::RegistryKey* parent, const std::string& subkey) {
  return parent == nullptr ? subkey : asPreviewKey(parent)->path + "\\" + subkey;
}

std::optional<std::string> text(const char* argument) {
  return argument == nullptr ? std::nullopt : std::optional<std::string>(argument);
}

}  // namespace

Event::Event(const Event& other)
    : step(other.step),
      progress(other.progress),
      kind(other.kind),
      exists(other.exists),
      targetExists(other.targetExists),
      readOnly(other.readOnly),
      pathIsEntryValue(other.pathIsEntryValue),
      entry(other.entry),
      call(other.call),
      path(other.path),
      bytes(other.bytes),
      detail_(other.detail_ ? std::make_unique<EventDetail>(*other.detail_) : nullptr) {}

Event& Event::operator=(const Event& other) {
  if (this != &other) *this = Event(other);
  return *this;
}

const EventDetail& Event::facts() const {
  static const EventDetail none;
  return detail_ ? *detail_ : none;
}

EventDetail& Event::detail() {
  if (!detail_) detail_ = std::make_unique<EventDetail>();
  return *detail_;
}

void JournalReporter::setProgress(int position) {
  Event event;
  event.step = step_;
  event.kind = EventKind::Progress;
  event.progress = position;
  journal_.push_back(std::move(event));
}

void JournalReporter::beginStep(int step) {
  steps_.push_back(step);
  step_ = step;
  // A step's number is its place in the table of steps.
  stepKind_ = step >= 0 && static_cast<std::size_t>(step) < core::kStepCount
                  ? static_cast<core::Step>(step)
                  : core::Step::ReadLog;
  entry_.reset();
  if (stepBegins_) stepBegins_();
}

void JournalReporter::beginEntry(const core::EntryRef& entry) {
  step_ = core::stepNumber(entry.step);
  stepKind_ = entry.step;
  entry_ = entry.index;
  entryValue_.assign(entry.value);
}

Event& PreviewSystem::record(EventKind kind, std::string_view call, std::string_view path) {
  Event& event = journal_.emplace_back();
  event.kind = kind;
  event.call = call;
  if (steps_ != nullptr) {
    event.step = steps_->step();
    if (const std::optional<std::size_t> entry = steps_->entry(); entry && *entry <= UINT32_MAX)
      event.entry = static_cast<std::uint32_t>(*entry);
    // Mostly a change is made at the place its entry names as written: the
    // report takes that from the entry's line, so that the journal of a log
    // of many thousand entries holds no second copy of each while the run
    // goes on.
    if (event.entry && core::stepInfo(steps_->stepKind()).list && path == steps_->entryValue()) {
      event.pathIsEntryValue = true;
      return event;
    }
  }
  event.path.assign(path);
  return event;
}

std::vector<Area> describeAreas(platform::System& system, const std::string& library,
                                const std::vector<std::string>& sections) {
  std::vector<Area> areas;
  const std::unique_ptr<platform::ProfileReader> reader = system.openProfile(library);
  for (const std::string& section : sections) {
    areas.push_back(
        {section, reader->valueOr(section, "Title", ""), reader->value(section, "Local")});
  }
  return areas;
}

namespace {

// A reading of a profile file that other readings share.
class SharedReader final : public platform::ProfileReader {
 public:
  explicit SharedReader(std::shared_ptr<platform::ProfileReader> reader)
      : reader_(std::move(reader)) {}
  std::optional<std::string> readFailure() const override { return reader_->readFailure(); }
  std::vector<std::string> sectionNames() override { return reader_->sectionNames(); }
  std::vector<std::string> keyNames(std::string_view section) override {
    return reader_->keyNames(section);
  }
  std::optional<std::string> value(std::string_view section, std::string_view key) override {
    return reader_->value(section, key);
  }
  platform::EntryLines entryLines(std::string_view section) override {
    return reader_->entryLines(section);
  }

 private:
  std::shared_ptr<platform::ProfileReader> reader_;
};

}  // namespace

std::unique_ptr<platform::ProfileReader> PreviewSystem::openProfile(const std::string& path) {
  if (served_ && path == served_->first) {
    // A UTF-16 file is made 8-bit text by the platform's own narrowing,
    // which may differ from the preview's: only that one is parsed again.
    const platform::profile::Document& document = *served_->second;
    if (!document.isUtf16()) return platform::profile::viewOf(document);
    return inner_.profileOf(document.bytes());
  }
  // The preview changes nothing: a file the run and the checks read again
  // and again (the scenery library, read to choose, back up, erase and
  // describe its areas) is read and parsed once.
  std::shared_ptr<platform::ProfileReader>& reader = profiles_[path];
  if (!reader) reader = inner_.openProfile(path);
  return std::make_unique<SharedReader>(reader);
}

bool PreviewSystem::eraseProfileSections(const std::string& path,
                                         const std::vector<std::string>& sections) {
  std::vector<Area> areas = describeAreas(*this, path, sections);
  record(EventKind::EraseAreas, "eraseProfileSections", path).detail().areas = std::move(areas);
  return true;
}

// The chooser asks the library as it is now; the backup and the erase are
// recorded only when it chooses something, as the run makes them only then.
platform::ProfileEdit PreviewSystem::backUpProfile(const std::string& path,
                                                   const platform::SectionChooser& choose,
                                                   const std::string& backup) {
  const std::unique_ptr<platform::ProfileReader> reader = openProfile(path);
  if (choose(*reader).empty()) return platform::ProfileEdit::NothingChosen;
  Event& event = record(EventKind::CopyFile, "backUpProfile", path);
  event.detail().target = backup;
  event.exists = true;
  event.targetExists = inner_.fileAttributes(backup) != platform::kInvalidAttributes;
  return platform::ProfileEdit::Done;
}

platform::ProfileEdit PreviewSystem::eraseChosenSections(const std::string& path,
                                                         const platform::SectionChooser& choose) {
  const std::unique_ptr<platform::ProfileReader> reader = openProfile(path);
  const std::vector<std::string> sections = choose(*reader);
  if (sections.empty()) return platform::ProfileEdit::NothingChosen;
  eraseProfileSections(path, sections);
  return platform::ProfileEdit::Done;
}

bool PreviewSystem::setFileAttributes(const std::string& path, std::uint32_t) {
  record(EventKind::OtherChange, "setFileAttributes", path);
  return true;
}

// The run looks a file up before it deletes it: what one look tells of it
// is kept for the deletion, so that a log of many thousand files costs the
// preview no more looks than the removal.
platform::FileLookup PreviewSystem::lookUpRegularFile(const std::string& path) {
  if (std::optional<FileFacts> facts = fileFacts(path)) {
    // The run deletes only a file that is there.
    if (facts->regular) {
      lastFile_.emplace(path, *facts);
    } else {
      lastFile_.reset();
    }
    // The File step looks at its entry's own place: the checks of the
    // machine take this look for theirs.
    if (steps_ != nullptr && steps_->stepKind() == core::Step::Files && steps_->entry()) {
      std::vector<MachineLook>& looks = looks_[*core::stepInfo(core::Step::Files).list];
      const std::size_t index = *steps_->entry();
      if (looks.size() <= index) looks.resize(index + 1);
      looks[index] = facts->regular ? MachineLook{platform::Presence::Present,
                                                  facts->readOnly ? platform::kAttributeReadOnly
                                                                  : platform::kAttributeNormal,
                                                  true}
                                    : MachineLook{platform::Presence::Absent,
                                                  platform::kInvalidAttributes, true};
    }
    if (!facts->regular) return {};
    return {platform::Presence::Present,
            facts->readOnly ? platform::kAttributeReadOnly : platform::kAttributeNormal,
            {}};
  }
  lastFile_.reset();
  return inner_.lookUpRegularFile(path);
}

std::optional<FileFacts> PreviewSystem::fileFacts(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name =
      slash == std::string::npos ? std::string_view() : std::string_view(path).substr(slash + 1);
  // Only a plain name in a folder: a separator at the end asks for a folder,
  // "." and ".." are no names a folder lists, and a path with a NUL byte is
  // not the path the system is given.
  if (inner_.pathStyle() != platform::PathStyle::Posix || name.empty() || name == "." ||
      name == ".." || path.find('\0') != std::string::npos) {
    return quickFileFacts(path);
  }
  const std::string_view folderPath = std::string_view(path).substr(0, slash == 0 ? 1 : slash);
  if (lastFolder_.second == nullptr || lastFolder_.first != folderPath) {
    lastFolder_.first.assign(folderPath);
    lastFolder_.second = &folders_[lastFolder_.first];
  }
  FolderNames& folder = *lastFolder_.second;
  if (folder.names && !std::binary_search(folder.names->begin(), folder.names->end(), name))
    return FileFacts{};
  std::optional<FileFacts> facts = quickFileFacts(path);
  // Absent by its own look: the folder could be searched for it.
  if (!folder.names && facts && !facts->regular && ++folder.absent >= folder.nextReading) {
    folder.names = folderNames(lastFolder_.first, folder.absent * 16);
    folder.nextReading *= 2;
  }
  return facts;
}

// A read-only file stays: the uninstaller does not change attributes.
bool PreviewSystem::deleteFile(const std::string& path) {
  Event& event = record(EventKind::DeleteFile, "deleteFile", path);
  std::optional<FileFacts> facts;
  if (lastFile_ && lastFile_->first == path) {
    facts = lastFile_->second;
  } else {
    facts = fileFacts(path);
  }
  if (facts) {
    event.exists = facts->regular;
    event.readOnly = facts->readOnly;
    event.bytes = facts->bytes;
  } else {
    const std::uint32_t attributes = inner_.fileAttributes(path);
    event.exists = inner_.isRegularFile(path);
    event.readOnly = event.exists && attributes != platform::kInvalidAttributes &&
                     (attributes & platform::kAttributeReadOnly) != 0;
    if (event.exists) event.bytes = fileSize(path);
  }
  lastError_ = !event.exists ? "no such file"
               : event.readOnly
                   ? "the file is read-only, and the uninstaller leaves attributes as they are"
                   : "";
  return lastError_.empty();
}

bool PreviewSystem::moveFile(const std::string& from, const std::string& to) {
  Event& event = record(EventKind::MoveFile, "moveFile", from);
  event.detail().target = to;
  event.exists = inner_.isRegularFile(from);
  event.targetExists = inner_.fileAttributes(to) != platform::kInvalidAttributes;
  lastError_ = !event.exists ? "no such file" : event.targetExists ? "the target exists" : "";
  return lastError_.empty();
}

bool PreviewSystem::copyFile(const std::string& from, const std::string& to) {
  Event& event = record(EventKind::CopyFile, "copyFile", from);
  event.detail().target = to;
  event.exists = inner_.isRegularFile(from);
  event.targetExists = inner_.fileAttributes(to) != platform::kInvalidAttributes;
  lastError_ = event.exists ? "" : "no such file";
  return event.exists;
}

std::string PreviewSystem::createTempFile(const std::string& folder, const std::string& prefix) {
  record(EventKind::OtherChange, "createTempFile", folder + prefix);
  return folder + prefix + "0.tmp";
}

bool PreviewSystem::setCurrentFolder(const std::string& path) {
  record(EventKind::OtherChange, "setCurrentFolder", path);
  return true;
}

std::unique_ptr<platform::RegistryKey> PreviewSystem::openKey(const platform::RegistryKey* parent,
                                                              const std::string& subkey) {
  std::unique_ptr<platform::RegistryKey> key = inner_.openKey(innerKey(parent), subkey);
  if (!key) return nullptr;
  return std::make_unique<PreviewKey>(std::move(key), keyPath(parent, subkey));
}

std::optional<platform::RegistryKeyInfo> PreviewSystem::queryKeyInfo(
    const platform::RegistryKey& key) {
  return inner_.queryKeyInfo(*asPreviewKey(&key)->inner);
}

std::optional<std::string> PreviewSystem::enumKey(const platform::RegistryKey& key,
                                                  std::uint32_t index, std::uint32_t nameCapacity) {
  return inner_.enumKey(*asPreviewKey(&key)->inner, index, nameCapacity);
}

// The key stays; what comes after in the run sees the registry as it is now.
bool PreviewSystem::deleteKey(const platform::RegistryKey* parent, const std::string& subkey) {
  Event& event = record(EventKind::DeleteKey, "deleteKey", keyPath(parent, subkey));
  event.exists = inner_.openKey(innerKey(parent), subkey) != nullptr;
  lastError_ = event.exists ? "" : "no such key";
  return event.exists;
}

bool PreviewSystem::deleteFolderTree(const std::string& path) {
  Event& event = record(EventKind::DeleteFolder, "deleteFolderTree", path);
  const std::uint32_t attributes = inner_.fileAttributes(path);
  event.exists = attributes != platform::kInvalidAttributes &&
                 (attributes & platform::kAttributeDirectory) != 0;
  if (event.exists) event.detail().size = measureFolder(path);
  lastError_ = event.exists ? "" : "no such folder";
  return event.exists;
}

bool PreviewSystem::launch(platform::WindowHandle, const std::string& file,
                           const std::string& parameters) {
  Event& event = record(EventKind::Launch, "launch", file);
  LaunchFacts facts;
  facts.parameters = parameters;
  event.exists = inner_.isRegularFile(file);
  facts.document = event.exists && !startsAsProgram(file);
  // Windows hands the parameter to the program of the document's type;
  // xdg-open takes none.
  facts.parameterPassed = !facts.document || inner_.pathStyle() == platform::PathStyle::Windows;
  facts.openerFound = !facts.document || facts.parameterPassed || documentOpenerFound();
  event.detail().launch = std::move(facts);
  lastError_ = !event.exists ? "no such file"
               : !event.launchFacts().openerFound
                   ? "no program to open it with: the file is no program, and xdg-open is missing"
                   : "";
  return lastError_.empty();
}

bool PreviewSystem::writeOwnFile(const std::string& path, const std::string&) {
  record(EventKind::OtherChange, "writeOwnFile", path);
  return true;
}

void PreviewSystem::startHidden(const std::string& scriptPath) {
  record(EventKind::OtherChange, "startHidden", scriptPath);
}

void PreviewSystem::exitProcess(int code) {
  record(EventKind::OtherChange, "exitProcess", std::to_string(code));
  throw std::logic_error("the preview does not end the process");
}

// The hook's routine is never called, and its library never loaded: it is
// read as a file, and the answer is what loading it would give with a
// routine that returns, so that the run goes on as it would then. What the
// library's load-time code would do cannot be known without running it.
platform::HookOutcome PreviewSystem::callHook(const std::string& library,
                                              const std::string& routine, const char* argument1,
                                              const char* argument2, const char* argument3) {
  Event& event = record(EventKind::CallHook, "callHook", library);
  HookCall call{routine, {text(argument1), text(argument2), text(argument3)}, {}};
  // A library is read once for each routine: a log may call one library
  // many times, and every reading follows its dependencies.
  auto known = probes_.find({library, routine});
  if (known == probes_.end()) {
    known = probes_
                .emplace(std::make_pair(library, routine),
                         platform::inspect::probeHookLibrary(library, routine, programFolder_))
                .first;
  }
  call.probe = known->second;
  event.detail().hook = std::move(call);
  if (!event.hookCall().probe.libraryLoads) return platform::HookOutcome::LibraryNotLoaded;
  if (!event.hookCall().probe.routineFound) return platform::HookOutcome::RoutineNotFound;
  return platform::HookOutcome::Called;
}

}  // namespace preview
