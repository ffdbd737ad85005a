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
// Whether a path (the run log's) is one of the places the run acts on, or
// lies in a folder the run deletes, by identity: whatever spelling, case,
// link or hard link names it. The path is looked at once; each place only
// as far as the answer needs: a place is looked at only when the path is
// there to be it, or when its name is the path's own.
class RunPlaces {
 public:
  RunPlaces(platform::System& system, const std::string& path)
      : system_(system), style_(system.pathStyle()) {
    const std::string full = system_.fullPath(path);
    target_ = system_.fileIdentity(full);
    name_ = platform::fileNamePart(full, style_);
    std::string folder = platform::folderPart(full, style_);
    for (int depth = 0; !folder.empty() && depth < 4096; ++depth) {
      chain_.push_back(system_.fileIdentity(folder));
      const std::string up =
          platform::folderPart(platform::withoutTrailingSeparators(folder, style_), style_);
      if (up.size() >= folder.size()) break;
      folder = up;
    }
  }

  // The first place found to be the path, and why; empty while none is.
  const std::string& conflict() const { return conflict_; }

  void file(const std::string& path, const std::string& what) {
    if (path.empty() || !conflict_.empty()) return;
    // A path that is not there is no file that is: it can only be a name.
    if (target_) {
      if (const auto id = system_.fileIdentity(path); id && *id == *target_) {
        conflict_ = "it is " + what;
        return;
      }
    }
    named(path, what);
  }
  void named(const std::string& path, const std::string& what) {
    if (path.empty() || !conflict_.empty() || chain_.empty() || !chain_.front()) return;
    if (!sameName(platform::fileNamePart(path, style_), name_)) return;
    const std::string folder = platform::folderPart(path, style_);
    if (folder.empty()) return;
    if (const auto id = system_.fileIdentity(folder); id && *id == *chain_.front()) {
      conflict_ = "it is " + what;
    }
  }
  void folder(const std::string& path, const std::string& what) {
    if (path.empty() || !conflict_.empty()) return;
    const auto id = system_.fileIdentity(path);
    if (!id || !id->folder) return;
    for (const std::optional<platform::FileIdentity>& above : chain_) {
      if (above && *above == *id) {
        conflict_ = "it lies in " + what;
        return;
      }
    }
  }

 private:
  bool sameName(const std::string& a, const std::string& b) const {
    return style_ == platform::PathStyle::Windows ? platform::profile::equalsIgnoringCase(a, b)
                                                  : a == b;
  }
  platform::System& system_;
  platform::PathStyle style_;
  std::optional<platform::FileIdentity> target_;
  std::string name_;
  // The identities of the folders that hold the path, nearest first.
  std::vector<std::optional<platform::FileIdentity>> chain_;
  std::string conflict_;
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
  RunPlaces places(system_, path);
  places.file(logPath(), "the uninstall log");
  places.file(system_.programPath(), "the uninstaller itself");
  if (opened_ == LogState::Ready) {
    const auto each = [&](LogList list, auto act) {
      for (const std::string_view line : log_[list]) act(EntryValue(line));
    };
    for (const LogList list : listsNaming({ItemKind::Folder, ItemKind::ShortcutFolder})) {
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
  return places.conflict();
}

void RunSession::refuseCommandLine() { status_ = kExitWrongCommandLine; }

void RunSession::interrupted() { status_ = kExitSomethingStayed; }

void RunSession::runLogIncomplete() {
  runLogIncomplete_ = true;
  if (status_ == kExitRemoved || status_ == kExitRestartNeeded) status_ = kExitRunLogIncomplete;
}

platform::InUseLook RunSession::filesInUse() {
  if (open() != LogState::Ready) return {};
  platform::InUseLook look = core::filesInUse(system_, log_);
  seen_ = look.seen;
  return look;
}

const RunRecord& RunSession::run(Reporter& reporter, platform::WindowHandle owner,
                                 RunFilePolicy runFile) {
  if (ran_) return record_;
  if (open() != LogState::Ready)
    throw std::logic_error("the removal run needs a log that was read");
  ran_ = true;
  record_ = RemovalRun(system_, state(), log_, reporter, owner, runFile, &seen_);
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
