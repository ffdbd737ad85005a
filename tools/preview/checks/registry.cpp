// Checks of the registry keys the log deletes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/rules.h"
#include "core/uninstall_log.h"
#include "platform/profile_format.h"
#include "tools/preview/checks/families.h"
#include "tools/preview/preview_system.h"

namespace preview::checks {
namespace {

using core::LogList;
using platform::PathStyle;
using platform::profile::equalsIgnoringCase;

// The short names of the registry's top keys, as other tools write them.
constexpr std::array<std::string_view, 5> kHiveAbbreviations{"HKLM", "HKCU", "HKCR", "HKU", "HKCC"};

template <typename Visit>
void forEachKey(CheckContext& c, Visit visit) {
  for (const std::string_view line : c.contents[LogList::Registry])
    visit(core::entryKey(line), core::EntryValue(line));
}

// Windows takes "/" as part of a key's name; read so, a key of "/"
// separated names lies directly below HKEY_LOCAL_MACHINE.
bool separatedBySlashes(const std::string& value) {
  return value.find('/') != std::string::npos &&
         platform::registryKeyDepth(value, PathStyle::Posix) >= 2 &&
         platform::registryKeyDepth(value, PathStyle::Windows) < 2;
}

}  // namespace

void hivePrefix(CheckContext& c) {
  forEachKey(c, [&](const std::string& key, const std::string& value) {
    // "HKEY_LOCAL_MACHINE\" or "HKLM\" in front: the value is read as a key
    // of that name below HKEY_LOCAL_MACHINE, which no system has.
    std::string_view first = value;
    if (first.starts_with('\\') || first.starts_with('/')) first.remove_prefix(1);
    first = first.substr(0, first.find_first_of("\\/"));
    if (first.size() >= value.size() ||
        !(equalsIgnoringCase(first.substr(0, 5), "HKEY_") ||
          std::any_of(kHiveAbbreviations.begin(), kHiveAbbreviations.end(),
                      [&](std::string_view hive) { return equalsIgnoringCase(first, hive); }))) {
      return;
    }
    c.warn("hive-prefix",
           "\"" + value + "\" starts with \"" + std::string(first) +
               "\": a Registry value is a key below HKEY_LOCAL_MACHINE, written without it "
               "(SOFTWARE\\Maker\\Product); as written it names a key \"" +
               std::string(first) + "\" below HKEY_LOCAL_MACHINE and silently matches nothing",
           "Registry", key + "=" + value, c.lineOf("Registry", key));
  });
}

void keySlash(CheckContext& c) {
  forEachKey(c, [&](const std::string& key, const std::string& value) {
    if (!separatedBySlashes(value)) return;
    c.warn("key-slash",
           "\"" + value +
               "\" separates its key names with \"/\", which Windows takes as part of a name: "
               "there it is one key directly below HKEY_LOCAL_MACHINE, never deleted. Write "
               "\"\\\"",
           "Registry", key + "=" + value, c.lineOf("Registry", key));
  });
}

void rootKey(CheckContext& c) {
  forEachKey(c, [&](const std::string& key, const std::string& value) {
    if (separatedBySlashes(value) || core::registryKeyToDelete(value, c.style)) return;
    c.warn("root",
           "\"" + value +
               "\" is HKEY_LOCAL_MACHINE itself or a key directly below it; the "
               "uninstaller never deletes it",
           "Registry", key + "=" + value, c.lineOf("Registry", key));
  });
}

void dotsInKey(CheckContext& c) {
  forEachKey(c, [&](const std::string& key, const std::string& value) {
    const std::string_view text = value;
    bool dots = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size() && !dots; ++i) {
      if (i < text.size() && !isSeparator(text[i], PathStyle::Windows)) continue;
      const std::string_view part = text.substr(start, i - start);
      dots = part == "." || part == "..";
      start = i + 1;
    }
    if (!dots) return;
    c.warn("dots", "\"" + value + "\" holds a \".\" or \"..\" component; write the key itself",
           "Registry", key + "=" + value, c.lineOf("Registry", key));
  });
}

