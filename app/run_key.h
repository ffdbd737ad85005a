// The key under which a run of the uninstaller claims its log, so that two
// starts on the same installation never run at once: a hash of the log's
// full path, as core::logPath gives it. Toolkit-free; each program makes its claim
// with the means of its platform (app/gtk/run_claim.h, app/win32/run_claim.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/paths.h"

namespace app {

// Sixteen lower-case hexadecimal digits. On Windows a path names the same file
// however its letters are cased, so the key is too (for ASCII letters; the
// Windows program folds the rest of its code page before). The digits fit
// wherever the platforms name a claim: a mutex name, which must hold no "\"
// after its namespace, and a file name.
std::string runKey(std::string_view logPath, platform::PathStyle style);

}  // namespace app
