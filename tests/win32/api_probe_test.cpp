// The probe program, a GUI-subsystem program built as the shipped one is, run
// as an uninstaller would be: from the folder of a demo installation, beside
// its log. It removes the installation and, through the command interpreter,
// itself and its folder.
#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"

#include "demo/installation.h"
#include "platform/win32/handles_win32.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::exists;
using testing_support::readFile;

std::string probePath() {
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  return platform::folderPart(system->programPath(), platform::PathStyle::Windows) +
         "win32_api_probe.exe";
}

// Starts the program and waits for it; its exit code, or nothing.
std::optional<DWORD> runAndWait(const std::string& program) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string commandLine = "\"" + program + "\"";
  if (!::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return std::nullopt;
  }
  const platform::win32::ScopedFile processHandle(process.hProcess);
  const platform::win32::ScopedFile threadHandle(process.hThread);
  if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  return code;
}

bool waitUntilGone(const std::string& path) {
  for (int i = 0; i < 300 && exists(path); ++i) ::Sleep(100);
  return !exists(path);
}

TEST(Win32Probe, BesideALogItRemovesTheInstallationAndItself) {
  testing_support::TempFolder folder;
  const std::string hookRecord = folder / "hook-record.txt";
  const std::string runRecord = folder / "run-record.txt";
  const testing_support::ScopedEnvironment hookEnv("UNINSTALLER_HOOK_RECORD", hookRecord);
  const testing_support::ScopedEnvironment runEnv("UNINSTALLER_RUN_RECORD", runRecord);
  const std::unique_ptr<platform::System> system = platform::makeSystem();
  demo::Options options;
  options.hookLibrary = testing_support::hookLibraryPath();
  options.runFile = testing_support::runRecorderPath();
  options.registryKey = testing_support::uniqueRegistryKey("My Airfield");
  const demo::Installation in = demo::layOut(*system, folder / "install", options);
  // A shared hook that throws after the one that records: in a GUI-subsystem
  // program too (where some C runtimes announce abort() in a message box),
  // the call ends and the run goes on.
  std::string log = readFile(in.logPath);
  const std::size_t shared = log.find("[DLL_RUN_SHARED]\r\n");
  ASSERT_NE(shared, std::string::npos);
  log.insert(log.find('\n', log.find('\n', shared) + 1) + 1,
             "2=" + options.hookLibrary + "@Throw@shared@@\r\n");
  testing_support::writeFile(in.logPath, log);
  ASSERT_TRUE(::CopyFileA(probePath().c_str(), in.programPath.c_str(), TRUE));
  ASSERT_TRUE(system->setFileAttributes(in.programPath, FILE_ATTRIBUTE_READONLY));

  // RemoveSelf ends the process with 0 once its script has started.
  EXPECT_EQ(runAndWait(in.programPath), std::optional<DWORD>(0));

  EXPECT_TRUE(waitUntilGone(in.programPath)) << "the script deletes the read-only program";
  EXPECT_TRUE(waitUntilGone(in.programFolder)) << "and then its empty folder";
  EXPECT_FALSE(exists(in.productFolder));
  EXPECT_FALSE(exists(in.manualFile));
  EXPECT_FALSE(exists(in.shortcutFolder));
  EXPECT_FALSE(demo::registryKeyExists(in.registryKey));
  EXPECT_TRUE(exists(in.switchedOff + ".bgl"));
  EXPECT_TRUE(exists(in.switchedOffDex + ".bgl"));
  EXPECT_EQ(readFile(in.sceneryLibrary), in.sceneryLibraryExpected);
  EXPECT_EQ(readFile(in.sceneryBackup), in.sceneryLibraryOriginal);
  EXPECT_EQ(readFile(in.otherFile), "another vendor's file");
  EXPECT_EQ(readFile(hookRecord), "Record|My Airfield|(null)|" + in.programFolder + "\n" +
                                      "Record|Brenwick Shared|(null)|(null)\n" +
                                      "Throw|shared|(null)|(null)\n");
  ASSERT_TRUE(testing_support::waitForFile(runRecord));
  EXPECT_EQ(readFile(runRecord), in.programFolder + "\n");
}

}  // namespace
