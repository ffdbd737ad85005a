// POSIX implementation only; its Win32 twin is platform/win32/registry_win32.cpp.
// HKEY_LOCAL_MACHINE kept as a folder tree. A key is a folder, a subkey
// a subfolder, a value a file in the key's folder. Key names are matched
// without regard to case, as Windows matches them, and enumerated in the
// order Windows lists them (alphabetical, case-insensitive).
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/posix/handles_posix.h"
#include "platform/posix/system_posix.h"

namespace platform::posix {
namespace {

struct Listing {
  std::vector<std::string> subkeys;
  std::vector<std::string> values;
  bool ok = false;
};

class FolderKey final : public RegistryKey {
 public:
  explicit FolderKey(std::string folder) : folder(std::move(folder)) {}
  std::string folder;
  // The subkeys in enumeration order as last listed, less those deleted
  // through this key since. Windows asks that a key not be changed while it
  // is enumerated, so one listing serves a whole enumeration: deleting a key
  // with n subkeys lists it once, not n times.
  mutable std::optional<std::vector<std::string>> subkeys;
};

Listing list(const std::string& folder) {
  Listing listing;
  ScopedDir dir(::opendir(folder.c_str()));
  if (!dir) return listing;
  while (const dirent* entry = ::readdir(dir.get())) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(::dirfd(dir.get()), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      isFolder = S_ISDIR(st.st_mode);
    }
    (isFolder ? listing.subkeys : listing.values).emplace_back(name);
  }
  std::sort(listing.subkeys.begin(), listing.subkeys.end(),
            [](const std::string& a, const std::string& b) {
              const int order = ::strcasecmp(a.c_str(), b.c_str());
              return order != 0 ? order < 0 : a < b;
            });
  listing.ok = true;
  return listing;
}

bool isSubfolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder of a key below `base`, or nothing when a component is missing.
std::optional<std::string> resolve(const std::string& base, const std::string& subkey) {
  std::string folder = base;
  // Key paths are separated by "\\" as in Windows; "/" cannot be part of a
  // folder name, so it separates too.
  for (const std::string& part : registryKeyNames(subkey)) {
    // "." and ".." are ordinary key names in Windows; here they would leave
    // the tree, so they name no key.
    if (part == "." || part == "..") return std::nullopt;
    // A name spelt as on disk is found without listing the folder: the names
    // an enumeration hands out always are.
    if (isSubfolder(folder + "/" + part)) {
      folder += "/" + part;
      continue;
    }
    const Listing listing = list(folder);
    if (!listing.ok) return std::nullopt;
    auto exact = std::find(listing.subkeys.begin(), listing.subkeys.end(), part);
    auto match = exact != listing.subkeys.end()
                     ? exact
                     : std::find_if(listing.subkeys.begin(), listing.subkeys.end(),
                                    [&](const std::string& name) {
                                      return ::strcasecmp(name.c_str(), part.c_str()) == 0;
                                    });
    if (match == listing.subkeys.end()) return std::nullopt;
    folder += "/" + *match;
  }
  return folder;
}

const std::string& folderOf(const RegistryKey* key, const std::string& root) {
  return key != nullptr ? static_cast<const FolderKey*>(key)->folder : root;
}

}  // namespace

std::unique_ptr<RegistryKey> PosixSystem::openKey(const RegistryKey* parent,
                                                  const std::string& subkey) {
  struct stat st {};
  const std::string& base = folderOf(parent, registryRoot_);
  if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  std::optional<std::string> folder = resolve(base, subkey);
  if (!folder) return nullptr;
  return std::make_unique<FolderKey>(std::move(*folder));
}

std::optional<RegistryKeyInfo> PosixSystem::queryKeyInfo(const RegistryKey& key) {
  const auto& folderKey = static_cast<const FolderKey&>(key);
  Listing listing = list(folderKey.folder);
  if (!listing.ok) return std::nullopt;
  RegistryKeyInfo info;
  info.subkeyCount = static_cast<std::uint32_t>(listing.subkeys.size());
  for (const std::string& name : listing.subkeys) {
    info.maxSubkeyNameLength =
        std::max(info.maxSubkeyNameLength, static_cast<std::uint32_t>(name.size()));
  }
  folderKey.subkeys = std::move(listing.subkeys);
  return info;
}

std::optional<std::string> PosixSystem::enumKey(const RegistryKey& key, std::uint32_t index,
                                                std::uint32_t nameCapacity) {
  const auto& folderKey = static_cast<const FolderKey&>(key);
  if (!folderKey.subkeys) {
    Listing listing = list(folderKey.folder);
    if (!listing.ok) return std::nullopt;
    folderKey.subkeys = std::move(listing.subkeys);
  }
  if (index >= folderKey.subkeys->size()) return std::nullopt;
  const std::string& name = (*folderKey.subkeys)[index];
  // The capacity counts the terminating NUL, as RegEnumKeyExA's does.
  if (name.size() + 1 > nameCapacity) return std::nullopt;
  return name;
}

bool PosixSystem::deleteKey(const RegistryKey* parent, const std::string& subkey) {
  // HKEY_LOCAL_MACHINE itself, or a key named by nothing, is never deleted.
  if (registryKeyNames(subkey).empty()) return false;
  std::optional<std::string> folder = resolve(folderOf(parent, registryRoot_), subkey);
  if (!folder) return false;
  const Listing listing = list(*folder);
  // As RegDeleteKeyA: a key that still has subkeys stays.
  if (!listing.ok || !listing.subkeys.empty()) return false;
  for (const std::string& value : listing.values) {
    if (::unlink((*folder + "/" + value).c_str()) != 0) return false;
  }
  if (::rmdir(folder->c_str()) != 0) return false;
  if (parent != nullptr) {
    // Deletion runs from the last subkey down, so the name is found at once.
    auto& listed = static_cast<const FolderKey*>(parent)->subkeys;
    const std::string name = folder->substr(folder->rfind('/') + 1);
    if (listed) {
      const auto found = std::find(listed->rbegin(), listed->rend(), name);
      if (found != listed->rend()) listed->erase(std::next(found).base());
    }
  }
  return true;
}

}  // namespace platform::posix
