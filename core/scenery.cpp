// Cleanup of the simulator's scenery library.
#include "core/scenery.h"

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

void RemoveSceneryAreas(platform::System& system, const std::string& sceneryPath,
                        const std::string& matchText) {
  switch (system.eraseChosenSections(sceneryPath, areasMatching({matchText}))) {
    case platform::ProfileEdit::NothingChosen:
    case platform::ProfileEdit::Done:
      return;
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
  return system.backUpProfile(sceneryPath, areasMatching(std::move(matchTexts)), backupPath);
}

}  // namespace core
