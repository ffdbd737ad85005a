// Linux implementation only; its Win32 twin is platform/win32/in_use_win32.cpp.
// Which files other processes are using. Linux lets a file that is open or
// mapped be deleted, but the process keeps working on the old contents (the
// simulator goes on showing a removed scenery until it is closed), so the
// look before a removal asks the kernel: every process's open descriptors
// (/proc/<pid>/fd) and mappings (/proc/<pid>/maps), read once for the whole
// list. Processes of other users whose entries cannot be read are not seen.
//
// Only /proc itself is asked about other processes, never the file systems
// their files are on: a stat() through /proc/<pid>/fd/<n> goes to the file's
// own file system, and one that has stopped answering (a hung network share,
// a stuck FUSE daemon) would hold the look, uninterruptibly, for as long as
// it does. A descriptor's mount and inode come from /proc/<pid>/fdinfo and a
// mapping's device and inode from its line of /proc/<pid>/maps, which the
// kernel tells from its own tables; only the run's own files are looked at,
// on the file systems the run is about to change anyway. A descriptor on any
// other mount is passed over at once.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/in_use.h"
#include "platform/linux/handles_linux.h"
#include "platform/linux/system_linux.h"

namespace platform::linux_os {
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

// "<name>:<blanks><decimal number>" lines of /proc/<pid>/fdinfo/<n> and
// /proc/self/mountinfo's numbers.
std::optional<unsigned long long> fieldNumber(std::string_view text, std::string_view name) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':') {
      continue;
    }
    line.remove_prefix(name.size() + 1);
    const std::size_t digits = line.find_first_not_of(" \t");
    if (digits == std::string_view::npos) return std::nullopt;
    unsigned long long number = 0;
    if (std::from_chars(line.data() + digits, line.data() + line.size(), number).ec !=
        std::errc()) {
      return std::nullopt;
    }
    return number;
  }
  return std::nullopt;
}

// The run's files, as this process finds them: their identities, their
// paths, and the mounts they are on (by /proc's mount id, each with its
// device).
struct RunFiles {
  std::unordered_map<FileId, std::vector<std::size_t>, FileIdHash> byId;
  std::unordered_map<std::string_view, std::vector<std::size_t>> byPath;
  std::unordered_set<dev_t> devices;
  std::unordered_map<unsigned long long, dev_t> mounts;
};

RunFiles runFiles(const std::vector<std::string>& files, InUseFindings& findings) {
  RunFiles run;
  for (std::size_t index = 0; index < files.size(); ++index) {
    struct statx sx {};
    if (::statx(AT_FDCWD, files[index].c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_MODE | STATX_INO | STATX_MNT_ID, &sx) != 0 ||
        S_ISDIR(sx.stx_mode) || S_ISLNK(sx.stx_mode)) {
      continue;
    }
    // As lookUpRegularFile would tell it: read-only when its owner may not
    // write to it.
    if (S_ISREG(sx.stx_mode)) {
      findings.saw(index, (sx.stx_mode & S_IWUSR) == 0 ? kAttributeReadOnly : kAttributeNormal);
    }
    const dev_t device = ::makedev(sx.stx_dev_major, sx.stx_dev_minor);
    run.byId[{device, static_cast<ino_t>(sx.stx_ino)}].push_back(index);
    run.byPath[files[index]].push_back(index);
    run.devices.insert(device);
    if ((sx.stx_mask & STATX_MNT_ID) != 0) run.mounts.emplace(sx.stx_mnt_id, device);
  }
  // Other mounts of the same file systems (bind mounts) reach the same
  // files: "<id> <parent> <major>:<minor> ..." in /proc/self/mountinfo.
  const std::string mountinfo = readProcFile("/proc/self/mountinfo");
  std::string_view rest = mountinfo;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    unsigned long long id = 0;
    unsigned major = 0;
    unsigned minor = 0;
    const char* at = line.data();
    const char* const last = line.data() + line.size();
    auto skip = [&] {
      while (at < last && *at == ' ') ++at;
    };
    const auto parsedId = std::from_chars(at, last, id);
    if (parsedId.ec != std::errc()) continue;
    at = parsedId.ptr;
    skip();
    at = std::find(at, last, ' ');  // the parent's id
    skip();
    const auto parsedMajor = std::from_chars(at, last, major);
    if (parsedMajor.ec != std::errc() || parsedMajor.ptr == last || *parsedMajor.ptr != ':') {
      continue;
    }
    if (std::from_chars(parsedMajor.ptr + 1, last, minor).ec != std::errc()) continue;
    const dev_t device = ::makedev(major, minor);
    if (run.devices.contains(device)) run.mounts.emplace(id, device);
  }
  return run;
}

