// The system's own cost of what the "File" step asks of it, without the
// uninstaller: COUNT empty files made in FOLDER (not timed), then each looked
// up and deleted as the run does (Windows: GetFileAttributesA and
// DeleteFileA; elsewhere: stat and unlink). Prints the milliseconds of the
// lookups and deletions. With COUNT 0 the program only starts and ends,
// which is the floor of a whole process's time.
//   delete_floor FOLDER COUNT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
bool make(const std::string& path) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}
bool lookUpAndDelete(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES &&
         ::DeleteFileA(path.c_str()) != 0;
}
#else
constexpr char kSeparator = '/';
bool make(const std::string& path) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) return false;
  ::close(file);
  return true;
}
bool lookUpAndDelete(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && ::unlink(path.c_str()) == 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: delete_floor FOLDER COUNT\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int count = std::atoi(argv[2]);
  auto name = [&](int i) { return folder + kSeparator + "floor" + std::to_string(i) + ".bin"; };
  for (int i = 0; i < count; ++i) {
    if (!make(name(i))) {
      std::fprintf(stderr, "cannot make %s\n", name(i).c_str());
      return 1;
    }
  }
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    if (!lookUpAndDelete(name(i))) {
      std::fprintf(stderr, "cannot delete %s\n", name(i).c_str());
      return 1;
    }
  }
  const auto took = std::chrono::steady_clock::now() - began;
  std::printf("%lld\n", static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  return 0;
}
