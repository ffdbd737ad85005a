// Every call a removal makes of the system, failed in turn: for a demo
// installation that uses every list of the log, a clean run's calls are
// counted, then the installation is laid out afresh for each call and each
// error that kind of call can meet, a run is made with that call failing,
// and what must hold after any failure is checked:
//   - nothing outside the listed items changed (tree and registry);
//   - every entry of the log has an outcome;
//   - every listed item still there is in the record of what stayed with the
//     injected error named (or waits for the next restart, or is a shared
//     part kept while a marker is there), and then the status is not 0 or 5;
//   - the scenery library is the original with the product's areas taken
//     out or not, byte for byte, and its backup, where written, is the
//     original;
//   - a second run without faults removes the rest: status 0, same backup.
// The regular run fails every call once, each kind of call meeting each of
// its errors at least once, and then every call with all later ones failing
// too; UNINSTALLER_FULL_SWEEP=1 fails every call with every error it can
// meet (scripts/fault-sweep.sh, run before a release).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "core/session.h"
#include "core/steps.h"
#include "demo/installation.h"
#include "tests/support/fault_system.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CallKind;
using testing_support::ErrorKind;
using testing_support::FaultSystem;

constexpr std::string_view kFolderMark = "<folder>";

// The files and folders below a folder, each with its bytes, by their path
// relative to it.
std::map<std::string, std::string> treeOf(const std::string& root) {
  std::map<std::string, std::string> tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string relative = fs::relative(it->path(), root, error).generic_string();
    tree[relative] = it->is_directory() ? std::string(kFolderMark)
                                        : testing_support::readFile(it->path().string());
  }
  return tree;
}

// The keys below a key (itself included), by their path.
void keysBelow(platform::System& system, const platform::RegistryKey* parent,
               const std::string& name, const std::string& path, std::set<std::string>& keys) {
  const std::unique_ptr<platform::RegistryKey> key = system.openKey(parent, name);
  if (!key) return;
  keys.insert(path);
  const std::optional<platform::RegistryKeyInfo> info = system.queryKeyInfo(*key);
  if (!info) return;
  for (std::uint32_t index = 0; index < info->subkeyCount; ++index) {
    if (const auto subkey = system.enumKey(*key, index, info->maxSubkeyNameLength + 1)) {
      keysBelow(system, key.get(), *subkey, path + "\\" + *subkey, keys);
    }
  }
}

void deleteKeyTree(platform::System& system, const platform::RegistryKey* parent,
                   const std::string& name) {
  if (const std::unique_ptr<platform::RegistryKey> key = system.openKey(parent, name)) {
    if (const auto info = system.queryKeyInfo(*key)) {
      for (std::uint32_t index = info->subkeyCount; index-- > 0;) {
        if (const auto subkey = system.enumKey(*key, index, info->maxSubkeyNameLength + 1)) {
          deleteKeyTree(system, key.get(), *subkey);
        }
      }
    }
  }
  system.deleteKey(parent, name);
}

// The text without the first occurrence of the part; the text when it has
// none.
std::string without(std::string text, const std::string& part) {
  if (const std::size_t at = text.find(part); at != std::string::npos) text.erase(at, part.size());
  return text;
}

// One section of a CR LF profile text, from its header to the next one.
std::string sectionText(const std::string& text, const std::string& header) {
  const std::size_t begin = text.find(header);
  if (begin == std::string::npos) return {};
  const std::size_t end = text.find("\r\n[", begin);
  return text.substr(begin, end == std::string::npos ? std::string::npos : end + 2 - begin);
}

struct Fault {
  std::size_t at = 0;  // 0: none
  ErrorKind error = ErrorKind::IoError;
  bool andLater = false;
};

std::string describe(const Fault& fault, const std::vector<CallKind>& calls) {
  std::string text = "call " + std::to_string(fault.at);
  if (fault.at >= 1 && fault.at <= calls.size()) {
    text += " (" + std::string(testing_support::callKindName(calls[fault.at - 1])) + ")";
  }
  text += " failing with " + std::string(testing_support::errorKindName(fault.error));
  if (fault.andLater) text += " and every call after it";
  return text;
}

