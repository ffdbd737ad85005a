// The run session: one removal's sequence, once.
#include "core/session.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "core/functions.h"
#include "core/in_use.h"
#include "core/rules.h"
#include "core/steps.h"
#include "platform/profile_format.h"

namespace core {
namespace {

// Everything the run acts on or reads as a file, by who it is, so that a
// path can be told apart from all of them however it is spelt.
class RunPlaces {
 public:
  explicit RunPlaces(platform::System& system) : system_(system), style_(system.pathStyle()) {}

  void file(const std::string& path, std::string what) {
    if (path.empty()) return;
    if (const auto id = system_.fileIdentity(path)) files_.push_back({*id, what});
    // Not there yet, or not for long: known by its folder and name too.
    named(path, what);
  }
  void named(const std::string& path, std::string what) {
    const std::string folder = platform::folderPart(path, style_);
    if (folder.empty()) return;
    if (const auto id = system_.fileIdentity(folder)) {
      names_.push_back({*id, platform::fileNamePart(path, style_), std::move(what)});
    }
  }
  void folder(const std::string& path, std::string what) {
    if (const auto id = system_.fileIdentity(path); id && id->folder) {
      folders_.push_back({*id, std::move(what)});
    }
  }

  // Why the path is one of them, or lies in a folder the run deletes.
  std::string conflict(const std::string& path) const {
    const std::string full = system_.fullPath(path);
    if (const auto id = system_.fileIdentity(full)) {
      for (const auto& [known, what] : files_) {
        if (known == *id) return "it is " + what;
      }
    }
    std::string folder = platform::folderPart(full, style_);
    const std::string name = platform::fileNamePart(full, style_);
    bool parent = true;
    for (int depth = 0; !folder.empty() && depth < 4096; ++depth) {
      if (const auto id = system_.fileIdentity(folder)) {
        for (const auto& [known, what] : folders_) {
          if (known == *id) return "it lies in " + what;
        }
        for (const auto& place : names_) {
          if (parent && place.folder == *id && sameName(place.name, name)) {
            return "it is " + place.what;
          }
        }
      }
      parent = false;
      const std::string up =
          platform::folderPart(platform::withoutTrailingSeparators(folder, style_), style_);
      if (up.size() >= folder.size()) break;
      folder = up;
    }
    return {};
  }

 private:
  struct Name {
    platform::FileIdentity folder;
    std::string name;
    std::string what;
  };

