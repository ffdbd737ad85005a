// Which files other programs use, on Windows: a file another process holds
// open without sharing is found, and so is one it has mapped wherever that
// keeps it from being deleted (Windows does; Wine applies no sharing rule
// to a mapped view and deletes the file all the same); a file no one uses
// is not, and neither are they once the program has let go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "platform/system.h"
#include "platform/win32/handles_win32.h"
#include "platform/win32/windows_api.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::exists;
using testing_support::TempFolder;
using testing_support::writeFile;

TEST(FilesInUseWin32, AFileHeldWithoutSharingAndAMappedOneAreFound) {
  TempFolder folder;
  const std::string held = folder / "held.bgl";
  const std::string mapped = folder / "mapped.dll";
  const std::string unused = folder / "unused.bgl";
  const std::string ready = folder / "ready";
  for (const std::string& file : {held, mapped, unused}) writeFile(file, "scenery data");

  std::string command = "\"" + testing_support::besideTestProgram("file_holder.exe") + "\" \"" +
                        held + "\" \"" + mapped + "\" \"" + ready + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process))
      << ::GetLastError();
  const platform::win32::ScopedFile processHandle(process.hProcess);
  const platform::win32::ScopedFile threadHandle(process.hThread);
  ASSERT_TRUE(testing_support::waitForFile(ready));

  const std::unique_ptr<platform::System> system = platform::makeSystem();
  const platform::InUseLook look = system->filesInUse({unused, held, mapped});
  EXPECT_FALSE(look.incomplete);
  const std::vector<platform::FileInUse>& inUse = look.files;
  auto found = [&](const std::string& path) {
    return std::any_of(inUse.begin(), inUse.end(),
                       [&](const platform::FileInUse& file) { return file.path == path; });
  };
  EXPECT_TRUE(found(held));
  EXPECT_FALSE(found(unused));
  // The file no one uses was seen there, as a file, which the run takes as
  // its own look; the held one was not.
  auto seen = [&](const std::string& path) {
    return std::any_of(look.seen.begin(), look.seen.end(), [&](const auto& file) {
      return file.first == path && (file.second & FILE_ATTRIBUTE_DIRECTORY) == 0;
    });
  };
  EXPECT_TRUE(seen(unused));
  EXPECT_FALSE(seen(held));
  // The look agrees with the deletion: what it does not name can go now.
  EXPECT_FALSE(::DeleteFileA(held.c_str()));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (!found(mapped)) {
    EXPECT_TRUE(::DeleteFileA(mapped.c_str())) << ::GetLastError();
  }

  std::remove(ready.c_str());
  ASSERT_EQ(::WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(system->filesInUse({unused, held, mapped}).files.empty());
}

// Many names of one file (hard links), looked at a few at once: the look's
// own opens of one name refuse those of another, and none of that is
// another program's use.
TEST(FilesInUseWin32, NamesOfOneFileDoNotKeepEachOtherInUse) {
  TempFolder folder;
  const std::string first = folder / "runway.bgl";
  writeFile(first, "scenery data");
  std::vector<std::string> names{first};
  for (int index = 0; index < 300; ++index) {
    names.push_back(folder / ("runway-" + std::to_string(index) + ".bgl"));
    ASSERT_TRUE(::CreateHardLinkA(names.back().c_str(), first.c_str(), nullptr))
        << ::GetLastError();
  }
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  for (int round = 0; round < 3; ++round) {
    const platform::InUseLook look = system->filesInUse(names);
    EXPECT_FALSE(look.incomplete);
    ASSERT_TRUE(look.files.empty())
        << look.files.size() << " names told in use, the first " << look.files.front().path;
    EXPECT_EQ(look.seen.size(), names.size());
  }
}

}  // namespace
