// Support routines of the uninstaller, written over the platform services.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace core {

// True when the path names an existing folder.
bool FolderExists(platform::System& system, const std::string& path);

// Deletes the folder with its whole contents, without asking. Returns true on
// success; the removal run ignores the result.
bool DeleteFolder(platform::System& system, const std::string& path);

// Splits the text at every occurrence of the delimiter into the slots, in
// order: "a@b@@d" gives a, b, an empty part and d; an empty text gives one
// empty part. Parts beyond the last slot are dropped. Returns the number of
// parts stored.
std::size_t SplitFields(std::string_view text, std::string_view delimiter,
                        std::span<std::string> slots);

}  // namespace core
