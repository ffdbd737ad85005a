// The Windows claim of a run: one holder per log, whichever way its path is
// cased, for as long as the holder keeps it.
#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"

#include <optional>
#include <string>

#include "app/win32/run_claim.h"

namespace {

using app::win32::RunClaim;
using app::win32::runKeyOfLog;

// Logs of this process alone, so that test programs running at once never
// meet.
std::string freshLog() {
  static int counter = 0;
  return "C:\\Sim\\Flugh\xe4"
         "fen 100%\\Addon " +
         std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter) +
         "\\Uninstall.log";
}

TEST(RunClaimWin32, OneHolderPerLogHoweverItsPathIsCased) {
  const std::string log = freshLog();
  std::optional<RunClaim> first(std::in_place, runKeyOfLog(log));
  ASSERT_TRUE(first->held());

  // "\xc4" is the capital of "\xe4" in code page 1252.
  std::string recased = log;
  for (char& c : recased) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '\xe4') c = '\xc4';
  }
  for (const std::string& same : {log, recased}) {
    EXPECT_FALSE(RunClaim(runKeyOfLog(same)).held()) << same;
  }
  EXPECT_TRUE(RunClaim(runKeyOfLog(freshLog())).held()) << "another log's run was refused";

  first.reset();
  EXPECT_TRUE(RunClaim(runKeyOfLog(log)).held()) << "the claim outlived its holder";
}

}  // namespace
