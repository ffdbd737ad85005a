// The counts of a preview's changes, for the summaries.
#include "tools/preview/render_support.h"

#include <vector>

namespace preview {

// Counts each distinct change once, and tallies a kind only where the change would take effect, so
// a repeated or absent target adds nothing to the summaries.
ActionCounts countActions(const Report& report) {
  ActionCounts counts;
  auto add = [&](const Event& action) {
    switch (action.kind) {
      case EventKind::DeleteFolder:
        if (!action.exists) break;
        ++counts.folders;
        counts.folderFiles += action.size().files;
        counts.folderBytes += action.size().bytes;
        break;
      case EventKind::DeleteFile:
        if (!action.exists || action.readOnly) break;
        ++counts.files;
        counts.fileBytes += action.bytes;
        break;
      case EventKind::DeleteKey:
        // The key itself plus its existing subkeys gathered for the tree: a key with two such
        // subkeys counts 3.
        if (action.exists) counts.keys += 1 + action.subkeys().size();
        break;
      case EventKind::MoveFile:
        // Counted as a rename only when the source exists and nothing is at the target yet.
        if (action.exists && !action.targetExists) ++counts.renames;
        break;
      case EventKind::EraseAreas:
        counts.areas += action.areas().size();
        break;
      case EventKind::CallHook:
        if (action.hookCall().probe.libraryLoads && action.hookCall().probe.routineFound)
          ++counts.hooks;
        break;
      case EventKind::Launch:
        ++counts.launches;
        break;
      default:
        break;
    }
  };
  // Repeats of the same deletion or move are dropped first, so `changes` matches
  // Report::actionCount.
  const std::vector<const Event*> actions = distinctActions(report);
  counts.changes = actions.size();
  for (const Event* action : actions) add(*action);
  return counts;
}

}  // namespace preview