  bool sameName(const std::string& a, const std::string& b) const {
    return style_ == platform::PathStyle::Windows ? platform::profile::equalsIgnoringCase(a, b)
                                                  : a == b;
  }
  platform::System& system_;
  platform::PathStyle style_;
  std::vector<std::pair<platform::FileIdentity, std::string>> files_;
  std::vector<std::pair<platform::FileIdentity, std::string>> folders_;
  std::vector<Name> names_;
};

// A value the run would act on, as the run resolves it; empty for one it
// refuses.
std::string placeNamed(const std::string& value, platform::PathStyle style) {
  return namesOnePlace(value, style) ? placeOf(value, style) : std::string();
}

}  // namespace

RunSession::RunSession(platform::System& system, UninstallState state)
    : system_(system), state_(std::move(state)) {}

const UninstallState& RunSession::state() {
  if (state_.ProgramFolder.empty()) {
    state_ = uninstallStateFor(system_.programPath(), system_.pathStyle());
  }
  return state_;
}

bool RunSession::claim(std::unique_ptr<RunClaim> claim) {
  claim_ = std::move(claim);
  if (claim_ && !claim_->held()) {
    status_ = kExitAnotherRun;
    return false;
  }
  return true;
}

LogState RunSession::open() {
  if (opened_) return *opened_;
  const std::string path = logPath();
  const platform::FileLookup found = system_.lookUpRegularFile(path);
  // Only a log the system says is not there is missing: one it cannot look
  // at (a folder on the way the user may not enter) may well be there, with
  // the product still installed.
  if (found.presence == platform::Presence::Unknown) {
    unreadable_ = found.error;
    opened_ = LogState::Unreadable;
    status_ = kExitLogUnreadable;
    return *opened_;
  }
  if (found.presence != platform::Presence::Present) {
    opened_ = LogState::Missing;
    status_ = kExitNoLog;
    return *opened_;
  }
  log_ = readLogContained(system_, path);
  if (log_.readFailure) {
    unreadable_ = *log_.readFailure;
    opened_ = LogState::Unreadable;
    status_ = kExitLogUnreadable;
    return *opened_;
  }
  state_.ProductName = log_.productName;
  opened_ = LogState::Ready;
  return *opened_;
}

std::string RunSession::ownFileConflict(const std::string& path) {
  const platform::PathStyle style = system_.pathStyle();
  RunPlaces places(system_);
  places.file(logPath(), "the uninstall log");
  places.file(system_.programPath(), "the uninstaller itself");
  if (opened_ == LogState::Ready) {
    const auto each = [&](LogList list, auto act) {
      for (const std::string& line : log_[list]) act(EntryValue(line));
    };
    for (const LogList list : {LogList::Path, LogList::SharedFolder, LogList::ShortCut}) {
      each(list, [&](const std::string& value) {
        if (const std::string folder = placeNamed(value, style); !folder.empty()) {
          places.folder(folder, "the folder " + folder + ", which the run deletes");
        }
      });
    }
    each(LogList::File, [&](const std::string& value) {
      const std::string file = placeNamed(value, style);
      places.file(file, "the file " + file + ", which the run deletes");
    });
    for (const Step step : {Step::Renames, Step::RenamesDex}) {
      each(*stepInfo(step).list, [&](const std::string& value) {
        if (!namesOnePlace(value, style)) return;
        const std::string from = placeOf(value + std::string(switchedOffSuffix(step)), style);
        const std::string to = placeOf(value + ".bgl", style);
        places.file(from, "the switched-off file " + from + ", which the run renames");
        places.named(to, "the name " + to + ", which the run gives a switched-off file back");
      });
    }
    each(LogList::SceneryCfg, [&](const std::string& value) {
      const std::string named = placeNamed(value, style);
      const std::string folder = platform::folderPart(named, style);
      if (folder.empty()) return;
      places.file(named, "the file " + named + ", which names the scenery library");
      const std::string library = folder + std::string(kSceneryLibraryName);
      places.file(system_.findFile(library), "the scenery library, which the run edits");
      places.named(library, "the scenery library, which the run edits");
      places.named(sceneryBackupPath(folder, state().ProductName, style),
                   "the scenery library's backup, which the run writes");
    });
    for (const LogList list : {LogList::DllRun, LogList::DllRunShared}) {
      each(list, [&](const std::string& value) {
        std::array<std::string, 1> library;
        SplitFields(value, "@", library);
        const std::string file = placeNamed(library[0], style);
        places.file(file, "the hook library " + file);
      });
    }
    if (log_.runFile) {
      const std::string file = placeNamed(*log_.runFile, style);
      places.file(file, "the run file " + file);
    }
  }
  return places.conflict(path);
}

void RunSession::refuseCommandLine() { status_ = kExitWrongCommandLine; }

void RunSession::interrupted() { status_ = kExitSomethingStayed; }

void RunSession::runLogIncomplete() {
  runLogIncomplete_ = true;
  if (status_ == kExitRemoved || status_ == kExitRestartNeeded) status_ = kExitRunLogIncomplete;
}

platform::InUseLook RunSession::filesInUse() {
  if (open() != LogState::Ready) return {};
  return core::filesInUse(system_, log_);
}

const RunRecord& RunSession::run(Reporter& reporter, platform::WindowHandle owner,
                                 RunFilePolicy runFile) {
  if (ran_) return record_;
  if (open() != LogState::Ready)
    throw std::logic_error("the removal run needs a log that was read");
  ran_ = true;
  record_ = RemovalRun(system_, state(), log_, reporter, owner, runFile);
  state_.RemovalDone = true;
  if (!record_.listed().empty()) list_ = SaveRecord(system_, state_, record_);
  decideAfterRun();
  return record_;
}

void RunSession::decideAfterRun() {
  if (record_.itemStayed()) {
    status_ = kExitSomethingStayed;
  } else if (record_.waitingForRestart() > 0) {
    status_ = kExitRestartNeeded;
  } else {
    status_ = kExitRemoved;
  }
  if (runLogIncomplete_) runLogIncomplete();
}

bool RunSession::startSelfRemoval(std::string& why) {
  try {
    StartSelfRemoval(system_);
    return true;
  } catch (const SelfRemovalFailed& failed) {
    why = failed.what();
  }
  if (status_ == kExitRemoved || status_ == kExitRestartNeeded ||
      status_ == kExitRunLogIncomplete) {
    status_ = kExitSomethingStayed;
  }
  return false;
}

}  // namespace core
