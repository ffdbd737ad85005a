// POSIX implementation only; its Win32 twin is platform/win32/in_use_win32.cpp.
// Which files other processes are using. Linux lets a file that is open or
// mapped be deleted, but the process keeps working on the old contents (the
// simulator goes on showing a removed scenery until it is closed), so the
// look before a removal asks the kernel: every process's open descriptors
// (/proc/<pid>/fd) and mappings (/proc/<pid>/maps), read once for the whole
// list. Processes of other users whose entries cannot be read are not seen.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/posix/handles_posix.h"
#include "platform/posix/system_posix.h"

namespace platform::posix {
namespace {

struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId&) const = default;
};

struct FileIdHash {
  std::size_t operator()(const FileId& id) const noexcept {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 1000003u ^
                                      static_cast<std::uint64_t>(id.device));
  }
};

std::string joined(const std::string& folder, const char* name) {
  return folder.back() == '/' ? folder + name : folder + '/' + name;
}

// A file of /proc, read whole: its size is not known before it is read.
std::string readProcFile(const std::string& path) {
  std::string text;
  const ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// The fields of one line of /proc/<pid>/maps: "start-end perms offset
// major:minor inode   path"; the numbers of the device are hexadecimal.
struct Mapping {
  FileId id{};
  std::string_view path;
};

std::optional<Mapping> parseMapping(std::string_view line) {
  auto field = [&line]() {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::string_view();
    line.remove_prefix(start);
    const std::size_t end = std::min(line.find(' '), line.size());
    const std::string_view text = line.substr(0, end);
    line.remove_prefix(end);
    return text;
  };
  field();  // addresses
  field();  // permissions
  field();  // offset
  const std::string_view device = field();
  const std::string_view inode = field();
  const std::size_t colon = device.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  unsigned major = 0;
  unsigned minor = 0;
  unsigned long long number = 0;
  if (std::from_chars(device.data(), device.data() + colon, major, 16).ec != std::errc() ||
      std::from_chars(device.data() + colon + 1, device.data() + device.size(), minor, 16).ec !=
          std::errc() ||
      std::from_chars(inode.data(), inode.data() + inode.size(), number).ec != std::errc() ||
      number == 0) {
    return std::nullopt;
  }
  const std::size_t start = line.find_first_not_of(' ');
  return Mapping{{::makedev(major, minor), static_cast<ino_t>(number)},
                 start == std::string_view::npos ? std::string_view() : line.substr(start)};
}

}  // namespace

std::vector<std::string> PosixSystem::filesBelow(const std::string& folder) {
  std::vector<std::string> files;
  if (folder.empty()) return files;
  struct stat top {};
  if (::lstat(folder.c_str(), &top) != 0 || !S_ISDIR(top.st_mode)) return files;
  {
    const ScopedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // The deletion never empties the root of a mounted file system.
    if (!fd || isMountRoot(fd.get())) return files;
  }
  std::vector<std::string> pending{folder};
  while (!pending.empty()) {
    const std::string current = std::move(pending.back());
    pending.pop_back();
    const ScopedFd fd(::open(current.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) continue;
    const int listFd = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
    if (listFd < 0) continue;
    const ScopedDir dir(::fdopendir(listFd));
    if (!dir) {
      ::close(listFd);
      continue;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      struct stat st {};
      if (::fstatat(fd.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISLNK(st.st_mode)) continue;
      if (!S_ISDIR(st.st_mode)) {
        files.push_back(joined(current, name));
        continue;
      }
      // As the deletion: not into another mounted file system.
      if (st.st_dev != top.st_dev) continue;
      const ScopedFd child(
          ::openat(fd.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (child && !isMountRoot(child.get())) pending.push_back(joined(current, name));
    }
  }
  return files;
}

std::vector<FileInUse> PosixSystem::filesInUse(const std::vector<std::string>& files) {
  std::unordered_map<FileId, std::vector<std::size_t>, FileIdHash> byId;
  std::unordered_map<std::string_view, std::vector<std::size_t>> byPath;
  for (std::size_t index = 0; index < files.size(); ++index) {
    struct stat st {};
    if (::lstat(files[index].c_str(), &st) != 0 || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) {
      continue;
    }
    byId[{st.st_dev, st.st_ino}].push_back(index);
    byPath[files[index]].push_back(index);
  }
  std::vector<std::vector<std::string>> programs(files.size());
  std::vector<bool> used(files.size(), false);
  if (byId.empty()) return {};

  const ScopedDir proc(::opendir("/proc"));
  const std::string self = std::to_string(::getpid());
  while (proc) {
    const dirent* process = ::readdir(proc.get());
    if (process == nullptr) break;
    const std::string_view pid = process->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string_view::npos ||
        pid == self) {
      continue;
    }
    const std::string base = "/proc/" + std::string(pid);
    std::optional<std::string> name;  // read when the process uses one of the files
    auto mark = [&](const std::vector<std::size_t>& indexes) {
      if (!name) {
        name = readProcFile(base + "/comm");
        while (!name->empty() && name->back() == '\n') name->pop_back();
      }
      for (const std::size_t index : indexes) {
        used[index] = true;
        std::vector<std::string>& names = programs[index];
        if (!name->empty() && std::find(names.begin(), names.end(), *name) == names.end()) {
          names.push_back(*name);
        }
      }
    };

    // The descriptors: each entry leads to the file it is open on.
    const ScopedFd fdFolder(::open((base + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fdFolder) {
      const int listFd = ::fcntl(fdFolder.get(), F_DUPFD_CLOEXEC, 0);
      ScopedDir descriptors(listFd < 0 ? nullptr : ::fdopendir(listFd));
      if (listFd >= 0 && !descriptors) ::close(listFd);
      while (descriptors) {
        const dirent* entry = ::readdir(descriptors.get());
        if (entry == nullptr) break;
        if (entry->d_name[0] == '.') continue;
        struct stat st {};
        if (::fstatat(fdFolder.get(), entry->d_name, &st, 0) != 0) continue;
        const auto found = byId.find({st.st_dev, st.st_ino});
        if (found != byId.end()) mark(found->second);
      }
    }

    // The mappings (a loaded library, a mapped scenery file), which stay
    // after the descriptor they were made from is closed. Some file systems
    // (overlays) give the device of the layer below here: the path tells.
    const std::string maps = readProcFile(base + "/maps");
    std::string_view rest = maps;
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      const std::optional<Mapping> mapping = parseMapping(rest.substr(0, end));
      rest.remove_prefix(std::min(end + 1, rest.size()));
      if (!mapping) continue;
      if (const auto found = byId.find(mapping->id); found != byId.end()) {
        mark(found->second);
      } else if (const auto named = byPath.find(mapping->path); named != byPath.end()) {
        mark(named->second);
      }
    }
  }

  std::vector<FileInUse> inUse;
  for (std::size_t index = 0; index < files.size(); ++index) {
    if (used[index]) inUse.push_back({files[index], std::move(programs[index])});
  }
  return inUse;
}

}  // namespace platform::posix
