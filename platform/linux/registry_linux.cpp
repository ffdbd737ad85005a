// Linux implementation only; its Win32 twin is platform/win32/registry_win32.cpp.
// HKEY_LOCAL_MACHINE kept as a folder tree. A key is a folder, a subkey
// a subfolder, a value a file in the key's folder. Key names are matched
// without regard to case, as Windows matches them, and enumerated in the
// order Windows lists them (alphabetical, case-insensitive).
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <system_error>

#include "platform/linux/handles_linux.h"
#include "platform/linux/system_linux.h"

namespace platform::linux_os {
namespace {

struct Listing {
  std::vector<std::string> subkeys;
  std::vector<std::string> values;
  bool ok = false;
};

// A key is held as a descriptor of its folder, and everything below it is
// reached through that descriptor, one name at a time, never through a link:
// a key folder exchanged for a link while the registry is worked on leads
// nowhere, where a path string would lead to wherever the link points.
class FolderKey final : public RegistryKey {
 public:
  explicit FolderKey(ScopedFd folder) : folder(std::move(folder)) {}
  ScopedFd folder;
  // The subkeys in enumeration order as last listed, less those deleted
  // through this key since. Windows asks that a key not be changed while it
  // is enumerated, so one listing serves a whole enumeration: deleting a key
  // with n subkeys lists it once, not n times.
  mutable std::optional<std::vector<std::string>> subkeys;
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

Listing list(int folder) {
  Listing listing;
  // A descriptor of its own, so that the listing's position is its own too.
  const int listFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return listing;
  ScopedDir dir(::fdopendir(listFd));
  if (!dir) {
    ::close(listFd);
    return listing;
  }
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

ScopedFd noSubkey(int error) {
  errno = error;
  return ScopedFd();
}

// The name on disk of the subkey `part` of the folder, matched without regard
// to case, and its folder opened; nothing when there is none (errno ENOENT)
// or it cannot be reached (errno says why).
ScopedFd openSubkey(int folder, const std::string& part, std::string* actualName = nullptr) {
  // "." and ".." are ordinary key names in Windows; here they would leave
  // the tree, so they name no key.
  if (part == "." || part == "..") return noSubkey(ENOENT);
  // A name spelt as on disk is found without listing the folder: the names
  // an enumeration hands out always are.
  ScopedFd exact(::openat(folder, part.c_str(), kFolderFlags));
  if (exact) {
    if (actualName != nullptr) *actualName = part;
    return exact;
  }
  const int exactError = errno;
  // Not there under this spelling (or a link or file has the name): it may be
  // there under another. Any other error is the folder's own.
  if (exactError != ENOENT && exactError != ELOOP && exactError != ENOTDIR)
    return noSubkey(exactError);
  const Listing listing = list(folder);
  if (!listing.ok) return noSubkey(errno);
  const auto match =
      std::find_if(listing.subkeys.begin(), listing.subkeys.end(), [&](const std::string& name) {
        return name != part && ::strcasecmp(name.c_str(), part.c_str()) == 0;
      });
  if (match == listing.subkeys.end()) return noSubkey(ENOENT);
  if (actualName != nullptr) *actualName = *match;
  return ScopedFd(::openat(folder, match->c_str(), kFolderFlags));
}

// The folder of the key of the first `count` names below the folder open as
// `base`, in a descriptor of its own (with none, of `base` itself).
ScopedFd openPath(int base, const std::vector<std::string>& names, std::size_t count) {
  if (count == 0) return ScopedFd(::openat(base, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ScopedFd folder = openSubkey(base, names[0]);
  for (std::size_t i = 1; folder && i < count; ++i) folder = openSubkey(folder.get(), names[i]);
  return folder;
}

}  // namespace

int LinuxSystem::openRegistryRoot(const RegistryKey* parent, ScopedFd& root) const {
  if (parent != nullptr) return static_cast<const FolderKey*>(parent)->folder.get();
  root.reset(::open(registryRoot_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return root ? root.get() : -1;
}

std::unique_ptr<RegistryKey> LinuxSystem::openKey(const RegistryKey* parent,
                                                  const std::string& subkey) {
  ScopedFd root;
  const int base = openRegistryRoot(parent, root);
  if (base < 0) return nullptr;
  const std::vector<std::string> names = registryKeyNames(subkey);
  ScopedFd folder = openPath(base, names, names.size());
  if (!folder) return nullptr;
  return std::make_unique<FolderKey>(std::move(folder));
}

std::optional<RegistryKeyInfo> LinuxSystem::queryKeyInfo(const RegistryKey& key) {
  const auto& folderKey = static_cast<const FolderKey&>(key);
  Listing listing = list(folderKey.folder.get());
  if (!listing.ok) return std::nullopt;
  RegistryKeyInfo info;
  info.subkeyCount = static_cast<std::uint32_t>(listing.subkeys.size());
  info.valueCount = static_cast<std::uint32_t>(listing.values.size());
  for (const std::string& name : listing.subkeys) {
    info.maxSubkeyNameLength =
        std::max(info.maxSubkeyNameLength, static_cast<std::uint32_t>(name.size()));
  }
  folderKey.subkeys = std::move(listing.subkeys);
  return info;
}

std::optional<std::string> LinuxSystem::enumKey(const RegistryKey& key, std::uint32_t index,
                                                std::uint32_t nameCapacity) {
  const auto& folderKey = static_cast<const FolderKey&>(key);
  if (!folderKey.subkeys) {
    Listing listing = list(folderKey.folder.get());
    if (!listing.ok) return std::nullopt;
    folderKey.subkeys = std::move(listing.subkeys);
  }
  if (index >= folderKey.subkeys->size()) return std::nullopt;
  const std::string& name = (*folderKey.subkeys)[index];
  // The capacity counts the terminating NUL, as RegEnumKeyExA's does.
  if (name.size() + 1 > nameCapacity) return std::nullopt;
  return name;
}

FileLookup LinuxSystem::lookUpKey(const std::string& subkey) {
  ScopedFd root;
  const int base = openRegistryRoot(nullptr, root);
  const std::vector<std::string> names = registryKeyNames(subkey);
  if (base >= 0 && openPath(base, names, names.size())) {
    return {Presence::Present, kAttributeDirectory, {}};
  }
  const int error = errno;
  if (error == ENOENT || error == ENOTDIR) return {};
  return {Presence::Unknown, kInvalidAttributes, errorText(error)};
}

ScopedFd openKeyFolder(const std::string& root, const std::string& key) {
  const ScopedFd base(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!base) return ScopedFd();
  const std::vector<std::string> names = registryKeyNames(key);
  return openPath(base.get(), names, names.size());
}

bool LinuxSystem::deleteKey(const RegistryKey* parent, const std::string& subkey) {
  // HKEY_LOCAL_MACHINE itself, or a key named by nothing, is never deleted.
  const std::vector<std::string> names = registryKeyNames(subkey);
  if (names.empty()) return false;
  ScopedFd root;
  const int base = openRegistryRoot(parent, root);
  if (base < 0) return false;
  // The folder that holds the key: the parent's own for a direct subkey.
  ScopedFd path;
  if (names.size() > 1) {
    path = openPath(base, names, names.size() - 1);
    if (!path) return false;
  }
  const int holder = names.size() > 1 ? path.get() : base;
  std::string name;
  const ScopedFd folder = openSubkey(holder, names.back(), &name);
  if (!folder) return false;
  const Listing listing = list(folder.get());
  // As RegDeleteKeyA: a key that still has subkeys stays.
  if (!listing.ok || !listing.subkeys.empty()) return false;
  // The values go from the folder that was opened, whatever its name leads
  // to by now; and a name that no longer leads to a folder is not removed.
  for (const std::string& value : listing.values) {
    if (::unlinkat(folder.get(), value.c_str(), 0) != 0) return false;
  }
  if (::unlinkat(holder, name.c_str(), AT_REMOVEDIR) != 0) return false;
  if (parent != nullptr && names.size() == 1) {
    // Deletion runs from the last subkey down, so the name is found at once.
    auto& listed = static_cast<const FolderKey*>(parent)->subkeys;
    if (listed) {
      const auto found = std::find(listed->rbegin(), listed->rend(), name);
      if (found != listed->rend()) listed->erase(std::next(found).base());
    }
  }
  return true;
}

// The folders above the registry's, up to the root, and the registry's own,
// each known by its device and inode, so that any spelling of them is caught.
bool LinuxSystem::namesRegistry(const std::string& path) {
  if (path.empty()) return false;
  struct stat target {};
  if (::lstat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return false;
  ScopedFd folder(::open(registryRoot_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  while (folder) {
    struct stat st {
    }, above{};
    if (::fstat(folder.get(), &st) != 0) return false;
    if (st.st_dev == target.st_dev && st.st_ino == target.st_ino) return true;
    ScopedFd parent(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent || ::fstat(parent.get(), &above) != 0 ||
        (above.st_dev == st.st_dev && above.st_ino == st.st_ino)) {
      return false;
    }
    folder = std::move(parent);
  }
  return false;
}

}  // namespace platform::linux_os
