// Cleanup of the simulator's scenery library.
#include "core/scenery.h"

#include <algorithm>
#include <unordered_set>

#include "platform/profile_format.h"

namespace core {

platform::SectionChooser areasMatching(std::vector<std::string> matchTexts) {
  return [texts = std::move(matchTexts)](platform::ProfileReader& reader) {
    std::vector<std::string> chosen;
    // Section names match as the profile service matches them.
    std::unordered_set<std::string, platform::profile::NameHash, platform::profile::NameEqual>
        chosenNames;
    for (const std::string& section : reader.sectionNames()) {
      // A repeated section name reads the first section of that name; it is
      // chosen once, so that a second section of the name is never erased on
      // the strength of the first one's title.
      if (chosenNames.contains(section)) continue;
      const std::optional<std::string> title = reader.value(section, "Title");
      if (!title || title->empty()) continue;
      for (const std::string& text : texts) {
        if (text.find(*title) != std::string::npos) {
          chosen.push_back(section);
          chosenNames.insert(section);
          break;
        }
      }
    }
    return chosen;
  };
}

bool RemoveSceneryAreas(platform::System& system, const std::string& sceneryPath,
                        const std::string& matchText) {
  switch (system.eraseChosenSections(sceneryPath, areasMatching({matchText}))) {
    case platform::ProfileEdit::NothingChosen:
      return false;
    case platform::ProfileEdit::Done:
      return true;
    case platform::ProfileEdit::SeveralNames:
      throw SceneryLibraryHasSeveralNames("the scenery library has more than one name: " +
                                          sceneryPath);
    case platform::ProfileEdit::Failed:
      break;
  }
  throw SceneryEditFailed("the scenery library could not be rewritten: " + sceneryPath);
}

platform::ProfileEdit BackUpSceneryLibrary(platform::System& system, const std::string& sceneryPath,
                                           const std::string& backupPath,
                                           std::vector<std::string> matchTexts) {
  const platform::SectionChooser choose = areasMatching(std::move(matchTexts));
  using NameSet =
      std::unordered_set<std::string, platform::profile::NameHash, platform::profile::NameEqual>;
  // A run stopped between its erases left a library with some of the
  // product's areas; the backup it wrote before holds all of them. That
  // backup stays: it is nearer the original than the library is now.
  NameSet inBackup;
  if (system.isRegularFile(backupPath)) {
    const std::unique_ptr<platform::ProfileReader> reader = system.openProfile(backupPath);
    for (std::string& section : choose(*reader)) inBackup.insert(std::move(section));
  }
  bool backupIsFuller = false;
  const platform::ProfileEdit outcome = system.backUpProfile(
      sceneryPath,
      [&](platform::ProfileReader& library) {
        std::vector<std::string> chosen = choose(library);
        backupIsFuller = !chosen.empty() && inBackup.size() > chosen.size() &&
                         std::all_of(chosen.begin(), chosen.end(), [&](const std::string& section) {
                           return inBackup.contains(section);
                         });
        return backupIsFuller ? std::vector<std::string>() : chosen;
      },
      backupPath);
  return backupIsFuller && outcome == platform::ProfileEdit::NothingChosen
             ? platform::ProfileEdit::Done
             : outcome;
}

}  // namespace core
