// Win32: profile files through the operating system's profile service,
// GetPrivateProfileStringA and WritePrivateProfileStringA. The service writes
// lists and values into a buffer of the caller's size and silently cuts what
// does not fit, so every read is repeated with a larger buffer until nothing
// was cut.
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "platform/win32/handles_win32.h"
#include "platform/win32/win32_system.h"

namespace platform::win32 {
namespace {

constexpr DWORD kFirstBufferSize = 4096;

// What the service wrote for one request. A cut result comes back as the
// buffer size less 2 (a list) or less 1 (a value), so anything that comes
// within 2 of the size is asked for again with twice the room.
std::string profileString(const char* section, const char* key, const std::string& path) {
  std::string buffer(kFirstBufferSize, '\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length =
        ::GetPrivateProfileStringA(section, key, "", buffer.data(), size, path.c_str());
    if (length + 2 < size || size > std::numeric_limits<DWORD>::max() / 4) {
      buffer.resize(length);
      return buffer;
    }
    buffer.assign(static_cast<std::size_t>(size) * 2, '\0');
  }
}

// A list of names, each ended by a NUL. The length is the service's count,
// not the first double NUL: an empty key name ("=value") is a name too.
std::vector<std::string> splitList(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find('\0', start);
    if (end == std::string::npos) end = list.size();
    names.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// Names folded as the service compares them, in the system code page.
std::string folded(std::string_view name) {
  std::string text(name);
  if (!text.empty()) ::CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// The service answers a missing key with the default, so a value is only
// asked for when the section's key list, read once, holds its key.
class ServiceReader final : public ProfileReader {
 public:
  explicit ServiceReader(std::string path) : path_(std::move(path)) {}

  std::vector<std::string> sectionNames() override {
    return splitList(profileString(nullptr, nullptr, path_));
  }

  std::vector<std::string> keyNames(std::string_view section) override {
    return keysOf(section).names;
  }

  std::optional<std::string> value(std::string_view section, std::string_view key) override {
    if (!keysOf(section).folded.contains(folded(key))) return std::nullopt;
    return profileString(std::string(section).c_str(), std::string(key).c_str(), path_);
  }

 private:
  struct Keys {
    std::vector<std::string> names;
    std::unordered_set<std::string> folded;
  };

  const Keys& keysOf(std::string_view section) {
    auto [entry, added] = keys_.try_emplace(folded(section));
    if (added) {
      entry->second.names = splitList(profileString(std::string(section).c_str(), nullptr, path_));
      for (const std::string& name : entry->second.names) entry->second.folded.insert(folded(name));
    }
    return entry->second;
  }

  std::string path_;
  std::unordered_map<std::string, Keys> keys_;
};

}  // namespace

std::unique_ptr<ProfileReader> Win32System::openProfile(const std::string& path) {
  return std::make_unique<ServiceReader>(path);
}

bool Win32System::eraseProfileSections(const std::string& path,
                                       const std::vector<std::string>& sections) {
  // A read-only file is never rewritten. Windows refuses to open one for
  // writing, but Wine run by root opens it, and its profile service then
  // truncates and rewrites the file.
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      !sections.empty()) {
    return false;
  }
  // A section name without a key and a value erases that section.
  for (const std::string& section : sections) {
    if (!::WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, path.c_str())) {
      return false;
    }
  }
  return true;
}

}  // namespace platform::win32