class FaultSweep : public ::testing::TestWithParam<bool>, protected testing_support::RunScene {
 protected:
  bool markerPresent() const { return GetParam(); }

  struct Laid {
    demo::Installation in;
    std::string vendorKey;  // the registry key that holds the product's and another one's
    std::map<std::string, std::string> tree;
    std::set<std::string> keys;
  };

  Laid layOut() {
    const std::string root = folder / ("run" + std::to_string(++runs_));
    testing_support::makeFolder(root);
    Laid laid;
    laid.vendorKey = testing_support::uniqueRegistryKey("Brenwick");
    demo::Options options;
    options.hookLibrary = testing_support::hookLibraryPath();
    options.runFile = testing_support::runRecorderPath();
    options.sharedInUse = markerPresent();
    options.registryKey = laid.vendorKey + "\\My Airfield";
    laid.in = demo::layOut(*system, root, options);
    demo::createRegistryKey(laid.vendorKey + "\\Other Product\\Settings");
    laid.tree = treeOf(root);
    keysBelow(*system, nullptr, laid.vendorKey, laid.vendorKey, laid.keys);
    return laid;
  }

  void cleanUp(const Laid& laid, const std::string& listOfWhatStayed) {
    deleteKeyTree(*system, nullptr, laid.vendorKey);
    testing_support::removeWithContents(laid.in.root);
    // Kept in the temporary folder when it could not be kept beside the
    // uninstaller's folder.
    if (!listOfWhatStayed.empty()) fs::remove(listOfWhatStayed);
    fs::remove(hookRecord);
  }

  struct Session {
    int status = 0;
    core::LogState opened = core::LogState::Missing;
    core::RunRecord record;
    core::LogContents log;
    std::string unreadable;
    std::string list;
  };

  static Session runSession(platform::System& on, const demo::Installation& in) {
    core::RunSession session(on, core::uninstallStateFor(in.programPath, on.pathStyle()));
    Session told;
    told.opened = session.open();
    if (told.opened == core::LogState::Ready) {
      session.filesInUse();
      testing_support::RecordingReporter reporter;
      told.record = session.run(reporter, nullptr);
      told.list = session.listOfWhatStayed();
    }
    told.status = session.status();
    told.log = session.log();
    told.unreadable = session.unreadableReason();
    return told;
  }

  // A clean run's calls, in order.
  std::vector<CallKind> countCalls() {
    const Laid laid = layOut();
    FaultSystem faults(*system);
    const Session clean = runSession(faults, laid.in);
    EXPECT_EQ(clean.status, core::kExitRemoved) << core::describe(clean.record, "\n");
    cleanUp(laid, clean.list);
    return faults.calls();
  }

