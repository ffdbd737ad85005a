// The edit of a profile file, over the calls each platform layer supplies.
#include "platform/profile_edit.h"

#include <vector>

namespace platform {
namespace {

// How many times a library that another program changed between the reading
// and the replacement is read again before the edit is given up.
constexpr int kReadings = 8;

}  // namespace

ProfileEdit editProfileFile(ProfileFile& file, const std::string& target,
                            const SectionChooser& choose, const std::string& backup) {
  for (int reading = 0; reading < kReadings; ++reading) {
    std::string bytes;
    switch (file.read(bytes)) {
      case ProfileFile::Read::Done:
        break;
      case ProfileFile::Read::Missing:
        return ProfileEdit::NothingChosen;
      case ProfileFile::Read::Failed:
        return ProfileEdit::Failed;
    }
    const profile::Document document(std::move(bytes), file.narrower());
    const std::vector<std::string> chosen = profile::chooseFrom(document, choose);
    if (chosen.empty()) return ProfileEdit::NothingChosen;
    if (file.severalNames()) return ProfileEdit::SeveralNames;

    if (!backup.empty()) {
      if (file.backupRefused(backup)) return ProfileEdit::Failed;
      return file.replace(backup, document.bytes(), {}) == Replaced::Done ? ProfileEdit::Done
                                                                          : ProfileEdit::Failed;
    }

    // A read-only file stays as it is, as Windows keeps it.
    if (file.readOnly()) return ProfileEdit::Failed;
    const std::string edited = document.withoutSections(chosen);
    if (edited.size() == document.bytes().size()) return ProfileEdit::NothingChosen;
    // Another program (the simulator, an installer) may have written the
    // library since it was read: its change would be lost by this edit.
    switch (file.replace(target, edited, [&] { return file.unchanged(document.bytes()); })) {
      case Replaced::Done:
        return ProfileEdit::Done;
      case Replaced::Failed:
        return ProfileEdit::Failed;
      case Replaced::Stale:
        break;
    }
  }
  file.setBusy();
  return ProfileEdit::Failed;
}

}  // namespace platform
