// Cleanup of the simulator's scenery library.
#include "core/scenery.h"

#include <unordered_set>

#include "platform/profile_format.h"

namespace core {

void RemoveSceneryAreas(platform::System& system, const std::string& sceneryPath,
                        const std::string& matchText) {
  std::vector<std::string> chosen;
  // Section names match as the profile service matches them.
  std::unordered_set<std::string, platform::profile::NameHash, platform::profile::NameEqual>
      chosenNames;
  {
    const std::unique_ptr<platform::ProfileReader> reader = system.openProfile(sceneryPath);
    for (const std::string& section : reader->sectionNames()) {
      // A repeated section name reads the first section of that name; it is
      // chosen once, so that a second section of the name is never erased on
      // the strength of the first one's title.
      if (chosenNames.contains(section)) continue;
      const std::optional<std::string> title = reader->value(section, "Title");
      if (title && !title->empty() && matchText.find(*title) != std::string::npos) {
        chosen.push_back(section);
        chosenNames.insert(section);
      }
    }
  }
  if (chosen.empty()) return;
  if (!system.eraseProfileSections(sceneryPath, chosen)) {
    throw SceneryEditFailed("the scenery library could not be rewritten: " + sceneryPath);
  }
}

}  // namespace core