void absentKey(CheckContext& c) {
  forEachKey(c, [&](const std::string& key, const std::string& value) {
    const std::optional<std::string> registryKey = core::registryKeyToDelete(value, c.style);
    if (!registryKey || c.system.lookUpKey(*registryKey).presence != platform::Presence::Absent)
      return;
    c.warn("absent",
           "absent: the key " + value +
               " is not in the registry; a typo? The uninstaller finds nothing there to delete",
           "Registry", key + "=" + value, c.lineOf("Registry", key));
  });
}

// A key to delete that holds the product's own key beside keys the log does
// not name is the maker's key, shared by several products: deleting it
// takes the others' keys. The product's key is the one named as the
// product is ([General] Name) or one the log names itself.
void sharedKey(CheckContext& c) {
  const std::string product = c.log.document->value("General", "Name").value_or("");
  std::vector<std::string> named;
  forEachKey(c, [&](const std::string&, const std::string& value) {
    if (const auto key = core::registryKeyToDelete(value, c.style))
      named.push_back(foldedName(*key));
  });
  forEachKey(c, [&](const std::string& entryKey, const std::string& value) {
    const std::optional<std::string> key = core::registryKeyToDelete(value, c.style);
    if (!key) return;
    const std::unique_ptr<platform::RegistryKey> opened = c.system.openKey(nullptr, *key);
    if (!opened) return;
    const std::optional<platform::RegistryKeyInfo> info = c.system.queryKeyInfo(*opened);
    if (!info) return;
    std::string prefix = platform::withoutTrailingSeparators(foldedName(*key), PathStyle::Windows);
    prefix += '\\';
    bool holdsProduct = false;
    std::vector<std::string> others;
    for (std::uint32_t i = 0; i < info->subkeyCount; ++i) {
      const std::optional<std::string> subkey =
          c.system.enumKey(*opened, i, info->maxSubkeyNameLength + 1);
      if (!subkey) continue;
      const std::string below = prefix + foldedName(*subkey);
      const bool ours = (!product.empty() && equalsIgnoringCase(*subkey, product)) ||
                        std::any_of(named.begin(), named.end(), [&](const std::string& n) {
                          return n == below || n.starts_with(below + "\\");
                        });
      if (ours) {
        holdsProduct = true;
      } else {
        others.push_back(*subkey);
      }
    }
    if (!holdsProduct || others.empty()) return;
    c.warn("shared-key",
           "the key " + value + " holds the product's own key and " +
               std::to_string(others.size()) + " the log does not name (" + someNames(others) +
               "): most likely the maker's key, shared by several products; name the product's "
               "key instead",
           "Registry", entryKey + "=" + value, c.lineOf("Registry", entryKey));
  });
}

// The simulator's own key: one that records where the simulator is (a value
// naming its folder or its scenery library: the folder and file the log's
// "Path" names, or a folder above a listed path that holds a library) and nothing of the product
// (no value naming a place in a folder or file the log removes, as a product's key records where
// the product is). Keys are read with their subkeys.
void simulatorKey(CheckContext& c) {
  std::vector<std::string> simulator;
  for (const CheckContext::SimulatorFolder& found : c.simulatorFolders()) {
    simulator.push_back(found.library);
    simulator.push_back(found.folder);
  }
  if (simulator.empty()) return;
  // The places the log removes, gathered only for a key that names the
  // simulator: a log of many thousand files mostly has none.
  std::optional<std::vector<std::string>> removedPlaces;
  const auto removed = [&]() -> const std::vector<std::string>& {
    if (removedPlaces) return *removedPlaces;
    removedPlaces.emplace();
    for (LogList list : core::listsNaming(
             {core::ItemKind::Folder, core::ItemKind::File, core::ItemKind::ShortcutFolder})) {
      for (const std::string_view line : c.contents[list]) {
        const std::string value = core::EntryValue(line);
        if (core::namesOnePlace(value, c.style) && !platform::isRootPath(value, c.style))
          removedPlaces->push_back(core::placeOf(value, c.style));
      }
    }
    return *removedPlaces;
  };
  const auto samePlace = [&](const std::string& a, const std::string& b) {
    return within(a, b, c.style) && within(b, a, c.style);
  };
  forEachKey(c, [&](const std::string& entryKey, const std::string& value) {
    const std::optional<std::string> key = core::registryKeyToDelete(value, c.style);
    if (!key) return;
    const std::vector<std::string> texts = registryTexts(*key, 10000);
    const auto named = std::find_if(texts.begin(), texts.end(), [&](const std::string& text) {
      return core::namesOnePlace(text, c.style) &&
             std::any_of(simulator.begin(), simulator.end(),
                         [&](const std::string& place) { return samePlace(text, place); });
    });
    if (named == texts.end()) return;
    const std::vector<std::string>& places = removed();
    const bool product = std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
      return core::namesOnePlace(text, c.style) &&
             std::any_of(places.begin(), places.end(),
                         [&](const std::string& place) { return within(text, place, c.style); });
    });
    if (product) return;
    c.warn("simulator-key",
           "the key " + value + " records where the simulator is (" + *named +
               ") and nothing of the product: most likely the simulator's own key",
           "Registry", entryKey + "=" + value, c.lineOf("Registry", entryKey));
  });
}

}  // namespace preview::checks

