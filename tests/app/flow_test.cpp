// The wizard flow through every state, with a view that records what the
// window would show and no display. The view runs the removal run on a worker
// thread, as the windows do, and pumps a message loop of its own meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "app/install.h"
#include "app/texts.h"
#include "app/unattended.h"
#include "app/window_worker.h"
#include "core/functions.h"
#include "demo/installation.h"
#include "tests/support/test_support.h"

namespace {

using app::Control;
using testing_support::exists;
using testing_support::readFile;
using testing_support::RecordingSystem;
using testing_support::TempFolder;
using testing_support::writeFile;

const char* nameOf(Control control) {
  switch (control) {
    case Control::Image1:
      return "Image1";
    case Control::Label_Message:
      return "Label_Message";
    case Control::Label_Uninstall:
      return "Label_Uninstall";
    case Control::ProgressBar1:
      return "ProgressBar1";
    case Control::Label_status:
      return "Label_status";
    case Control::BitBtn1:
      return "BitBtn1";
    case Control::BitBtn2:
      return "BitBtn2";
    case Control::Timer1:
      return "Timer1";
  }
  return "?";
}

// Keeps the state of every control, starting from the window's initial
// state, and a transcript of what the flow did. A window's controls belong
// to its thread: a call from any other thread is a fault, counted.
class RecordingView final : public app::View {
 public:
  RecordingView() {
    text[Control::Label_Message] = std::string(app::texts::kWelcome);
    text[Control::Label_Uninstall] = std::string(app::texts::kQuestion);
    text[Control::BitBtn1] = std::string(app::texts::kNext);
    text[Control::BitBtn2] = std::string(app::texts::kCancel);
    for (Control c : {Control::Image1, Control::Label_Message, Control::Label_Uninstall,
                      Control::BitBtn1, Control::BitBtn2}) {
      visible[c] = true;
    }
    enabled[Control::BitBtn2] = true;
  }

  void setText(Control c, const std::string& t) override { log("text", c, t), text[c] = t; }
  void setCaption(Control c, const std::string& t) override { log("caption", c, t), text[c] = t; }
  void setHint(Control c, const std::string& t) override { log("hint", c, t), hint[c] = t; }
  void setVisible(Control c, bool v) override { log(v ? "show" : "hide", c), visible[c] = v; }
  void setEnabled(Control c, bool e) override { log(e ? "enable" : "disable", c), enabled[c] = e; }
  void repaintNow(Control c) override { log("repaint", c); }
  void setProgress(int p) override {
    if (std::this_thread::get_id() != windowThread) ++offThread;
    transcript.push_back("progress " + std::to_string(p));
    progress = p;
  }
  bool confirm(const std::string& t, const std::string& title) override {
    transcript.push_back("confirm " + title + ": " + t);
    return answerOk;
  }
  app::InUseAnswer askInUse(const std::string& t, const std::string& title) override {
    transcript.push_back("ask " + title + ": " + t);
    if (inUseAnswers.empty()) return app::InUseAnswer::Ignore;
    const app::InUseAnswer answer = inUseAnswers.front();
    inUseAnswers.erase(inUseAnswers.begin());
    return answer;
  }
  void setBusyCursor(bool b) override {
    transcript.push_back(b ? "busy" : "idle");
    busy = b;
  }
  void startDrag() override { transcript.push_back("drag"); }
  void close() override {
    transcript.push_back("close");
    closed = true;
  }
  platform::WindowHandle handle() override { return this; }
  void whileResponsive(const std::function<void()>& work) override {
    transcript.push_back("work begins");
    worker.run(work, [this] {
      std::unique_lock lock(wakeMutex);
      wakeUp.wait(lock, [this] { return woken; });
      woken = false;
    });
    transcript.push_back("work ends");
  }
  void onWindowThread(const std::function<void()>& call) override { worker.call(call); }
  void postToWindowThread(std::function<void()> call) override { worker.post(std::move(call)); }

  std::map<Control, std::string> text, hint;
  std::map<Control, bool> visible, enabled;
  int progress = 0;
  bool busy = false;
  bool closed = false;
  bool answerOk = true;
  std::vector<app::InUseAnswer> inUseAnswers;  // the box's answers, in turn; then Ignore
  std::vector<std::string> transcript;
  int offThread = 0;  // calls to the controls from another thread

