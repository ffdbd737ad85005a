// A fresh folder below the system's temporary folder, removed with its
// contents when the object goes: the scratch space of every test and
// benchmark that touches files.
#pragma once

#include <string>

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

}  // namespace testing_support