  // Runs with the fault and checks everything that must hold; the breaks
  // found, each a line.
  std::vector<std::string> check(const Fault& fault, const std::vector<CallKind>& calls) {
    const Laid laid = layOut();
    const demo::Installation& in = laid.in;
    FaultSystem faults(*system);
    faults.failAt(fault.at, fault.error, fault.andLater);
    const Session first = runSession(faults, in);
    const std::vector<std::string>& injected = faults.injected();

    std::vector<std::string> breaks;
    const auto broken = [&](const std::string& what) {
      breaks.push_back(describe(fault, calls) + ": " + what);
    };
    const auto namesInjected = [&](const std::string& reason) {
      return std::any_of(injected.begin(), injected.end(), [&](const std::string& error) {
        return reason.find(error) != std::string::npos;
      });
    };

    // The listed items, relative to the root as the tree names them.
    const auto relative = [&](const std::string& path) {
      std::string text = path.substr(in.root.size());
      std::replace(text.begin(), text.end(), '\\', '/');
      return text;
    };
    std::vector<std::string> listed = {relative(in.productFolder),
                                       relative(in.shortcutFolder),
                                       relative(in.manualFile),
                                       relative(in.switchedOff + ".off"),
                                       relative(in.switchedOff + ".bgl"),
                                       relative(in.switchedOffDex + ".bgl.off_dex"),
                                       relative(in.switchedOffDex + ".bgl"),
                                       relative(in.sceneryLibrary),
                                       relative(in.logPath),
                                       fs::path(in.sceneryBackup).filename().string()};
    if (first.list.starts_with(in.root)) listed.push_back(relative(first.list));
    if (!markerPresent()) listed.push_back(relative(in.sharedFolder));
    const auto isListed = [&](const std::string& path) {
      return std::any_of(listed.begin(), listed.end(), [&](const std::string& item) {
        return path == item || path.starts_with(item + "/") ||
               fs::path(path).filename().string() == item;
      });
    };
    const std::map<std::string, std::string> after = treeOf(in.root);
    for (const auto& [path, bytes] : laid.tree) {
      if (isListed(path)) continue;
      const auto found = after.find(path);
      if (found == after.end()) {
        broken("changed outside the listed items: " + path + " is gone");
      } else if (found->second != bytes) {
        broken("changed outside the listed items: " + path);
      }
    }
    for (const auto& [path, bytes] : after) {
      if (!isListed(path) && !laid.tree.contains(path)) {
        broken("changed outside the listed items: " + path + " is new");
      }
    }
    std::set<std::string> keys;
    keysBelow(*system, nullptr, laid.vendorKey, laid.vendorKey, keys);
    for (const std::string& key : laid.keys) {
      if (!key.starts_with(in.registryKey) && !keys.contains(key)) {
        broken("registry key outside the listed ones is gone: " + key);
      }
    }
    for (const std::string& key : keys) {
      if (!laid.keys.contains(key)) broken("registry key is new: " + key);
    }

    // The scenery library: each of the product's areas there or not, the
    // rest as it was; the backup the original.
    const std::string& original = in.sceneryLibraryOriginal;
    const std::string productArea = sectionText(original, "[Area.002]");
    const std::string sharedArea = sectionText(original, "[Area.003]");
    const std::string library = testing_support::exists(in.sceneryLibrary)
                                    ? testing_support::readFile(in.sceneryLibrary)
                                    : "<gone>";
    const bool productAreaThere = library.find("Title=My Airfield") != std::string::npos;
    const bool sharedAreaThere = library.find("Title=Brenwick Shared Library") != std::string::npos;
    std::string expected = original;
    if (!productAreaThere) expected = without(expected, productArea);
    if (!sharedAreaThere) expected = without(expected, sharedArea);
    if (library != expected) broken("the scenery library is not the original less some areas");
    if (markerPresent() && !sharedAreaThere) broken("a shared area went while a marker is there");
    if (testing_support::exists(in.sceneryBackup) &&
        testing_support::readFile(in.sceneryBackup) != original) {
      broken("the backup is not the original library");
    }

    if (first.opened != core::LogState::Ready) {
      // Nothing may have been done: everything compared whole above, the
      // listed items included.
      if (treeOf(in.root) != laid.tree) broken("the log was not read, but the tree changed");
      if (first.status != core::kExitNoLog && first.status != core::kExitLogUnreadable) {
        broken("the log was not read, yet the status is " + std::to_string(first.status));
      }
      if (first.opened == core::LogState::Unreadable && !namesInjected(first.unreadable)) {
        broken("the unreadable log's reason does not name the error: " + first.unreadable);
      }
    } else {
      const core::RunRecord& record = first.record;
      // Every entry has an outcome.
      for (const core::StepInfo& info : core::kSteps) {
        const std::size_t count = info.list                          ? first.log[*info.list].size()
                                  : info.step == core::Step::ReadLog ? 0
                                  : info.step == core::Step::RunFile ? (first.log.runFile ? 1 : 0)
                                                                     : 1;
        for (std::size_t index = 0; index < count; ++index) {
          const bool told = std::any_of(
              record.outcomes.begin(), record.outcomes.end(), [&](const core::EntryOutcome& o) {
                return o.entry.step == info.step && o.entry.index == index;
              });
          if (!told) {
            broken("no outcome for entry " + std::to_string(index) + " of step " +
                   std::string(info.title));
          }
        }
      }
      const auto outcomesOf = [&](const std::string& item) {
        std::vector<const core::EntryOutcome*> found;
        for (const core::EntryOutcome& o : record.outcomes) {
          if (o.item == item) found.push_back(&o);
        }
        return found;
      };
      // An item still there is told: stayed with the injected error named,
      // waiting for a restart, or a shared part kept for another product.
      const auto toldStaying = [&](const std::string& item, bool shared) -> bool {
        // The shared steps are skipped whole, each entry naming its value.
        if (shared && record.sharedInUse()) return true;
        for (const core::EntryOutcome* o : outcomesOf(item)) {
          if (o->outcome == core::Outcome::Stayed && namesInjected(o->reason())) return true;
          if (o->outcome == core::Outcome::ScheduledForRestart) return true;
        }
        return false;
      };
      const auto checkItem = [&](const std::string& path, bool there, const std::string& item,
                                 bool shared) {
        if (there && !toldStaying(item, shared)) {
          std::string told;
          for (const core::EntryOutcome* o : outcomesOf(item))
            told += " [" + core::outcomeLine(*o) + "]";
          broken(path + " is still there, and the record does not say why:" +
                 (told.empty() ? std::string(" nothing") : told));
        }
      };
      using testing_support::exists;
      checkItem(in.productFolder, exists(in.productFolder), in.productFolder, false);
      checkItem(in.shortcutFolder, exists(in.shortcutFolder), in.shortcutFolder, false);
      checkItem(in.manualFile, exists(in.manualFile), in.manualFile, false);
      checkItem(in.switchedOff + ".off", exists(in.switchedOff + ".off"), in.switchedOff + ".off",
                false);
      checkItem(in.switchedOffDex + ".bgl.off_dex", exists(in.switchedOffDex + ".bgl.off_dex"),
                in.switchedOffDex + ".bgl.off_dex", false);
      checkItem(in.registryKey, demo::registryKeyExists(in.registryKey), in.registryKey, false);
      if (!markerPresent()) {
        checkItem(in.sharedFolder, exists(in.sharedFolder), in.sharedFolder, true);
      }
      checkItem(in.sceneryLibrary + " (the product's area)", productAreaThere, in.sceneryLibrary,
                false);
      checkItem(in.sceneryLibrary + " (the shared area)", sharedAreaThere && !markerPresent(),
                in.sceneryLibrary, true);
      // Every hook entry was called, or the record says why not.
      for (const core::EntryOutcome& o : record.outcomes) {
        if (o.kind != core::ItemKind::Hook || o.outcome == core::Outcome::Done) continue;
        const bool kept =
            o.outcome == core::Outcome::Skipped && (o.rule == core::Rule::SharedInUse);
        if (!kept && !(o.outcome == core::Outcome::Stayed && namesInjected(o.reason()))) {
          broken("a hook was not called, and the record does not say why: " + core::outcomeLine(o));
        }
      }
      for (const core::EntryOutcome& o : record.outcomes) {
        if (o.kind == core::ItemKind::RunFile && o.outcome != core::Outcome::Done &&
            !(o.outcome == core::Outcome::Stayed && namesInjected(o.reason()))) {
          broken("the run file was not started, and the record does not say why: " +
                 core::outcomeLine(o));
        }
      }
      // The run file is no item of the product: one that could not be
      // started is told and listed as a note, and leaves the status alone.
      if (record.itemStayed() &&
          (first.status == core::kExitRemoved || first.status == core::kExitRestartNeeded)) {
        broken("something stayed, yet the status is " + std::to_string(first.status));
      }
      if (!record.itemStayed() && first.status == core::kExitSomethingStayed) {
        broken("nothing of the product stayed, yet the status is 1");
      }
    }

    // A second run, without faults, removes the rest.
    // What waits for the next restart is not left: the machine removes it.
    const auto left = [&](const std::string& path) {
      return testing_support::exists(path) &&
             std::none_of(first.record.outcomes.begin(), first.record.outcomes.end(),
                          [&](const core::EntryOutcome& o) {
                            return o.item == path &&
                                   o.outcome == core::Outcome::ScheduledForRestart;
                          });
    };
    const bool logThere = testing_support::exists(in.logPath);
    const auto anythingLeft = [&] {
      return left(in.productFolder) || left(in.manualFile) || left(in.shortcutFolder) ||
             left(in.switchedOff + ".off") || left(in.switchedOffDex + ".bgl.off_dex") ||
             demo::registryKeyExists(in.registryKey) ||
             (!markerPresent() && left(in.sharedFolder)) ||
             !testing_support::exists(in.sceneryLibrary) ||
             testing_support::readFile(in.sceneryLibrary) != in.sceneryLibraryExpected;
    };
    const bool leftByTheFirst = anythingLeft();
    const Session second = runSession(*system, in);
    if (!logThere) {
      if (leftByTheFirst) broken("the uninstall log is gone while listed items stayed");
    } else if (second.status != core::kExitRemoved || anythingLeft()) {
      broken("a second run did not complete the removal: status " + std::to_string(second.status) +
             "\n" + core::describe(second.record, "\n"));
    }
    if (testing_support::exists(in.sceneryBackup) &&
        testing_support::readFile(in.sceneryBackup) != original) {
      broken("after the second run, the backup is not the original library");
    }
    cleanUp(laid, first.list);
    if (!second.list.empty() && second.list != first.list) fs::remove(second.list);
    return breaks;
  }

