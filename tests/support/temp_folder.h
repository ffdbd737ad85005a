// A fresh folder below the system's temporary folder, removed with its
// contents when the object goes: the scratch space of every test and
// benchmark that touches files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  // The folder, ending with the platform's separator.
  const std::string& path() const { return path_; }
  // path() + the relative path.
  std::string operator/(const std::string& relative) const;

 private:
  std::string path_;
};

// Twelve random hexadecimal digits, for names no other run uses.
std::string randomSuffix();

// The folders TempFolder has made in this process: how many so far, and
// those made after the first `count` of them. Only this process's own are
// known, as other test programs share the temporary folder.
std::size_t tempFoldersMadeCount();
std::vector<std::string> tempFoldersMadeAfter(std::size_t count);

// Deletes a folder with everything in it, read-only files and folders
// included; quietly leaves what cannot be deleted.
void removeWithContents(const std::string& path);

}  // namespace testing_support