 private:
  void log(const char* what, Control c, const std::string& t = {}) {
    if (std::this_thread::get_id() != windowThread) ++offThread;
    transcript.push_back(std::string(what) + " " + nameOf(c) + (t.empty() ? "" : ": " + t));
  }

  std::thread::id windowThread = std::this_thread::get_id();
  std::mutex wakeMutex;
  std::condition_variable wakeUp;
  bool woken = false;
  app::WindowWorker worker{[this] {
    const std::lock_guard lock(wakeMutex);
    woken = true;
    wakeUp.notify_one();
  }};
};

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Flow : public ::testing::Test {
 protected:
  Flow() : registry(folder), tmp("TMPDIR", folder / "temp"), winTmp("TMP", folder / "temp") {
    testing_support::makeFolder(folder / "temp");
    testing_support::makeFolder(folder / "Addon");
    recorder.programPathOverride =
        folder / "Addon" + std::string(1, real->separator()) + "Uninstall.exe";
  }
  std::string addon(const std::string& name) const {
    return folder / "Addon" + std::string(1, real->separator()) + name;
  }

  TempFolder folder;
  // Self-removal moves the process into the temporary folder, which goes
  // with the test's folder; the process is back where it was before that.
  testing_support::ScopedCurrentFolder here{folder.path()};
  testing_support::IsolatedRegistry registry;
  testing_support::ScopedEnvironment tmp, winTmp;
  std::unique_ptr<platform::System> real = platform::makeSystem();
  RecordingSystem recorder{*real};
  core::UninstallState state;
  RecordingView view;
  app::TForm2 form{view, recorder, state};
};

TEST_F(Flow, WithoutALogOnlyCancelIsLeft) {
  form.FormShow();
  EXPECT_EQ(view.text[Control::Label_Uninstall], "ERROR: Missing uninstall log file!!");
  EXPECT_FALSE(view.enabled[Control::BitBtn1]);
  EXPECT_EQ(state.ProductName, "");
  EXPECT_EQ(view.hint[Control::BitBtn1], "Uninstall the  from you system!");
  EXPECT_EQ(view.hint[Control::BitBtn2], "Exit program - whithout uninstalling !");
  EXPECT_EQ(state.ProgramFolder, addon(""));
  EXPECT_EQ(state.LogFileName, "Uninstall.log");

  form.BitBtn2Click();
  EXPECT_TRUE(view.closed);
  EXPECT_TRUE(recorder.calls.empty()) << "nothing touched: " << recorder.calls.front();
}

// A log that is there but cannot be read leaves only Cancel, as a missing one
// does (read as empty it would remove nothing, be deleted and end in
// success), and the window says why.
TEST_F(Flow, ALogThatCannotBeReadSaysSoAndOnlyCancelIsLeft) {
  writeFile(addon("Uninstall.log"), "[General]\r\nName=My Airfield\r\n");
  recorder.fails = [&](const std::string& call) {
    return call == "openProfile " + addon("Uninstall.log");
  };
  form.FormShow();
  EXPECT_EQ(view.text[Control::Label_Uninstall], "ERROR: The uninstall log file cannot be read (" +
                                                     std::string(RecordingSystem::kInjectedError) +
                                                     ").");
  EXPECT_FALSE(view.enabled[Control::BitBtn1]);
  EXPECT_EQ(state.ProductName, "");
  EXPECT_EQ(view.hint[Control::BitBtn1], "Uninstall the  from you system!");
  form.BitBtn2Click();
  EXPECT_TRUE(view.closed);
  EXPECT_TRUE(exists(addon("Uninstall.log")));
}

// The greeting, the look for files in use and the run all work from one
// reading of the log: a log that cannot be read later changes nothing.
TEST_F(Flow, TheLogIsReadOnceForTheWholeRun) {
  testing_support::makeFolder(folder / "product");
  writeFile(addon("Uninstall.log"),
            "[General]\r\nName=My Airfield\r\n[Path]\r\n1=" + folder.path() + "product\r\n");
  int reads = 0;
  bool unreadable = false;
  recorder.fails = [&](const std::string& call) {
    if (call != "openProfile " + addon("Uninstall.log")) return false;
    ++reads;
    return unreadable;
  };
  form.FormShow();
  unreadable = true;
  form.BitBtn1Click();
  form.Timer1Timer();
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(testing_support::isFolder(folder / "product"));
  EXPECT_FALSE(exists(addon("Uninstall.log")));
  EXPECT_EQ(view.text[Control::BitBtn2], "Finish");
  EXPECT_TRUE(state.RemovalDone);
}

// The program start builds the state once, the log it claimed the run by,
// and hands it to the window, which keeps it.
TEST_F(Flow, TheStateTheProgramStartHandsOverIsKept) {
  testing_support::makeFolder(folder / "Other");
  writeFile(folder / "Other" + std::string(1, real->separator()) + "Uninstall.log",
            "[General]\r\nName=Handed Over\r\n");
  state = core::uninstallStateFor(
      folder / "Other" + std::string(1, real->separator()) + "Uninstall.exe", real->pathStyle());
  form.FormShow();
  EXPECT_EQ(state.ProgramFolder, folder / "Other" + std::string(1, real->separator()));
  EXPECT_EQ(view.text[Control::Label_Uninstall],
            "Remove all installed features of Handed Over now?");
}

TEST_F(Flow, ALogGreetsWithTheProductName) {
  writeFile(addon("Uninstall.log"), "[General]\r\nName=My Airfield\r\n");
  form.FormShow();
  EXPECT_TRUE(view.enabled[Control::BitBtn1]);
  EXPECT_EQ(view.text[Control::Label_Uninstall],
            "Remove all installed features of My Airfield now?");
  EXPECT_EQ(view.hint[Control::BitBtn1], "Uninstall the My Airfield from you system!");
  EXPECT_EQ(view.hint[Control::BitBtn2], "Exit program - whithout uninstalling My Airfield!");
  EXPECT_FALSE(state.RemovalDone);
}

TEST_F(Flow, ALogWithoutANameSpeaksOfProduct) {
  writeFile(addon("Uninstall.log"), "[Path]\r\n1=nothing\r\n");
  form.FormShow();
  EXPECT_EQ(view.text[Control::Label_Uninstall], "Remove all installed features of Product now?");
}

TEST_F(Flow, CancelInTheConfirmationChangesNothing) {
  writeFile(addon("Uninstall.log"), "[General]\r\nName=P\r\n");
  form.FormShow();
  const auto before = view.transcript;
  view.answerOk = false;
  form.BitBtn1Click();
  EXPECT_EQ(view.transcript.size(), before.size() + 1);
  EXPECT_EQ(view.transcript.back(),
            "confirm Information: Do you want to completely remove the selected application and "
            "all of its features?");
  EXPECT_TRUE(view.enabled[Control::BitBtn1]);
  EXPECT_FALSE(view.enabled[Control::Timer1]);
}

TEST_F(Flow, CancelWhileWaitingRemovesNothing) {
  testing_support::makeFolder(folder / "product");
  writeFile(addon("Uninstall.log"), "[Path]\r\n1=" + folder.path() + "product\r\n");
  form.FormShow();
  form.BitBtn1Click();
  EXPECT_FALSE(view.visible[Control::Label_Uninstall]);
  EXPECT_TRUE(view.visible[Control::Label_status]);
  EXPECT_EQ(view.text[Control::Label_status], "");
  EXPECT_FALSE(view.enabled[Control::BitBtn1]);
  EXPECT_TRUE(view.busy);
  EXPECT_TRUE(view.enabled[Control::Timer1]);

  form.BitBtn2Click();
  EXPECT_TRUE(view.closed);
  EXPECT_TRUE(testing_support::isFolder(folder / "product"));
  EXPECT_TRUE(exists(addon("Uninstall.log")));
}

TEST_F(Flow, TheRunShowsItsWorkAndEndsInFinished) {
  testing_support::makeFolder(folder / "product");
  writeFile(addon("Uninstall.log"),
            "[General]\r\nName=My Airfield\r\n[Path]\r\n1=" + folder.path() + "product\r\n");
  form.FormShow();
  form.BitBtn1Click();
  const std::size_t start = view.transcript.size();
  form.Timer1Timer();

  const std::vector<std::string> expected = {
      "text Label_Message: The Install Wizard is moving My Airfield.",
      "repaint Label_Message",
      "text Label_status: Deleting files...pleas wait",
      "repaint Label_status",
      "show ProgressBar1",
      "disable Timer1",
      "work begins",
      "progress 5",
      "progress 10",
      "progress 15",
      "progress 20",
      "text Label_status: " + folder.path() + "product",
      "repaint Label_status",
      "progress 40",
      "progress 50",
      "progress 60",
      "progress 80",
      "progress 90",
      "progress 95",
      "work ends",
      "idle",
      "caption BitBtn2: Finish",
      "progress 100",
      "hide ProgressBar1",
      "text Label_status: The My Airfield are removed from your system! Click Finish to exit the "
      "Uninstall wizard.",
      "repaint Label_status",
      "hide Label_Message",
  };
  EXPECT_EQ(std::vector<std::string>(view.transcript.begin() + static_cast<long>(start),
                                     view.transcript.end()),
            expected);
  EXPECT_TRUE(state.RemovalDone);
  EXPECT_FALSE(view.enabled[Control::BitBtn1]);
  EXPECT_FALSE(exists(folder / "product"));
  EXPECT_FALSE(exists(addon("Uninstall.log")));
  // The run worked on the view's worker and reached the controls only
  // through the window's thread.
  EXPECT_EQ(view.offThread, 0);
}

// Items that stay are named in the finished window, the first few of them,
// with the list of all of them in the temporary folder.
TEST_F(Flow, WhatStayedIsNamedInFinished) {
  std::string files;
  for (int i = 1; i <= 5; ++i) {
    const std::string name = "kept" + std::to_string(i) + ".txt";
    writeFile(folder / name, "x");
    ASSERT_TRUE(real->setFileAttributes(folder / name, platform::kAttributeReadOnly));
    files += std::to_string(i) + "=" + folder.path() + name + "\r\n";
  }
  writeFile(addon("Uninstall.log"), "[General]\r\nName=My Airfield\r\n[File]\r\n" + files);
  form.FormShow();
  form.BitBtn1Click();
  form.Timer1Timer();

  EXPECT_EQ(view.text[Control::Label_status],
            "The My Airfield are removed from your system, except the items named above. Click "
            "Finish to exit the Uninstall wizard.");
  EXPECT_TRUE(view.visible[Control::Label_Uninstall]);
  const std::string& named = view.text[Control::Label_Uninstall];
  const std::string start =
      "Some items could not be removed: the file kept1.txt, the file kept2.txt, the file kept3.txt "
      "and 2 more. What to do with each is in ";
  ASSERT_EQ(named.rfind(start, 0), 0u) << named;
  // Beside the uninstaller's folder, where it is found after a restart too.
  const std::string list = named.substr(start.size(), named.size() - start.size() - 1);
  EXPECT_EQ(list, folder / "My Airfield - items not removed.txt");
  const std::string listed = readFile(list);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_NE(listed.find(folder.path() + "kept" + std::to_string(i) + ".txt\t"), std::string::npos)
        << listed;
    real->setFileAttributes(folder / ("kept" + std::to_string(i) + ".txt"), 0);
  }
  EXPECT_NE(listed.find("Delete the file by hand"), std::string::npos) << listed;
  EXPECT_TRUE(state.RemovalDone);
}

