// The scratch folder of tests and benchmarks.
#include "tests/support/temp_folder.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>

#include "platform/system.h"

namespace testing_support {
namespace fs = std::filesystem;

// The 12 characters each take a draw's value modulo 16 as an index into the digits; a draw ending
// in hexadecimal 2f gives 'f'.
std::string randomSuffix() {
  // The generator is made once per process and seeded from the device source mixed with the clock,
  // so two test programs started together still draw different names; each later call continues
  // the same sequence.
  static std::mt19937_64 random(
      std::random_device{}() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  const char* digits = "0123456789abcdef";
  std::string suffix;
  for (int i = 0; i < 12; ++i) suffix += digits[random() % 16];
  return suffix;
}

namespace {

std::mutex madeLock;
// The list sits in a function-local static, so it exists before any TempFolder made during static
// initialization; every access holds madeLock.
std::vector<std::string>& made() {
  static std::vector<std::string> folders;
  return folders;
}

}  // namespace

std::size_t tempFoldersMadeCount() {
  const std::lock_guard<std::mutex> hold(madeLock);
  return made().size();
}

std::vector<std::string> tempFoldersMadeAfter(std::size_t count) {
  const std::lock_guard<std::mutex> hold(madeLock);
  // A count at or past the list's size gives nothing; with five folders made, a count of 3 gives
  // the last two.
  if (count >= made().size()) return {};
  return {made().begin() + static_cast<std::ptrdiff_t>(count), made().end()};
}

void removeWithContents(const std::string& path) {
  std::error_code ignored;
  // Read-only files and folders made by a test must not outlive it.
  for (auto it = fs::recursive_directory_iterator(path, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Owner permissions are added to every entry first so that remove_all can delete read-only
    // files and folders; nofollow leaves the targets of links untouched, and every error is
    // ignored.
    fs::permissions(it->path(), fs::perms::owner_all,
                    fs::perm_options::add | fs::perm_options::nofollow, ignored);
  }
  fs::remove_all(path, ignored);
}

TempFolder::TempFolder() {
  const char separator = platform::makeSystem()->separator();
  const fs::path folder = fs::temp_directory_path() / ("uninstaller-test-" + randomSuffix());
  fs::create_directories(folder);
  path_ = folder.string();
  // Ending the path with the separator lets operator/ append a relative path directly.
  if (path_.back() != separator) path_ += separator;
  const std::lock_guard<std::mutex> hold(madeLock);
  // Recorded under the lock so LeftoverFolderCheck can tell which folders a test made.
  made().push_back(path_);
}

TempFolder::~TempFolder() { removeWithContents(path_); }

std::string TempFolder::operator/(const std::string& relative) const { return path_ + relative; }

}  // namespace testing_support