namespace preview::checks {
namespace {

// The keys the log deletes, folded as the registry compares names.
std::vector<std::string> listedKeys(CheckContext& c) {
  std::vector<std::string> keys;
  forEachKey(c, [&](const std::string&, const std::string& value) {
    if (const auto key = core::registryKeyToDelete(value, c.style))
      keys.push_back(platform::withoutTrailingSeparators(foldedName(*key), PathStyle::Windows));
  });
  return keys;
}

bool isBelow(const std::string& key, const std::string& parent) {
  return key.size() > parent.size() + 1 && key.starts_with(parent) && key[parent.size()] == '\\';
}

// How many values the key holds itself; none when it cannot be opened.
std::uint32_t valuesOf(CheckContext& c, const std::string& key) {
  const std::unique_ptr<platform::RegistryKey> opened = c.system.openKey(nullptr, key);
  if (!opened) return 0;
  const std::optional<platform::RegistryKeyInfo> info = c.system.queryKeyInfo(*opened);
  return info ? info->valueCount : 0;
}

// The names of the subkeys of a key; nothing when it cannot be opened.
std::vector<std::string> subkeysOf(CheckContext& c, const std::string& key) {
  std::vector<std::string> names;
  const std::unique_ptr<platform::RegistryKey> opened = c.system.openKey(nullptr, key);
  if (!opened) return names;
  const std::optional<platform::RegistryKeyInfo> info = c.system.queryKeyInfo(*opened);
  if (!info) return names;
  for (std::uint32_t i = 0; i < info->subkeyCount; ++i) {
    if (auto name = c.system.enumKey(*opened, i, info->maxSubkeyNameLength + 1))
      names.push_back(std::move(*name));
  }
  return names;
}

// Where Windows lists the installed programs for "Apps & features".
constexpr std::string_view kUninstallList =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

}  // namespace

void duplicateKey(CheckContext& c) {
  std::map<std::string, std::string> seen;  // folded key: entry's key
  forEachKey(c, [&](const std::string& key, const std::string& value) {
    const std::optional<std::string> named = core::registryKeyToDelete(value, c.style);
    if (!named) return;
    const auto [first, isNew] = seen.emplace(
        platform::withoutTrailingSeparators(foldedName(*named), PathStyle::Windows), key);
    if (isNew) return;
    const std::optional<int> firstLine = c.lineOf("Registry", first->second);
    c.warn("duplicate-entry",
           "the key " + value + " is listed again" +
               (firstLine ? " (first on line " + std::to_string(*firstLine) + ")" : std::string()) +
               ": the run finds nothing there the second time; list it once",
           "Registry", key + "=" + value, c.lineOf("Registry", key));
  });
}

// A key two levels below HKEY_LOCAL_MACHINE (SOFTWARE\Maker) that holds a
// key the log lists, or keys it does not name: the maker's key, which other
// products of the maker share. One that holds the product's key beside
// others is "shared-key", graver.
void makerKey(CheckContext& c) {
  const std::vector<std::string> listed = listedKeys(c);
  forEachKey(c, [&](const std::string& entryKey, const std::string& value) {
    const std::optional<std::string> key = core::registryKeyToDelete(value, c.style);
    if (!key || platform::registryKeyDepth(value, c.style) != 2) return;
    const std::string folded =
        platform::withoutTrailingSeparators(foldedName(*key), PathStyle::Windows);
    const bool parent = std::any_of(listed.begin(), listed.end(),
                                    [&](const std::string& k) { return isBelow(k, folded); });
    std::vector<std::string> unnamed;
    for (const std::string& subkey : subkeysOf(c, *key)) {
      const std::string below = folded + "\\" + foldedName(subkey);
      if (std::none_of(listed.begin(), listed.end(),
                       [&](const std::string& k) { return k == below || isBelow(k, below); }))
        unnamed.push_back(subkey);
    }
    if (parent && !unnamed.empty()) return;  // shared-key tells of it
    // The log names keys, never values: a value of the key's own is one
    // the log does not name.
    const std::uint32_t values = parent || !unnamed.empty() ? 0 : valuesOf(c, *key);
    if (!parent && unnamed.empty() && values == 0) return;
    c.warn("maker-key",
           "the key " + value + " lies right below " + platform::registryKeyNames(*key).front() +
               " and " +
               (parent ? "holds another key the log lists"
                : !unnamed.empty()
                    ? "holds keys the log does not name (" + someNames(unnamed) + ")"
                    : "holds values the log does not name (" + std::to_string(values) + ")") +
               ": most likely the maker's key; name the product's own key below it",
           "Registry", entryKey + "=" + value, c.lineOf("Registry", entryKey));
  });
}

// The product's entry in the system's list of installed programs: a key of
// that list whose texts name the product ([General] Name) or the
// uninstaller's folder. It goes with the product only where the log lists
// it; an administrator's deployment tool removes a product quietly with its
// quiet command, which names the uninstaller with /S.
void uninstallEntry(CheckContext& c) {
  const std::string product = c.log.document->value("General", "Name").value_or("");
  const std::string folder =
      foldedName(platform::withoutTrailingSeparators(c.uninstallerFolder, c.style));
  const std::vector<std::string> listed = listedKeys(c);
  const std::string list(kUninstallList);
  for (const std::string& id : subkeysOf(c, list)) {
    const std::string entry = list + "\\" + id;
    const std::vector<std::string> texts = registryTexts(entry, 100);
    const auto namesUninstaller = [&](const std::string& text) {
      return !folder.empty() && foldedName(text).find(folder) != std::string::npos;
    };
    const bool ours = std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
      return (!product.empty() && equalsIgnoringCase(text, product)) || namesUninstaller(text);
    });
    if (!ours) continue;
    const std::string folded = foldedName(entry);
    const bool removed = std::any_of(listed.begin(), listed.end(), [&](const std::string& k) {
      return k == folded || isBelow(folded, k);
    });
    if (!removed) {
      c.warn("uninstall-entry-kept",
             "the product's entry in the list of installed programs, " + entry +
                 ", stays after the removal: the log does not list it. Add " + entry +
                 " to [Registry]",
             "Registry", entry, std::nullopt);
    }
    const bool quiet = std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
      const std::string f = foldedName(text);
      const std::size_t at = f.find(" /s");
      return namesUninstaller(text) && at != std::string::npos &&
             (at + 3 == f.size() || f[at + 3] == ' ');
    });
    if (!quiet) {
      c.warn("no-quiet-uninstall",
             "the product's entry in the list of installed programs, " + entry +
                 ", has no quiet command naming the uninstaller with /S "
                 "(QuietUninstallString): deployment tools cannot remove the product unattended",
             "Registry", entry, std::nullopt);
    }
  }
}

}  // namespace preview::checks