// Each kind of item is named as what it is, and a scenery library whose
// areas could not be taken out is never one to delete by hand.
TEST_F(Flow, WhatStayedIsNamedByItsKind) {
  writeFile(folder / "Sim" + std::string(1, real->separator()) + "Scenery.cfg",
            "[Area.001]\r\nTitle=My Airfield\r\n");
  recorder.fails = [](const std::string& call) { return call.starts_with("eraseChosenSections"); };
  writeFile(addon("Uninstall.log"), "[General]\r\nName=My Airfield\r\n[Scenery.cfg]\r\nPath=" +
                                        folder.path() + "Sim" + std::string(1, real->separator()) +
                                        "Scenery.cfg\r\n1=My Airfield\r\n[Registry]\r\n1=HKEY\r\n");
  form.FormShow();
  form.BitBtn1Click();
  form.Timer1Timer();
  const std::string& named = view.text[Control::Label_Uninstall];
  EXPECT_EQ(
      named.rfind("Some items could not be removed: the product's areas in Scenery.cfg and the "
                  "registry key HKEY. Do not delete the scenery library itself. What to do "
                  "with each is in ",
                  0),
      0u)
      << named;
  EXPECT_EQ(named.find("by hand"), std::string::npos) << named;
  const std::string listed = readFile(folder / "My Airfield - items not removed.txt");
  EXPECT_NE(listed.find("Do not delete the scenery library"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Backup_of_scenery_cfg_(My Airfield).cfg"), std::string::npos) << listed;
}

// Files other programs hold go at the next restart: the question's place
// says a restart completes the removal and how many items wait for it,
// after what stayed when something did; the closing text is as ever.
TEST_F(Flow, WhatWaitsForARestartIsToldInFinished) {
  for (const bool alsoStays : {false, true}) {
    const char sep = real->separator();
    writeFile(folder / "product" + std::string(1, sep) + "scenery.bgl", "x");
    writeFile(folder / "product" + std::string(1, sep) + "readme.txt", "x");
    writeFile(folder / "kept.txt", "x");
    writeFile(addon("Uninstall.log"),
              "[General]\r\nName=My Airfield\r\n[Path]\r\n1=" + folder.path() +
                  "product\r\n[File]\r\n1=" + folder.path() + "kept.txt\r\n");
    recorder.fails = [&](const std::string& call) {
      return call == "inUse " + folder / "product" + std::string(1, sep) + "scenery.bgl" ||
             (alsoStays && call == "deleteFile " + folder / "kept.txt");
    };
    core::UninstallState fresh;
    view.text.clear();
    view.visible.clear();
    recorder.calls.clear();
    app::TForm2 again{view, recorder, fresh};
    again.FormShow();
    again.BitBtn1Click();
    again.Timer1Timer();

    const std::string restart =
        "Restart the computer to complete the removal: 1 file is in use and will be removed, "
        "with its folder, when the computer starts again.";
    EXPECT_TRUE(view.visible[Control::Label_Uninstall]) << alsoStays;
    const std::string& named = view.text[Control::Label_Uninstall];
    if (alsoStays) {
      EXPECT_TRUE(named.starts_with("Some items could not be removed: the file kept.txt. "))
          << named;
      EXPECT_TRUE(named.ends_with(". " + restart)) << named;
      EXPECT_EQ(view.text[Control::Label_status],
                "The My Airfield are removed from your system, except the items named above. "
                "Click Finish to exit the Uninstall wizard.");
    } else {
      EXPECT_EQ(named, restart);
      EXPECT_EQ(view.text[Control::Label_status],
                "The My Airfield are removed from your system! Click Finish to exit the "
                "Uninstall wizard.");
    }
    EXPECT_EQ(recorder.callsStartingWith("schedule").size(), 2u) << "the file and its folder";
    EXPECT_FALSE(exists(folder / "product" + std::string(1, sep) + "readme.txt"));
  }
}

TEST_F(Flow, FinishHandsOverToSelfRemoval) {
  writeFile(addon("Uninstall.log"), "[General]\r\nName=P\r\n");
  form.FormShow();
  form.BitBtn1Click();
  form.Timer1Timer();
  EXPECT_THROW(form.BitBtn2Click(), testing_support::ProcessExit);
  EXPECT_FALSE(view.closed) << "the process ends without closing the window";

  const auto saved = recorder.callsStartingWith("writeOwnFile ");
  ASSERT_EQ(saved.size(), 1u);
  const std::string script = saved[0].substr(std::string("writeOwnFile ").size());
  const std::string temp = real->tempFolder();
  EXPECT_EQ(script.rfind(temp + "uis", 0), 0u) << script;
  const std::string extension = real->pathStyle() == platform::PathStyle::Windows ? ".bat" : ".sh";
  EXPECT_EQ(script.substr(script.size() - extension.size()), extension);
  EXPECT_EQ(readFile(script),
            core::selfRemovalScript(real->pathStyle(), addon("Uninstall.exe"), addon(""), script));
  EXPECT_EQ(recorder.callsStartingWith("setCurrentFolder"),
            (std::vector<std::string>{"setCurrentFolder " + temp}));
  EXPECT_EQ(recorder.callsStartingWith("startHidden"),
            (std::vector<std::string>{"startHidden " + script}));
  EXPECT_EQ(recorder.calls.back(), "exitProcess 0");
  // The script deletes itself once it has run; nothing else is left there.
  EXPECT_EQ(namesIn(folder / "temp"), (std::vector<std::string>{script.substr(temp.size())}));
}

TEST_F(Flow, AFailedSelfRemovalLeavesTheWindowInFinished) {
  writeFile(addon("Uninstall.log"), "[General]\r\nName=P\r\n");
  form.FormShow();
  form.BitBtn1Click();
  form.Timer1Timer();
  for (const char* failing : {"writeOwnFile", "setCurrentFolder"}) {
    recorder.fails = [&](const std::string& call) { return call.starts_with(failing); };
    EXPECT_THROW(form.BitBtn2Click(), core::SelfRemovalFailed) << failing;
    EXPECT_FALSE(view.closed);
    EXPECT_TRUE(recorder.callsStartingWith("startHidden").empty()) << failing;
    EXPECT_EQ(view.text[Control::BitBtn2], "Finish");
  }
  EXPECT_EQ(namesIn(folder / "temp"), std::vector<std::string>{})
      << "a failed Finish leaves something";
  // Finish can be clicked again.
  recorder.fails = nullptr;
  EXPECT_THROW(form.BitBtn2Click(), testing_support::ProcessExit);
}

// An unattended run makes exactly the changes the wizard's run makes after
// its "OK", in the same order, on the same installation laid out afresh; then
// it removes the program as "Finish" does.
TEST_F(Flow, AnUnattendedRunMakesTheWizardsChanges) {
  const std::string root = folder / "installation";
  const auto changesOf = [&](const std::function<void()>& removal) {
    if (exists(root)) real->deleteFolderTree(root);
    testing_support::makeFolder(root);
    demo::Options options;
    options.hookLibrary = testing_support::hookLibraryPath();
    options.runFile = testing_support::runRecorderPath();
    const demo::Installation in =
        demo::layOut(*real, root + std::string(1, real->separator()), options);
    recorder.programPathOverride = in.programPath;
    recorder.calls.clear();
    removal();
    // What the run changed or started; the self-removal's temporary names
    // differ from run to run and are compared apart.
    std::vector<std::string> changes;
    for (const std::string& call : recorder.calls) {
      if (call.starts_with("openProfile") || call.starts_with("createTempFile") ||
          call.starts_with("writeOwnFile") || call.starts_with("startHidden") ||
          call.starts_with("setCurrentFolder") || call.starts_with("exitProcess") ||
          call.starts_with("setFileAttributes " + in.programPath) ||
          call.starts_with("deleteFile " + real->tempFolder())) {
        continue;
      }
      changes.push_back(call);
    }
    return changes;
  };
  // The run file is started in the current folder and may outlive the test
  // by a moment: outside the test's folder, it keeps nothing of it in use.
  std::string outside = folder.path().substr(0, folder.path().size() - 1);
  outside = platform::folderPart(outside, real->pathStyle());
  const testing_support::ScopedCurrentFolder away(outside);
  const testing_support::ScopedEnvironment hookRecord("UNINSTALLER_HOOK_RECORD",
                                                      folder / "hook.txt");
  const testing_support::ScopedEnvironment runRecord("UNINSTALLER_RUN_RECORD", folder / "run.txt");

  const std::vector<std::string> wizard = changesOf([&] {
    form.FormShow();
    form.BitBtn1Click();
    form.Timer1Timer();
  });
  ASSERT_TRUE(testing_support::waitForFile(folder / "run.txt"));
  std::filesystem::remove(folder / "run.txt");
  int status = -1;
  const std::vector<std::string> unattended = changesOf([&] {
    app::Invocation invocation;
    invocation.mode = app::Invocation::Mode::Unattended;
    status = app::runUnattended(
        recorder, invocation, [](const std::string&) { return nullptr; },
        [](const std::string&) {});
  });
  EXPECT_GT(wizard.size(), 8u) << "the demo installation is removed step by step";
  EXPECT_EQ(unattended, wizard);
  EXPECT_EQ(status, app::kExitRemoved);
  EXPECT_EQ(recorder.callsStartingWith("startHidden").size(), 1u);
  // The run file's record, written by a process of its own, before the
  // test's folder goes.
  EXPECT_TRUE(testing_support::waitForFile(folder / "run.txt"));
}

TEST_F(Flow, ThePictureDragsTheWindow) {
  form.Image1MouseMove();
  EXPECT_EQ(view.transcript, (std::vector<std::string>{"drag"}));
}

// The box of files in use. The system's answer is made up: the product's
// files are "in use" for as many looks as the test says.
class FilesInUse : public Flow {
 protected:
  FilesInUse() {
    testing_support::makeFolder(folder / "product");
    for (int i = 1; i <= 12; ++i) writeFile(product(i), "scenery");
    writeFile(addon("Uninstall.log"),
              "[General]\r\nName=P\r\n[Path]\r\n1=" + folder.path() + "product\r\n");
    recorder.inUseAnswer = [this](const std::vector<std::string>& files) {
      std::vector<platform::FileInUse> used;
      if (looksInUse == 0) return used;
      --looksInUse;
      for (const std::string& file : files) used.push_back({file, {"sim.exe"}});
      return used;
    };
  }
  std::string product(int i) const {
    return folder / "product" + std::string(1, real->separator()) + "area" + std::to_string(i) +
           ".bgl";
  }
  std::vector<std::string> asked() const {
    std::vector<std::string> boxes;
    for (const std::string& line : view.transcript) {
      if (line.starts_with("ask ")) boxes.push_back(line);
    }
    return boxes;
  }
  int looksInUse = 1;
};

TEST_F(FilesInUse, NothingInUseAsksNothing) {
  looksInUse = 0;
  form.FormShow();
  form.BitBtn1Click();
  EXPECT_TRUE(asked().empty());
  EXPECT_EQ(recorder.inUseAsked.size(), 1u);
  EXPECT_TRUE(view.enabled[Control::Timer1]);
  EXPECT_TRUE(view.busy);
}

TEST_F(FilesInUse, TheBoxNamesTheFirstTenWithTheirProgramAndCountsTheRest) {
  form.FormShow();
  form.BitBtn1Click();
  ASSERT_EQ(asked().size(), 1u);
  const std::string box = asked().front();
  EXPECT_TRUE(box.starts_with("ask Files in use: ")) << box;
  std::size_t named = 0;
  for (int i = 1; i <= 12; ++i) {
    if (box.find(product(i) + " (sim.exe)") != std::string::npos) ++named;
  }
  EXPECT_EQ(named, 10u) << box;
  EXPECT_NE(box.find("\nand 2 more"), std::string::npos) << box;
  EXPECT_EQ(recorder.inUseAsked.front().size(), 12u);
  // What Ignore does is said as each system does it: Windows removes what
  // is in use at the next restart, Linux at once.
  const bool windows = real->pathStyle() == platform::PathStyle::Windows;
  EXPECT_EQ(box.find("removed at the next restart") != std::string::npos, windows) << box;
  EXPECT_EQ(box.find("the files are removed now") != std::string::npos, !windows) << box;
}

// A look that ended at its time bound says so in the box.
TEST_F(FilesInUse, AnIncompleteLookSaysSo) {
  recorder.inUseIncomplete = true;
  form.FormShow();
  form.BitBtn1Click();
  ASSERT_EQ(asked().size(), 1u);
  EXPECT_NE(asked().front().find(std::string(app::texts::kInUseLookIncomplete)), std::string::npos)
      << asked().front();
}

// Retry looks again and asks again while something is in use; once
// nothing is, the run goes on without another box.
TEST_F(FilesInUse, RetryLooksAgain) {
  looksInUse = 2;
  view.inUseAnswers = {app::InUseAnswer::Retry, app::InUseAnswer::Retry};
  form.FormShow();
  form.BitBtn1Click();
  EXPECT_EQ(asked().size(), 2u);
  EXPECT_EQ(recorder.inUseAsked.size(), 3u);
  EXPECT_TRUE(view.enabled[Control::Timer1]);
}

TEST_F(FilesInUse, IgnoreGoesOnWithTheRun) {
  view.inUseAnswers = {app::InUseAnswer::Ignore};
  form.FormShow();
  form.BitBtn1Click();
  EXPECT_EQ(asked().size(), 1u);
  EXPECT_EQ(recorder.inUseAsked.size(), 1u);
  EXPECT_TRUE(view.enabled[Control::Timer1]);
  form.Timer1Timer();
  EXPECT_FALSE(exists(folder / "product"));
  EXPECT_TRUE(state.RemovalDone);
}

// The look meets the programs the run meets: what it names and the user
// ignores is left to the next restart.
TEST_F(FilesInUse, IgnoreLeavesWhatIsInUseToTheNextRestart) {
  recorder.inUseAnswer = nullptr;
  recorder.fails = [&](const std::string& call) { return call == "inUse " + product(3); };
  view.inUseAnswers = {app::InUseAnswer::Ignore};
  form.FormShow();
  form.BitBtn1Click();
  ASSERT_EQ(asked().size(), 1u);
  EXPECT_NE(asked().front().find("\n" + product(3) + "\n"), std::string::npos) << asked().front();
  EXPECT_EQ(asked().front().find(product(4)), std::string::npos) << asked().front();
  form.Timer1Timer();
  EXPECT_EQ(recorder.callsStartingWith("scheduleDeletion " + product(3)).size(), 1u);
  EXPECT_FALSE(exists(product(4)));
  EXPECT_TRUE(view.text[Control::Label_Uninstall].starts_with("Restart the computer"))
      << view.text[Control::Label_Uninstall];
}

// Cancel ends as Cancel in the confirmation does: nothing changed, and the
// question is asked still.
TEST_F(FilesInUse, CancelChangesNothing) {
  view.inUseAnswers = {app::InUseAnswer::Cancel};
  form.FormShow();
  form.BitBtn1Click();
  EXPECT_EQ(asked().size(), 1u);
  EXPECT_TRUE(view.enabled[Control::BitBtn1]);
  EXPECT_FALSE(view.enabled[Control::Timer1]);
  EXPECT_TRUE(view.visible[Control::Label_Uninstall]);
  EXPECT_EQ(view.text[Control::Label_Uninstall], "Remove all installed features of P now?");
  EXPECT_FALSE(view.busy);
  for (const std::string& call : recorder.calls) {
    EXPECT_TRUE(call.starts_with("openProfile ")) << "changed: " << call;
  }
  for (int i = 1; i <= 12; ++i) EXPECT_TRUE(exists(product(i)));
  EXPECT_TRUE(exists(addon("Uninstall.log")));
}

// No one to ask: the unattended run names what is in use in its log, one
// line each, before its first step, and goes on.
TEST_F(FilesInUse, TheUnattendedRunLogsWhatIsInUseAndGoesOn) {
  const std::string logFile = folder / "run.log";
  app::Invocation invocation;
  invocation.mode = app::Invocation::Mode::Unattended;
  invocation.logFile = logFile;
  app::runUnattended(
      recorder, invocation, [](const std::string&) { return nullptr; }, [](const std::string&) {});
  const std::string text = readFile(logFile);
  const std::size_t firstStep = text.find("step 0");
  ASSERT_NE(firstStep, std::string::npos) << text;
  for (int i = 1; i <= 12; ++i) {
    const std::size_t line = text.find("in use: " + product(i) + " (sim.exe)");
    EXPECT_LT(line, firstStep) << text;
  }
  EXPECT_FALSE(exists(folder / "product"));
}

}  // namespace
