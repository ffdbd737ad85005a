// The rules by which the removal run reads a value of the log, for the run
// and for everything that must read values as the run does (the preview's
// audit after a removal).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/steps.h"
#include "platform/paths.h"

namespace core {

// A value that does not name one place by itself ("folder", ".", "C:folder",
// "\folder") would act on whatever the current folder or drive happens to
// be: the run never acts on it.
inline bool namesOnePlace(std::string_view value, platform::PathStyle style) {
  return platform::isAbsolutePath(value, style);
}

// The place a value names: its "." and ".." resolved by the text before
// anything else sees it, as Windows does, so that "<link>/." names the link
// and "<link>/.." the folder holding it, never the link's target.
inline std::string placeOf(std::string_view value, platform::PathStyle style) {
  return platform::resolveDots(value, style);
}

// The key below HKEY_LOCAL_MACHINE a "Registry" value names, without its
// leading "\"; nothing for HKEY_LOCAL_MACHINE itself and the keys right below
// it ("SOFTWARE", "SYSTEM", ...), which hold every program's keys and are
// never deleted however they are spelt.
inline std::optional<std::string> registryKeyToDelete(std::string_view value,
                                                      platform::PathStyle style) {
  if (platform::registryKeyDepth(value, style) < 2) return std::nullopt;
  std::string key(value);
  if (key.front() == '\\') key.erase(0, 1);
  return key;
}

// What a switched-off scenery file's name adds to the value of its entry.
inline std::string_view switchedOffSuffix(Step step) {
  return step == Step::RenamesDex ? ".bgl.off_dex" : ".off";
}

// The scenery library's file name, in the folder of the file a "Path" entry
// of the log's scenery list names; found there without regard to case.
inline constexpr std::string_view kSceneryLibraryName = "Scenery.cfg";

// The name of the scenery library's backup, in the library's folder. It is
// made safe whole: the product's name inside it never makes it a device's
// name, and so a product's backup keeps the name an earlier run gave it.
inline std::string sceneryBackupName(std::string_view product, platform::PathStyle style) {
  return platform::fileNameSafe("Backup_of_scenery_cfg_(" + std::string(product) + ").cfg", style);
}

// The backup of the scenery library in `folder` (ending with a separator):
// the doubled separator before its name is how the path has always been
// formed, and the file system accepts it.
inline std::string sceneryBackupPath(std::string_view folder, std::string_view product,
                                     platform::PathStyle style) {
  return std::string(folder) + platform::separator(style) + sceneryBackupName(product, style);
}

// In "Scenery.cfg", the entry whose key is exactly "Path" (case matters)
// names the scenery library; every other entry is an area text.
inline bool namesSceneryLibrary(std::string_view entryKey) { return entryKey == "Path"; }

}  // namespace core
