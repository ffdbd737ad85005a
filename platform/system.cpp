// Operating-system independent parts of the System interface.
#include "platform/system.h"

namespace platform {

// Copies the found value out of the optional; the fallback is copied only when value() gives
// nothing.
std::string ProfileReader::valueOr(std::string_view section, std::string_view key,
                                   std::string_view fallback) {
  std::optional<std::string> found = value(section, key);
  return found ? std::move(*found) : std::string(fallback);
}

// Calls value() once for every name keyNames lists, in that order, so a key whose value cannot be
// read still gets a line, with an empty value.
EntryLines ProfileReader::entryLines(std::string_view section) {
  EntryLines lines;
  for (const std::string& key : keyNames(section)) lines.append(key, valueOr(section, key, ""));
  return lines;
}

namespace {

// Has no sections or keys, like a missing file; only readFailure tells the two apart.
class UnreadableProfile final : public ProfileReader {
 public:
  explicit UnreadableProfile(std::string error) : error_(std::move(error)) {}
  std::optional<std::string> readFailure() const override { return error_; }
  std::vector<std::string> sectionNames() override { return {}; }
  std::vector<std::string> keyNames(std::string_view) override { return {}; }
  std::optional<std::string> value(std::string_view, std::string_view) override { return {}; }

 private:
  std::string error_;
};

}  // namespace

std::unique_ptr<ProfileReader> unreadableProfile(std::string error) {
  return std::make_unique<UnreadableProfile>(std::move(error));
}

// Any failure reads as Absent with an empty error, never Unknown.
FileLookup System::lookUpAttributes(const std::string& path) {
  const std::uint32_t attributes = fileAttributes(path);
  if (attributes == kInvalidAttributes) return {};
  return {Presence::Present, attributes, {}};
}

FileLookup System::lookUpKey(const std::string& subkey) {
  // The opened key is a temporary, closed again at once.
  if (!openKey(nullptr, subkey)) return {};
  return {Presence::Present, kAttributeDirectory, {}};
}

FileLookup System::lookUpRegularFile(const std::string& path) {
  if (!isRegularFile(path)) return {};
  // Reports kAttributeNormal without asking for the file's real attributes.
  return {Presence::Present, kAttributeNormal, {}};
}

}  // namespace platform
