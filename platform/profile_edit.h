// The edit of a profile file (the scenery library): its backup, or the
// erasure of chosen sections, byte-exact and atomic, written once over the
// few calls each platform layer supplies.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/profile_format.h"
#include "platform/system.h"

namespace platform {

// How an atomic replacement of a file ended: Stale when the file changed
// since it was read, and was left as it is.
enum class Replaced { Done, Failed, Stale };

// What an edit needs of one file, from a platform layer. Each call leaves
// the platform's last error set where it fails or refuses.
class ProfileFile {
 public:
  enum class Read { Done, Missing, Failed };
  virtual ~ProfileFile() = default;
  // Reads the file whole, keeping what a replacement needs of it (its
  // permissions or attributes, its owner).
  virtual Read read(std::string& bytes) = 0;
  // How the file's UTF-16 text becomes 8-bit text.
  virtual const profile::Narrower& narrower() const = 0;
  // What was read: the file has more than one name (hard links); its
  // owner may not write to it (sets the error).
  virtual bool severalNames() const = 0;
  virtual bool readOnly() = 0;
  // Refuses a backup at `backup` where a folder or a read-only file has the
  // name (sets the error); a link there is replaced, never written through.
  virtual bool backupRefused(const std::string& backup) = 0;
  // Writes `bytes` to a new file beside `at`, with the read file's
  // metadata, and moves it over `at`; `stillCurrent`, when given, is asked
  // once the new file is written, right before it is moved (and, where the
  // file is written without a name, before it takes one).
  virtual Replaced replace(const std::string& at, std::string_view bytes,
                           const std::function<bool()>& stillCurrent) = 0;
  // Whether the file still holds exactly `bytes`, the very file read.
  virtual bool unchanged(std::string_view bytes) = 0;
  // Sets the error of an edit given up because another program kept
  // changing the file.
  virtual void setBusy() = 0;
};

// Backs the file up to `backup` (when not empty), or erases the sections
// `choose` picks; the file is read again, up to a few times, when another
// program changed it between the reading and the replacement. The caller
// holds the edit's lock.
ProfileEdit editProfileFile(ProfileFile& file, const std::string& target,
                            const SectionChooser& choose, const std::string& backup);

}  // namespace platform