// The target of /proc/<pid>/fd/<n>: the text the kernel keeps for the
// descriptor, read without going to the file.
std::string linkText(int fdFolder, const char* name) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t length = ::readlinkat(fdFolder, name, text.data(), text.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

// Looks through /proc for the processes that use the files, marking each
// found. Gives up as soon as the findings are abandoned.
void lookThroughProc(const std::vector<std::string>& files, InUseFindings& findings) {
  const RunFiles run = runFiles(files, findings);
  if (run.byId.empty()) return;

  const ScopedDir proc(::opendir("/proc"));
  const std::string self = std::to_string(::getpid());
  while (proc && !findings.abandoned()) {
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
      for (const std::size_t index : indexes) findings.mark(index, *name);
    };

    // The descriptors: the mount and inode of each, as the kernel's own
    // table of the process tells them.
    const ScopedFd fdFolder(::open((base + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const ScopedFd infoFolder(
        ::open((base + "/fdinfo").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fdFolder && infoFolder) {
      const int listFd = ::fcntl(fdFolder.get(), F_DUPFD_CLOEXEC, 0);
      ScopedDir descriptors(listFd < 0 ? nullptr : ::fdopendir(listFd));
      if (listFd >= 0 && !descriptors) ::close(listFd);
      while (descriptors && !findings.abandoned()) {
        const dirent* entry = ::readdir(descriptors.get());
        if (entry == nullptr) break;
        if (entry->d_name[0] == '.') continue;
        std::string info;
        {
          const ScopedFd fd(::openat(infoFolder.get(), entry->d_name, O_RDONLY | O_CLOEXEC));
          if (!fd) continue;
          char buffer[1024];
          const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
          if (got <= 0) continue;
          info.assign(buffer, static_cast<std::size_t>(got));
        }
        const std::optional<unsigned long long> mount = fieldNumber(info, "mnt_id");
        if (!mount) continue;
        const auto onMount = run.mounts.find(*mount);
        if (onMount == run.mounts.end()) continue;  // another file system: never followed
        if (const std::optional<unsigned long long> inode = fieldNumber(info, "ino")) {
          const auto found = run.byId.find({onMount->second, static_cast<ino_t>(*inode)});
          if (found != run.byId.end()) mark(found->second);
          continue;
        }
        // Kernels before 5.14 tell no inode there: the link's text names
        // the file (not one replaced since, which the run does not delete).
        const std::string text = linkText(fdFolder.get(), entry->d_name);
        if (const auto named = run.byPath.find(text); named != run.byPath.end()) {
          mark(named->second);
        }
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
      if (const auto found = run.byId.find(mapping->id); found != run.byId.end()) {
        mark(found->second);
      } else if (const auto named = run.byPath.find(mapping->path); named != run.byPath.end()) {
        mark(named->second);
      }
    }
  }
}

}  // namespace

std::vector<std::string> LinuxSystem::filesBelow(const std::string& folder) {
  std::vector<std::string> files;
  if (folder.empty()) return files;
  // Opened once, never through a link: what is no folder is not opened.
  ScopedFd topFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat top {};
  // The deletion never empties the root of a mounted file system.
  if (!topFd || ::fstat(topFd.get(), &top) != 0 || isMountRoot(topFd.get())) return files;
  std::vector<std::string> pending{folder};
  while (!pending.empty()) {
    const std::string current = std::move(pending.back());
    pending.pop_back();
    const ScopedFd fd(
        topFd ? std::move(topFd)
              : ScopedFd(::open(current.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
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

InUseLook LinuxSystem::filesInUse(const std::vector<std::string>& files) {
  return lookWithin(files, kInUseLookBound,
                    [files](InUseFindings& findings) { lookThroughProc(files, findings); });
}

}  // namespace platform::linux_os
