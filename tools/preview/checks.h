// The checks of an uninstall log for the vendor: the warnings of what is
// almost always a mistake, from the log's text, its lists and what the run
// would do with them.
#pragma once

#include <string>
#include <vector>

#include "core/uninstall_log.h"
#include "platform/system.h"
#include "tools/preview/log_text.h"
#include "tools/preview/report.h"

namespace preview {

// The warnings, in the order of the log's lines. Profile files (the
// scenery library) are read through `profiles` where given, the layer the
// run read them through.
Findings checkLog(platform::System& system, const LogText& log, const core::LogContents& contents,
                  const std::string& uninstallerFolder, const std::vector<StepReport>& steps,
                  const std::vector<core::NotRemoved>& wouldStay, MachineLooks looks = {},
                  platform::System* profiles = nullptr);

}  // namespace preview
