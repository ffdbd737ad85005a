// A preload library that lets one watch the removal run step by step: loaded
// into the uninstaller with LD_PRELOAD, it holds every deletion and renaming
// of a path below one of the folders in $UNINSTALLER_STEP_PREFIX (separated
// by ":") before it happens. Programs the uninstaller starts inherit it, so
// their files should lie elsewhere.
//   $UNINSTALLER_STEP_GATE set (a folder): lock-step. For the n-th held call
//     it writes the call and its path to <gate>/<n>.wait and waits until
//     <gate>/<n>.go exists. The end-to-end tests take a screenshot in between.
//     Once <gate>/open exists, nothing is held any more.
//   otherwise $UNINSTALLER_STEP_DELAY_MS: it sleeps that long, so that the
//     demo's screenshots catch the window while it works.
// The uninstaller itself knows nothing of it.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

std::string pathAt(int folder, const char* name) {
  if (name == nullptr) return {};
  if (name[0] == '/') return name;
  std::string base;
  if (folder == AT_FDCWD) {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) base = cwd;
  } else {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length > 0) base.assign(target, static_cast<std::size_t>(length));
  }
  return base + "/" + name;
}

bool below(const std::string& path, const char* prefixes) {
  if (path.empty() || prefixes == nullptr) return false;
  const std::string list = prefixes;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    if (end > start && path.compare(0, end - start, list, start, end - start) == 0) return true;
    start = end + 1;
  }
  return false;
}

void writeWholeFile(const std::string& path, const std::string& text) {
  using RenameFunction = int (*)(const char*, const char*);
  const std::string partial = path + ".part";
  if (std::FILE* file = std::fopen(partial.c_str(), "wb")) {
    std::fputs(text.c_str(), file);
    std::fclose(file);
    real<RenameFunction>("rename")(partial.c_str(), path.c_str());
  }
}

// Holds the call when it touches the watched tree; keeps errno as it was.
void hold(const char* call, const std::string& path, const std::string& other = {}) {
  const int savedErrno = errno;
  const char* prefix = std::getenv("UNINSTALLER_STEP_PREFIX");
  const char* gate = std::getenv("UNINSTALLER_STEP_GATE");
  if (below(path, prefix) || below(other, prefix)) {
    // A gate whose folder is gone (the test has ended) holds nothing: a
    // process started by the run and outliving the test must not wait for
    // ever.
    if (gate != nullptr && *gate != '\0' && ::access(gate, F_OK) == 0 &&
        ::access((std::string(gate) + "/open").c_str(), F_OK) != 0) {
      // The n-th held call is the first n whose file is not there yet; the run
      // has one thread.
      int n = 1;
      while (::access((std::string(gate) + "/" + std::to_string(n) + ".wait").c_str(), F_OK) == 0) {
        ++n;
      }
      const std::string base = std::string(gate) + "/" + std::to_string(n);
      writeWholeFile(base + ".wait", std::string(call) + "\n" + path + "\n" + other + "\n");
      const std::string go = base + ".go";
      while (::access(go.c_str(), F_OK) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    } else if (const char* delay = std::getenv("UNINSTALLER_STEP_DELAY_MS")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
    }
  }
  errno = savedErrno;
}

}  // namespace

extern "C" {

int unlink(const char* path) {
  hold("unlink", pathAt(AT_FDCWD, path));
  return real<int (*)(const char*)>("unlink")(path);
}

int unlinkat(int folder, const char* path, int flags) {
  hold("unlinkat", pathAt(folder, path));
  return real<int (*)(int, const char*, int)>("unlinkat")(folder, path, flags);
}

int rmdir(const char* path) {
  hold("rmdir", pathAt(AT_FDCWD, path));
  return real<int (*)(const char*)>("rmdir")(path);
}

int rename(const char* from, const char* to) {
  hold("rename", pathAt(AT_FDCWD, to), pathAt(AT_FDCWD, from));
  return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  hold("renameat", pathAt(toFolder, to), pathAt(fromFolder, from));
  return real<int (*)(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder,
                                                                       to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  hold("renameat2", pathAt(toFolder, to), pathAt(fromFolder, from));
  return real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(
      fromFolder, from, toFolder, to, flags);
}

}  // extern "C"