  int runs_ = 0;
};

bool fullSweep() {
  const char* full = std::getenv("UNINSTALLER_FULL_SWEEP");
  return full != nullptr && std::string(full) == "1";
}

TEST_P(FaultSweep, EveryFailureIsTold) {
  const std::vector<CallKind> calls = countCalls();
  ASSERT_GT(calls.size(), 50u) << "a clean run makes more calls than that";

  // Which faults to make: every call failing once, with an error its kind
  // can meet, in turn, so that every kind meets each of its errors where it
  // is called often enough, and the last call of a kind every error not met
  // yet; then every call with all the later ones failing too. The full
  // sweep fails every call with every error.
  std::vector<Fault> faults;
  std::map<CallKind, std::size_t> seen;
  std::map<CallKind, std::size_t> total;
  for (const CallKind kind : calls) ++total[kind];
  std::set<ErrorKind> kinds;
  for (std::size_t at = 1; at <= calls.size(); ++at) {
    const CallKind kind = calls[at - 1];
    const std::span<const ErrorKind> errors = testing_support::errorsOf(kind);
    const std::size_t nth = seen[kind]++;
    if (fullSweep()) {
      for (const ErrorKind error : errors) faults.push_back({at, error, false});
    } else {
      faults.push_back({at, errors[nth % errors.size()], false});
      if (nth + 1 == total[kind]) {
        for (std::size_t more = nth + 1; more < errors.size(); ++more) {
          faults.push_back({at, errors[more], false});
        }
      }
    }
    faults.push_back({at, errors[nth % errors.size()], true});
    for (const ErrorKind error : errors) kinds.insert(error);
  }

  const auto started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration slowest{};
  std::vector<std::string> breaks;
  for (const Fault& fault : faults) {
    const auto begun = std::chrono::steady_clock::now();
    for (std::string& found : check(fault, calls)) breaks.push_back(std::move(found));
    slowest = std::max(slowest, std::chrono::steady_clock::now() - begun);
  }
  const auto took = std::chrono::steady_clock::now() - started;

  for (const std::string& found : breaks) ADD_FAILURE() << found;
  std::cout << "marker " << (markerPresent() ? "present" : "absent") << ": " << faults.size()
            << " runs in " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms\n";
  std::cout << calls.size() << " calls failed in turn over " << kinds.size()
            << " error kinds: " << breaks.size() << " invariant breaks" << std::endl;
  // Not a measure of speed: a run that takes this long hangs.
  EXPECT_LT(slowest, std::chrono::minutes(1));
}

INSTANTIATE_TEST_SUITE_P(Marker, FaultSweep, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "SharedMarkerPresent" : "SharedMarkerAbsent";
                         });

}  // namespace
