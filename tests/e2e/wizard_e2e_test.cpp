// The Linux wizard end to end: the real program on a demo installation, on a
// real X display, driven with the mouse and the keyboard through xdotool.
// What it shows is checked on screenshots against the expected layout; what
// it does, on the files, the registry folder and the helpers' records. The
// screenshots stay behind in $UNINSTALLER_E2E_ARTEFACTS.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <map>
#include <set>
#include <thread>

#include "app/texts.h"
#include "demo/installation.h"
#include "platform/paths.h"
#include "resources/embedded.h"
#include "tests/e2e/process.h"
#include "tests/e2e/screen.h"
#include "tests/e2e/window_test.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
namespace texts = app::texts;
using e2e::Layout;
using e2e::Rect;
using e2e::Shot;
using testing_support::readFile;

const std::string kWindowName(texts::kWindowCaption);
const std::string kBoxName(texts::kConfirmationTitle);

fs::path binaries() { return fs::read_symlink("/proc/self/exe").parent_path(); }

using Program = e2e::ChildProcess;
using e2e::sleepMs;
using e2e::waitUntil;

// Every folder and file below the roots, with the files' bytes.
std::map<std::string, std::string> snapshot(const std::vector<std::string>& roots) {
  std::map<std::string, std::string> tree;
  for (const std::string& root : roots) {
    if (!fs::exists(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      tree[entry.path().string()] =
          entry.is_directory() ? "<folder>" : readFile(entry.path().string());
    }
  }
  return tree;
}

class Wizard : public e2e::WindowTest {
 protected:
  Wizard() : WindowTest(""), layout_(picture_.image()) {
    records_ = tmp_ / "records";
    tempFolder_ = tmp_ / "records/temp";
    gate_ = tmp_ / "records/gate";
    fs::create_directories(tempFolder_);
    fs::create_directories(gate_);

    demo::Options options;
    options.programName = "Uninstall.run";
    options.hookLibrary = testing_support::hookLibraryPath();
    options.runFile = testing_support::runRecorderPath();
    installation_ = demo::layOut(*system_, tmp_ / "inst", options);
    fs::copy_file(binaries() / "Uninstall.run", installation_.programPath);
  }

  std::string registryRoot() const { return tmp_ / "registry-HKLM"; }
  std::vector<std::string> watched() const { return {tmp_ / "inst", registryRoot(), records_}; }

  // Starts the program and waits for its window. With `stepwise`, the run
  // holds before every deletion until the test lets it go on.
  void start(bool stepwise = false, const std::string& tempFolder = {}) {
    program_.emplace(std::vector<std::string>{installation_.programPath},
                     environment(stepwise, tempFolder));
    ASSERT_TRUE(program_->started());
    const std::optional<e2e::WindowId> window = e2e::waitForWindow(kWindowName);
    ASSERT_TRUE(window) << "the wizard's window did not appear";
    window_ = *window;
    // The first screenshot must show the painted window, not a blank one.
    sleepMs(300);
  }

  // What the program is started with: the helpers' records, the temporary
  // folder, and with `stepwise` the gate that holds the run.
  std::vector<std::string> environment(bool stepwise, const std::string& tempFolder = {}) const {
    std::vector<std::string> variables = {
        "LD_PRELOAD=" + (binaries() / "demo_steps.so").string(),
        "UNINSTALLER_STEP_PREFIX=" + (tmp_ / "inst") + "/:" + registryRoot() + "/",
        "UNINSTALLER_HOOK_RECORD=" + hookRecord(),
        "UNINSTALLER_RUN_RECORD=" + runRecord(),
        "TMPDIR=" + (tempFolder.empty() ? tempFolder_ : tempFolder),
    };
    if (stepwise) variables.push_back("UNINSTALLER_STEP_GATE=" + gate_);
    return variables;
  }

  // "Next >", then the answer in the confirmation box: Return for OK, or a
  // click on its Cancel button.
  void confirm(bool ok) {
    clickControl(e2e::kNext);
    const std::optional<e2e::WindowId> box = e2e::waitForWindow(kBoxName);
    ASSERT_TRUE(box) << "no confirmation box";
    e2e::Shot::take(e2e::geometryOf(*box), artefact("confirmation.png"));
    if (ok) {
      e2e::pressKey(*box, "Return");
    } else {
      const e2e::Geometry g = e2e::geometryOf(*box);
      // OK and Cancel share the box's bottom row, Cancel on the left.
      e2e::click(*box, g.width / 4, g.height - 16);
    }
    ASSERT_TRUE(e2e::waitForNoWindow(kBoxName)) << "the confirmation box stays open";
  }

  // Screenshots named `state` until the status line shows the closing text,
  // within `milliseconds`: the last one, or nothing when it never showed.
  std::optional<Shot> waitForFinished(const std::string& state, int milliseconds) {
    std::optional<Shot> shot;
    const bool shown = waitUntil(
        [&] {
          shot.emplace(shoot(state));
          return layout_.textMatch(*shot, e2e::kStatus, texts::finishedStatus("My Airfield")) >=
                 0.8;
        },
        milliseconds);
    if (!shown) shot.reset();
    return shot;
  }

  void expectReady(const Shot& shot) {
    EXPECT_TRUE(
        layout_.pictureOutside(shot, {e2e::kMessage, e2e::kUninstall, e2e::kNext, e2e::kCancel}));
    EXPECT_TRUE(layout_.pictureInside(shot, e2e::kProgress));
    EXPECT_TRUE(layout_.pictureInside(shot, e2e::kStatus));
    EXPECT_TRUE(layout_.showsText(shot, e2e::kMessage, std::string(texts::kWelcome)));
    EXPECT_TRUE(layout_.showsText(shot, e2e::kUninstall, texts::removeQuestion("My Airfield")));
    EXPECT_TRUE(layout_.showsButton(shot, e2e::kNext, std::string(texts::kNext), true));
    EXPECT_TRUE(layout_.showsButton(shot, e2e::kCancel, std::string(texts::kCancel), true));
  }

  // The hint of "Next >" shows below the mouse, outside the window.
  bool showsNextHint(const std::string& name) {
    e2e::run("xdotool mousemove --window " + std::to_string(window_) + " 490 475");
    const e2e::Geometry g = geometry();
    const e2e::Geometry below{g.x + 380, g.y + g.height, 300, 60};
    return waitUntil(
        [&] {
          const Shot area = Shot::take(below, artefacts_ + "/" + name + "-hint.png");
          int lit = 0;
          for (int y = 0; y < area.height(); ++y) {
            for (int x = 0; x < area.width(); ++x) lit += area.at(x, y).luminance() > 40;
          }
          return lit > 200;
        },
        5000);
  }

  // Starts an unattended run, without a display, held at its first change
  // until releaseHeldRun().
  void startHeldSilentRun(std::optional<Program>& run, const std::string& log) {
    std::vector<std::string> held = environment(true);
    held.push_back("DISPLAY=");
    run.emplace(std::vector<std::string>{installation_.programPath, "--silent", "--log=" + log},
                held);
    ASSERT_TRUE(run->started());
    ASSERT_TRUE(waitUntil([&] { return fs::exists(gate_ + "/1.wait"); }, 15000))
        << "the run did not reach its first change";
  }
  void releaseHeldRun() {
    testing_support::writeFile(gate_ + "/open", "");
    testing_support::writeFile(gate_ + "/1.go", "");
  }
  // The self-removal goes on after the process: its script deletes the
  // program and the emptied folder, then itself.
  bool selfRemovalEnded() {
    return waitUntil(
        [&] { return !fs::exists(installation_.programFolder) && fs::is_empty(tempFolder_); });
  }

  std::string hookRecord() const { return records_ + "/hook-record.txt"; }
  std::string runRecord() const { return records_ + "/run-record.txt"; }

  testing_support::TempFolder tmp_;
  testing_support::IsolatedRegistry registry_{tmp_};
  std::unique_ptr<platform::System> system_ = platform::makeSystem();
  app::Picture picture_{resources::backgroundJpeg()};
  Layout layout_;
  std::string records_, tempFolder_, gate_;
  demo::Installation installation_;
  std::optional<Program> program_;
};

TEST_F(Wizard, WithoutALogShowsTheErrorAndCancelEndsTheProgramTouchingNothing) {
  fs::remove(installation_.logPath);
  const auto before = snapshot(watched());
  ASSERT_NO_FATAL_FAILURE(start());

  // Borderless, 690 x 498, in the middle of the screen.
  const e2e::Geometry g = geometry();
  const e2e::Geometry screen = e2e::screenSize();
  EXPECT_EQ(g.width, 690);
  EXPECT_EQ(g.height, 498);
  EXPECT_EQ(g.x, (screen.width - 690) / 2);
  EXPECT_EQ(g.y, (screen.height - 498) / 2);

  // The icon's nine images, as the window manager is told them.
  const std::string icons =
      e2e::run("xprop -id " + std::to_string(window_) + " _NET_WM_ICON").value_or("");
  std::vector<std::string> sizes;
  for (std::size_t at = icons.find("Icon ("); at != std::string::npos;
       at = icons.find("Icon (", at + 1)) {
    sizes.push_back(icons.substr(at + 6, icons.find(')', at) - at - 6));
  }
  EXPECT_EQ(sizes, (std::vector<std::string>{"16 x 16", "24 x 24", "32 x 32", "48 x 48", "16 x 16",
                                             "24 x 24", "32 x 32", "48 x 48", "128 x 128"}));

  const Shot shot = shoot("no-log");
  EXPECT_TRUE(
      layout_.pictureOutside(shot, {e2e::kMessage, e2e::kUninstall, e2e::kNext, e2e::kCancel}));
  EXPECT_TRUE(layout_.pictureInside(shot, e2e::kProgress));
  EXPECT_TRUE(layout_.pictureInside(shot, e2e::kStatus));
  EXPECT_TRUE(layout_.showsText(shot, e2e::kMessage, std::string(texts::kWelcome)));
  EXPECT_TRUE(layout_.showsText(shot, e2e::kUninstall, std::string(texts::kMissingLog)));
  // The text check tells texts apart: the question would not match here.
  EXPECT_LT(layout_.textMatch(shot, e2e::kUninstall, std::string(texts::kQuestion)), 0.5);
  EXPECT_TRUE(layout_.showsButton(shot, e2e::kNext, std::string(texts::kNext), false));
  EXPECT_TRUE(layout_.showsButton(shot, e2e::kCancel, std::string(texts::kCancel), true));
  EXPECT_FALSE(layout_.showsButton(shot, e2e::kCancel, std::string(texts::kFinish), true));

  // Escape is nobody's key: the window stays.
  e2e::pressKey(window_, "Escape");
  sleepMs(500);
  EXPECT_FALSE(program_->ended());
  EXPECT_TRUE(e2e::findWindow(kWindowName));

  clickControl(e2e::kCancel);
  EXPECT_EQ(program_->waitForExit(5000), 0);
  EXPECT_FALSE(e2e::findWindow(kWindowName));
  EXPECT_EQ(snapshot(watched()), before);
}

TEST_F(Wizard, OnlyThePictureDragsTheWindow) {
  fs::remove(installation_.logPath);  // nothing to remove, whatever happens
  ASSERT_NO_FATAL_FAILURE(start());
  auto drag = [&](int x, int y) {
    const e2e::Geometry from = geometry();
    // The first move starts the drag; the window follows the next ones.
    e2e::run("xdotool mousemove --window " + std::to_string(window_) + " " + std::to_string(x) +
             " " + std::to_string(y) +
             " sleep 0.1 mousedown 1 sleep 0.1 mousemove_relative 2 2 sleep 0.1"
             " mousemove_relative 20 15 sleep 0.1 mousemove_relative 20 15 sleep 0.1 mouseup 1");
    sleepMs(300);
    const e2e::Geometry to = geometry();
    return std::pair{to.x - from.x, to.y - from.y};
  };
  struct Row {
    const char* where;
    int x, y;
    bool moves;
  };
  const Row rows[] = {
      {"the picture left of the panel", 60, 300, true},
      {"the panel below the texts", 400, 400, true},
      {"the welcome text", 250, 95, false},
      {"the disabled \"Next >\" button", 490, 475, false},
      // Let go beside the button, so it is not a click.
      {"the \"Cancel\" button", 613, 475, false},
  };
  for (const Row& row : rows) {
    const auto [dx, dy] = drag(row.x, row.y);
    if (row.moves) {
      EXPECT_GE(dx, 40) << row.where;
      EXPECT_LE(dx, 42) << row.where;
      EXPECT_GE(dy, 30) << row.where;
      EXPECT_LE(dy, 32) << row.where;
    } else {
      EXPECT_EQ(dx, 0) << row.where;
      EXPECT_EQ(dy, 0) << row.where;
    }
  }
  EXPECT_FALSE(program_->ended());
}

// The road of one uninstallation. The run is held before each deletion, so
// each screenshot shows what the window painted while the run held its
// thread.
TEST_F(Wizard, FullRoadRemovesEverythingShowingEachStepThenRemovesItself) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  expectReady(shoot("ready"));
  // The drag cursor over the picture, the default one over a text.
  const e2e::Cursor standard = e2e::cursorAt(0, 1, 1);
  EXPECT_EQ(e2e::cursorAt(window_, 60, 300).name, "move");
  EXPECT_EQ(e2e::cursorAt(window_, 250, 95), standard);
  EXPECT_NE(e2e::cursorAt(window_, 613, 475).name, "move") << "over \"Cancel\"";

  EXPECT_TRUE(showsNextHint("FullRoad")) << "no tooltip below \"Next >\"";

  const auto start = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(confirm(true));
  const Shot waiting = shoot("waiting");
  ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900))
      << "too slow to see the waiting second";
  EXPECT_TRUE(layout_.pictureOutside(waiting, {e2e::kMessage, e2e::kNext, e2e::kCancel}));
  EXPECT_TRUE(layout_.showsText(waiting, e2e::kMessage, std::string(texts::kWelcome)));
  EXPECT_TRUE(layout_.pictureInside(waiting, e2e::kUninstall));
  EXPECT_TRUE(layout_.pictureInside(waiting, e2e::kStatus));
  EXPECT_TRUE(layout_.pictureInside(waiting, e2e::kProgress));
  EXPECT_TRUE(layout_.showsButton(waiting, e2e::kNext, std::string(texts::kNext), false));
  // The hourglass everywhere over the window, from now until the run ends.
  // It may be animated, so it is known by being neither of the others.
  auto busy = [&](const e2e::Cursor& cursor) {
    return cursor.width > 0 && !(cursor == standard) && cursor.name != "move";
  };
  EXPECT_TRUE(busy(e2e::cursorAt(window_, 60, 300)));
  EXPECT_TRUE(busy(e2e::cursorAt(window_, 250, 95)));

  // Each held deletion belongs to one step: the status line must name that
  // step's entry and the bar must stand where the step before left it.
  const demo::Installation& in = installation_;
  auto normal = [](const std::string& path) { return fs::path(path).lexically_normal().string(); };
  auto isBelow = [&](const std::string& path, const std::string& folder) {
    const std::string p = normal(path), f = normal(folder);
    return p == f || p.rfind(f + "/", 0) == 0;
  };
  int sceneryEdits = 0;
  auto expectedAt = [&](const std::string& path,
                        const std::string& other) -> std::optional<std::pair<std::string, int>> {
    if (normal(path) == normal(in.sceneryBackup))
      return std::pair{std::string(texts::kWorkingStatus), 5};
    if (normal(path) == normal(in.sceneryLibrary)) {
      return std::pair{std::string("Checking scenery.cfg..."), ++sceneryEdits == 1 ? 5 : 10};
    }
    if (isBelow(path, registryRoot())) return std::pair{in.registryKey, 15};
    if (isBelow(path, in.productFolder)) return std::pair{in.productFolder, 20};
    if (isBelow(path, in.sharedFolder)) return std::pair{in.sharedFolder, 40};
    if (normal(path) == normal(in.manualFile)) return std::pair{in.manualFile, 50};
    if (isBelow(path, in.shortcutFolder)) return std::pair{in.shortcutFolder, 60};
    if (normal(other) == normal(in.switchedOff + ".off")) return std::pair{in.switchedOff, 80};
    if (normal(other) == normal(in.switchedOffDex + ".bgl.off_dex"))
      return std::pair{in.switchedOffDex, 90};
    if (normal(path) == normal(in.logPath)) return std::pair{in.switchedOffDex, 95};
    return std::nullopt;
  };

  std::set<std::string> statusesSeen;
  for (int n = 1;; ++n) {
    const std::string held = gate_ + "/" + std::to_string(n) + ".wait";
    if (!waitUntil([&] { return fs::exists(held) || program_->ended(); }, 15000) ||
        !fs::exists(held)) {
      // Whatever is left runs without holding: the log was the last.
      break;
    }
    std::istringstream lines(readFile(held));
    std::string call, path, other;
    std::getline(lines, call), std::getline(lines, path), std::getline(lines, other);
    const auto expected = expectedAt(path, other);
    if (!expected) {
      ADD_FAILURE() << "unexpected " << call << " of " << path << " " << other;
    } else {
      const Shot shot = shoot("removing-" + std::to_string(n));
      SCOPED_TRACE(call + " " + path);
      EXPECT_TRUE(layout_.pictureOutside(
          shot, {e2e::kMessage, e2e::kProgress, e2e::kStatus, e2e::kNext, e2e::kCancel}));
      EXPECT_TRUE(layout_.showsText(shot, e2e::kMessage, texts::workingMessage("My Airfield")));
      EXPECT_TRUE(layout_.pictureInside(shot, e2e::kUninstall));
      EXPECT_TRUE(layout_.showsText(shot, e2e::kStatus, expected->first));
      EXPECT_TRUE(layout_.showsProgress(shot, expected->second));
      EXPECT_TRUE(layout_.showsButton(shot, e2e::kNext, std::string(texts::kNext), false));
      if (statusesSeen.insert(expected->first).second) {
        EXPECT_TRUE(busy(e2e::cursorAt(window_, 60, 300)));
      }
    }
    testing_support::writeFile(gate_ + "/" + std::to_string(n) + ".go", "");
    if (normal(path) == normal(in.logPath)) break;
  }
  EXPECT_EQ(statusesSeen.size(), 9u) << "not every step was seen";
  // The self-removal script inherits the holding library; let it through.
  testing_support::writeFile(gate_ + "/open", "");

  // Finished.
  const std::optional<Shot> finished = waitForFinished("finished", 5000);
  ASSERT_TRUE(finished) << "the closing text did not show";
  EXPECT_TRUE(layout_.pictureOutside(*finished, {e2e::kStatus, e2e::kNext, e2e::kCancel}));
  EXPECT_TRUE(layout_.pictureInside(*finished, e2e::kMessage));
  EXPECT_TRUE(layout_.pictureInside(*finished, e2e::kUninstall));
  EXPECT_TRUE(layout_.pictureInside(*finished, e2e::kProgress));
  EXPECT_TRUE(layout_.showsButton(*finished, e2e::kNext, std::string(texts::kNext), false));
  EXPECT_TRUE(layout_.showsButton(*finished, e2e::kCancel, std::string(texts::kFinish), true));
  EXPECT_EQ(e2e::cursorAt(window_, 250, 300), standard);
  EXPECT_EQ(e2e::cursorAt(window_, 60, 300).name, "move");

  // What the run did.
  for (const std::string& gone :
       {in.productFolder, in.sharedFolder, in.manualFile, in.shortcutFolder, in.logPath,
        in.switchedOff + ".off", in.switchedOffDex + ".bgl.off_dex"}) {
    EXPECT_FALSE(fs::exists(gone)) << gone;
  }
  EXPECT_FALSE(demo::registryKeyExists(in.registryKey));
  EXPECT_TRUE(fs::exists(in.switchedOff + ".bgl"));
  EXPECT_TRUE(fs::exists(in.switchedOffDex + ".bgl"));
  EXPECT_EQ(readFile(in.sceneryLibrary), in.sceneryLibraryExpected);
  EXPECT_EQ(readFile(in.sceneryBackup), in.sceneryLibraryOriginal);
  EXPECT_TRUE(fs::exists(in.otherFile));
  EXPECT_EQ(readFile(hookRecord()), "Record|My Airfield|(null)|" + in.programFolder +
                                        "\nRecord|Brenwick Shared|(null)|(null)\n");
  ASSERT_TRUE(testing_support::waitForFile(runRecord()));
  EXPECT_EQ(readFile(runRecord()), in.programFolder + "\n");
  EXPECT_TRUE(fs::exists(in.programPath));

  // "Finish": the program ends, and its file and emptied folder follow.
  clickControl(e2e::kCancel);
  EXPECT_EQ(program_->waitForExit(5000), 0);
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(in.programFolder); }))
      << "the program's folder is still there";
  // The script deletes itself last, and nothing else of the run is left in
  // the temporary folder: nothing stayed, so there is no list of what did.
  std::vector<std::string> leftInTemp;
  EXPECT_TRUE(waitUntil([&] {
    leftInTemp.clear();
    for (const auto& entry : fs::directory_iterator(tempFolder_)) {
      leftInTemp.push_back(entry.path().filename().string());
    }
    return leftInTemp.empty();
  })) << "left in the temporary folder: "
      << testing::PrintToString(leftInTemp);
}

// A product name written in a Windows code page ("M\xfcller" in Latin-1) is
// no UTF-8: it shows read as Windows-1252, in the question and in the hints.
TEST_F(Wizard, ATextThatIsNotUtf8ShowsAsWindows1252) {
  std::string log = readFile(installation_.logPath);
  const std::string name = "Name=My Airfield";
  log.replace(log.find(name), name.size(),
              "Name=M\xfcller Flugh\xe4"
              "fen");
  testing_support::writeFile(installation_.logPath, log);
  ASSERT_NO_FATAL_FAILURE(start());
  const Shot shot = shoot("latin-1");
  EXPECT_TRUE(layout_.showsText(shot, e2e::kUninstall,
                                texts::removeQuestion("M\xc3\xbcller Flugh\xc3\xa4"
                                                      "fen")));
  EXPECT_TRUE(showsNextHint("Latin1")) << "no tooltip below \"Next >\"";
  clickControl(e2e::kCancel);
  EXPECT_EQ(program_->waitForExit(5000), 0);
}

TEST_F(Wizard, FinishLeavesAFolderThatStillHoldsAnotherFile) {
  const std::string other = installation_.programFolder + "Readme.txt";
  testing_support::writeFile(other, "kept");
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(confirm(true));
  const std::optional<Shot> finished = waitForFinished("finished", 10000);
  ASSERT_TRUE(finished) << "the closing text did not show";
  clickControl(e2e::kCancel);
  EXPECT_EQ(program_->waitForExit(5000), 0);
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(installation_.programPath); }));
  sleepMs(300);
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::is_directory(installation_.programFolder));
}

// Without a temporary folder the self-removal script cannot be written: the
// error reaches the error report, and the window stays in its finished state
// with "Finish" working again.
TEST_F(Wizard, AFailingFinishIsReportedAndTheWindowStays) {
  ASSERT_NO_FATAL_FAILURE(start(false, tmp_ / "records/no-such-folder"));
  ASSERT_NO_FATAL_FAILURE(confirm(true));
  const std::optional<Shot> finished = waitForFinished("finished", 10000);
  ASSERT_TRUE(finished) << "the closing text did not show";

  const std::string reportName(texts::kApplicationTitle);
  for (const char* attempt : {"first", "second"}) {
    clickControl(e2e::kCancel);
    const std::optional<e2e::WindowId> report = e2e::waitForWindow(reportName, 5000);
    ASSERT_TRUE(report) << "no error report after the " << attempt << " \"Finish\"";
    Shot::take(e2e::geometryOf(*report), artefacts_ + "/AFailingFinish-report-" + attempt + ".png");
    e2e::pressKey(*report, "Return");
    ASSERT_TRUE(e2e::waitForNoWindow(reportName));
    EXPECT_FALSE(program_->ended()) << attempt;
    const Shot after = shoot(std::string("after-report-") + attempt);
    EXPECT_TRUE(layout_.showsText(after, e2e::kStatus, texts::finishedStatus("My Airfield")));
    EXPECT_TRUE(layout_.showsButton(after, e2e::kCancel, std::string(texts::kFinish), true));
  }
  EXPECT_TRUE(fs::exists(installation_.programPath));
}

// A step that takes long (here the first, held for ten seconds) leaves the
// window answering: the window manager's pings are answered, at least one a
// second, and what was covered is painted anew. Clicks, keys and drags given
// meanwhile do nothing, then or later: a click on "Cancel" during the run must
// not land on "Finish".
TEST_F(Wizard, WhileAStepTakesLongTheWindowAnswersRepaintsAndIgnoresInput) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  EXPECT_TRUE(e2e::advertisesPing(window_)) << "the window manager could not tell it hangs";
  ASSERT_NO_FATAL_FAILURE(confirm(true));
  ASSERT_TRUE(waitUntil([&] { return fs::exists(gate_ + "/1.wait"); }, 15000))
      << "the run did not start";
  const e2e::Geometry before = geometry();
  auto showsTheHeldStep = [&](const Shot& shot) {
    return layout_.pictureOutside(
               shot, {e2e::kMessage, e2e::kProgress, e2e::kStatus, e2e::kNext, e2e::kCancel}) &&
           layout_.showsText(shot, e2e::kMessage, texts::workingMessage("My Airfield")) &&
           layout_.showsText(shot, e2e::kStatus, std::string(texts::kWorkingStatus)) &&
           layout_.showsProgress(shot, 5);
  };
  EXPECT_TRUE(showsTheHeldStep(shoot("held")));

  // Given between the pings, each in less than half a second.
  const std::vector<std::pair<std::string, std::function<void()>>> inputs = {
      {"a click on Cancel", [&] { clickControl(e2e::kCancel); }},
      {"a click on Next >", [&] { clickControl(e2e::kNext); }},
      {"Escape", [&] { e2e::pressKey(window_, "Escape"); }},
      {"Return", [&] { e2e::pressKey(window_, "Return"); }},
      {"a drag on the picture",
       [&] {
         e2e::run(
             "xdotool mousemove --window " + std::to_string(window_) +
             " 60 300 sleep 0.05 mousedown 1 sleep 0.05 mousemove_relative 2 2 sleep 0.05"
             " mousemove_relative 20 15 sleep 0.05 mousemove_relative 20 15 sleep 0.05 mouseup 1");
       }},
  };
  std::size_t given = 0;
  int pings = 0;
  const auto held = std::chrono::steady_clock::now();
  auto since = [](std::chrono::steady_clock::time_point from) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 from)
        .count();
  };
  while (since(held) < 10000) {
    const auto turn = std::chrono::steady_clock::now();
    const std::optional<int> answer = e2e::ping(window_, 1000);
    EXPECT_TRUE(answer) << "ping " << pings << ", " << since(held)
                        << " ms into the hold, went unanswered";
    ++pings;
    if (given < inputs.size()) inputs[given++].second();
    sleepMs(static_cast<int>(std::max<long long>(0, 500 - since(turn))));
  }
  EXPECT_GE(pings, 10);
  EXPECT_EQ(given, inputs.size());

  // Covered and uncovered, the window shows the held step again at once.
  e2e::coverAndUncover(before, 300);
  EXPECT_TRUE(waitUntil([&] { return showsTheHeldStep(shoot("uncovered")); }, 1500))
      << "not repainted when uncovered";
  EXPECT_FALSE(e2e::findWindow(kBoxName)) << "the click on Next > asked";
  EXPECT_FALSE(program_->ended()) << "the click on Cancel ended the program";

  testing_support::writeFile(gate_ + "/open", "");
  testing_support::writeFile(gate_ + "/1.go", "");
  const std::optional<Shot> finished = waitForFinished("finished", 15000);
  ASSERT_TRUE(finished) << "the closing text did not show";
  sleepMs(1000);
  EXPECT_FALSE(program_->ended()) << "input given during the run acted afterwards";
  EXPECT_FALSE(e2e::findWindow(kBoxName));
  const e2e::Geometry after = geometry();
  EXPECT_EQ(after.x, before.x) << "the drag moved the window";
  EXPECT_EQ(after.y, before.y);
  EXPECT_TRUE(fs::exists(installation_.programPath));
  const Shot still = shoot("still-finished");
  EXPECT_TRUE(layout_.showsButton(still, e2e::kCancel, std::string(texts::kFinish), true));
  clickControl(e2e::kCancel);
  EXPECT_EQ(program_->waitForExit(5000), 0);
}

// Two uninstallers on one installation would race on its files and its
// scenery library. A second start while the first is removing (held at its
// first step, under a window that covers it and has the focus) brings the
// first's window to the front with the focus and ends at once, without a
// window of its own; the first goes on to its end, and the hooks and the run
// file run once.
TEST_F(Wizard, ASecondStartBringsTheRunningWizardToTheFrontAndEnds) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  ASSERT_NO_FATAL_FAILURE(confirm(true));
  ASSERT_TRUE(waitUntil([&] { return fs::exists(gate_ + "/1.wait"); }, 15000))
      << "the run did not start";
  auto showsTheHeldStep = [&](const Shot& shot) {
    return layout_.pictureOutside(
               shot, {e2e::kMessage, e2e::kProgress, e2e::kStatus, e2e::kNext, e2e::kCancel}) &&
           layout_.showsText(shot, e2e::kStatus, std::string(texts::kWorkingStatus)) &&
           layout_.showsProgress(shot, 5);
  };
  {
    const e2e::Cover cover(geometry());
    ASSERT_EQ(e2e::focusedWindow(), cover.window());
    ASSERT_FALSE(showsTheHeldStep(shoot("covered")));

    Program second({installation_.programPath}, environment(true));
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.waitForExit(10000), 4) << "the second start did not end";
    EXPECT_EQ(e2e::findWindows(kWindowName).size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return e2e::focusedWindow() == window_; }, 3000))
        << "the running wizard did not get the focus";
    EXPECT_TRUE(waitUntil([&] { return showsTheHeldStep(shoot("presented")); }, 3000))
        << "the running wizard was not raised above the cover";
  }
  EXPECT_FALSE(program_->ended());

  testing_support::writeFile(gate_ + "/open", "");
  testing_support::writeFile(gate_ + "/1.go", "");
  ASSERT_TRUE(waitForFinished("finished", 15000)) << "the closing text did not show";
  ASSERT_TRUE(testing_support::waitForFile(runRecord()));
  sleepMs(500);  // a second launch would have come by now
  EXPECT_EQ(readFile(runRecord()), installation_.programFolder + "\n");
  EXPECT_EQ(readFile(hookRecord()), "Record|My Airfield|(null)|" + installation_.programFolder +
                                        "\nRecord|Brenwick Shared|(null)|(null)\n");
  EXPECT_EQ(readFile(installation_.sceneryLibrary), installation_.sceneryLibraryExpected);
  clickControl(e2e::kCancel);
  EXPECT_EQ(program_->waitForExit(5000), 0);
}

TEST_F(Wizard, CancelInTheConfirmationBoxChangesNothing) {
  const auto before = snapshot(watched());
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(confirm(false));
  sleepMs(1500);  // longer than the timer would take
  expectReady(shoot("after-cancel"));
  EXPECT_EQ(snapshot(watched()), before);
  clickControl(e2e::kCancel);
  EXPECT_EQ(program_->waitForExit(5000), 0);
  EXPECT_EQ(snapshot(watched()), before);
}

TEST_F(Wizard, CancelDuringTheWaitingSecondRemovesNothing) {
  const auto before = snapshot(watched());
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(confirm(true));
  clickControl(e2e::kCancel);
  EXPECT_EQ(program_->waitForExit(5000), 0);
  sleepMs(1500);
  EXPECT_EQ(snapshot(watched()), before);
}

// A program holding a listed file open: before anything changes, one box
// asks what to do. Retry while the file is still held asks again; Ignore
// goes on, and on Linux the held file is deleted as ever.
TEST_F(Wizard, AFileInUseIsAskedAboutOnceAndIgnoreRemovesIt) {
  const std::string held = installation_.manualFile;
  Program holder({"/bin/sh", "-c", "exec 3<\"$0\"; exec sleep 60", held}, {});
  ASSERT_TRUE(holder.started());
  ASSERT_TRUE(waitUntil([&] { return !system_->filesInUse({held}).files.empty(); }, 5000));
  const auto before = snapshot(watched());
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(confirm(true));
  const std::string boxName(texts::kFilesInUseTitle);
  std::optional<e2e::WindowId> box = e2e::waitForWindow(boxName);
  ASSERT_TRUE(box) << "no box of files in use";
  Shot::take(e2e::geometryOf(*box), artefact("files-in-use.png"));
  sleepMs(1500);  // longer than the timer would take
  EXPECT_EQ(snapshot(watched()), before) << "changed while the box asks";

  // Each look that finds the file in use asks with a box of its own.
  const e2e::WindowId first = *box;
  e2e::pressKey(first, "alt+r");
  ASSERT_TRUE(waitUntil([&] {
    box = e2e::findWindow(boxName);
    return box && *box != first;
  })) << "Retry while the file is held did not ask again";
  e2e::pressKey(*box, "alt+i");
  ASSERT_TRUE(e2e::waitForNoWindow(boxName)) << "the box stays open";
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(held); })) << "the held file stayed";
  ASSERT_TRUE(waitForFinished("finished-after-ignore", 10000)) << "the closing text did not show";
  holder.kill();
}

// --- the unattended removal --------------------------------------------------

// The same removal as the wizard's, without a display: the machine is left
// as the wizard leaves it, and the program goes as "Finish" takes it.
TEST_F(Wizard, UnattendedLeavesWhatTheWizardLeavesWithoutADisplay) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(confirm(true));
  ASSERT_TRUE(waitForFinished("finished", 15000)) << "the closing text did not show";
  clickControl(e2e::kCancel);
  EXPECT_EQ(program_->waitForExit(5000), 0);
  ASSERT_TRUE(waitUntil([&] { return !fs::exists(installation_.programFolder); }));
  const std::vector<std::string> compared = {tmp_ / "inst", registryRoot()};
  const auto byTheWizard = snapshot(compared);

  // The same installation afresh, removed unattended.
  fs::remove_all(tmp_ / "inst");
  fs::remove(hookRecord());
  fs::remove(runRecord());
  demo::Options options;
  options.programName = "Uninstall.run";
  options.hookLibrary = testing_support::hookLibraryPath();
  options.runFile = testing_support::runRecorderPath();
  installation_ = demo::layOut(*system_, tmp_ / "inst", options);
  fs::copy_file(binaries() / "Uninstall.run", installation_.programPath);
  const std::string log = records_ + "/unattended.log";
  std::vector<std::string> variables = environment(false);
  variables.push_back("DISPLAY=");
  Program unattended({installation_.programPath, "--silent", "--log=" + log}, variables);
  ASSERT_TRUE(unattended.started());
  EXPECT_EQ(unattended.waitForExit(30000), 0);
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(installation_.programFolder); }))
      << "the program and its emptied folder are still there";
  EXPECT_EQ(snapshot(compared), byTheWizard);
  ASSERT_TRUE(testing_support::waitForFile(runRecord()));
  EXPECT_EQ(readFile(runRecord()), installation_.programFolder + "\n");

  const std::vector<std::string> lines = e2e::linesOf(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(e2e::stepsNotBegun(lines), std::vector<int>{}) << "steps without a line in the log";
  EXPECT_EQ(lines.back(), "exit status 0");
}

TEST_F(Wizard, AWrongSwitchRemovesNothingAndOpensNoWindow) {
  const auto before = snapshot(watched());
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--bogus"}, {"--log=" + records_ + "/run.log"}, {"/S"}}) {
    const std::string output = records_ + "/wrong-switch.txt";
    std::vector<std::string> command = {installation_.programPath};
    command.insert(command.end(), arguments.begin(), arguments.end());
    Program wrong(command, environment(false), output);
    ASSERT_TRUE(wrong.started());
    EXPECT_EQ(wrong.waitForExit(5000), 2) << arguments[0];
    EXPECT_FALSE(e2e::findWindow(kWindowName)) << arguments[0];
    EXPECT_NE(readFile(output).find("--silent"), std::string::npos) << "the switches are named";
    fs::remove(output);
  }
  EXPECT_EQ(snapshot(watched()), before);
}

// A file in the product's folder that cannot be deleted (made immutable, the
// one refusal root meets too) keeps the folder: the log names the folder,
// then the file with the system's error and its code, and the status is 1.
TEST_F(Wizard, AFolderThatStaysNamesTheFileInItWithItsError) {
  const std::string stuck = installation_.productFolder + "/stuck.dat";
  demo::writeFile(stuck, "x");
  if (std::system(("chattr +i '" + stuck + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "this file system keeps no immutable flag";
  }
  struct Mutable {
    std::string path;
    ~Mutable() { std::system(("chattr -i '" + path + "'").c_str()); }
  } release{stuck};
  const std::string log = records_ + "/stuck.log";
  std::vector<std::string> variables = environment(false);
  variables.push_back("DISPLAY=");
  Program unattended({installation_.programPath, "--silent", "--log=" + log}, variables);
  ASSERT_TRUE(unattended.started());
  EXPECT_EQ(unattended.waitForExit(30000), 1);
  const std::vector<std::string> lines = e2e::linesOf(log);
  const std::string folder =
      platform::withoutTrailingSeparators(installation_.productFolder, platform::PathStyle::Posix);
  const auto stayed = std::find(lines.begin(), lines.end(),
                                "stayed: " + folder +
                                    ": some of its contents could not be deleted: Operation not "
                                    "permitted (EPERM)");
  ASSERT_NE(stayed, lines.end()) << readFile(log);
  ASSERT_NE(stayed + 1, lines.end());
  EXPECT_EQ(stayed[1], "    could not delete: " + stuck + ": Operation not permitted (EPERM)");
  EXPECT_EQ(lines.back(), "exit status 1");
  EXPECT_TRUE(fs::exists(stuck));
}

// What an administrator's tooling meets: switches pasted from habit remove
// as --silent does; a document as the run file is not opened (a recording
// xdg-open stands first on PATH) and costs no status; the log begins with
// its header and every line with a time stamp.
TEST_F(Wizard, HabitualSwitchesRemoveAndADocumentRunFileIsNotOpened) {
  fs::remove_all(tmp_ / "inst");
  const std::string document = records_ + "/readme.txt";
  demo::writeFile(document, "read me\n");
  demo::Options options;
  options.programName = "Uninstall.run";
  options.runFile = document;
  installation_ = demo::layOut(*system_, tmp_ / "inst", options);
  fs::copy_file(binaries() / "Uninstall.run", installation_.programPath);
  const std::string opened = records_ + "/opened";
  demo::writeFile(records_ + "/bin/xdg-open", "#!/bin/sh\necho \"$@\" >> '" + opened + "'\n");
  fs::permissions(records_ + "/bin/xdg-open", fs::perms::owner_all);
  const std::string log = records_ + "/habit.log";
  std::vector<std::string> variables = environment(false);
  variables.push_back("DISPLAY=");
  variables.push_back("PATH=" + records_ + "/bin:" + std::getenv("PATH"));
  Program unattended({installation_.programPath, "-q", "--no-restart", "--log=" + log}, variables);
  ASSERT_TRUE(unattended.started());
  EXPECT_EQ(unattended.waitForExit(30000), 0);
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(installation_.programFolder); }));
  EXPECT_FALSE(fs::exists(installation_.productFolder));
  sleepMs(300);
  EXPECT_FALSE(fs::exists(opened)) << "the document was opened";
  EXPECT_TRUE(fs::exists(document));

  const std::vector<std::string> lines = e2e::linesOf(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "run file not opened in an unattended run: " + document),
            lines.end());
  EXPECT_EQ(lines.back(), "exit status 0");
  std::istringstream raw(readFile(log));
  std::size_t stamped = 0;
  for (std::string line; std::getline(raw, line); ++stamped) {
    EXPECT_NE(testing_support::plainRunLogLine(line), line) << "no time stamp: " << line;
  }
  EXPECT_EQ(stamped, lines.size());
  const std::string text = readFile(log);
  for (const std::string& told :
       {std::string("-q --no-restart --log="), installation_.logPath, std::string("My Airfield")}) {
    EXPECT_NE(text.find(told), std::string::npos) << "the header names " << told;
  }
}

// An uninstall log that is there but cannot be read (a FIFO at its place)
// is status 6, not "no uninstall log": nothing changes, and standard error
// says why.
TEST_F(Wizard, AnUnreadableLogIsStatusSixAndChangesNothing) {
  fs::remove(installation_.logPath);
  ASSERT_EQ(::mkfifo(installation_.logPath.c_str(), 0600), 0);
  // Everything but the log's folder, whose FIFO a snapshot would wait on.
  const std::vector<std::string> compared = {installation_.productFolder,
                                             installation_.sharedFolder, registryRoot()};
  const auto before = snapshot(compared);
  ASSERT_FALSE(before.empty());
  const std::string output = records_ + "/unreadable.txt";
  std::vector<std::string> variables = environment(false);
  variables.push_back("DISPLAY=");
  Program unattended({installation_.programPath, "--silent"}, variables, output);
  ASSERT_TRUE(unattended.started());
  EXPECT_EQ(unattended.waitForExit(30000), 6);
  EXPECT_EQ(snapshot(compared), before);
  EXPECT_TRUE(fs::exists(installation_.programPath));
  const std::string told = readFile(output);
  EXPECT_NE(told.find("(EINVAL)"), std::string::npos) << told;
}

TEST_F(Wizard, AnUnattendedStartWhileTheWizardRunsEndsAtOnceWithFour) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto before = snapshot(watched());
  const std::string log = records_ + "/second.log";
  Program second({installation_.programPath, "--silent", "--log=" + log}, environment(false));
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.waitForExit(5000), 4);
  EXPECT_EQ(e2e::linesOf(log).back(), "exit status 4");
  fs::remove(log);
  EXPECT_EQ(snapshot(watched()), before);
  EXPECT_FALSE(program_->ended());
  clickControl(e2e::kCancel);
  EXPECT_EQ(program_->waitForExit(5000), 0);
}

// Killed midway, the run's log ends at what it was doing; a second run
// completes the removal.
TEST_F(Wizard, AKilledUnattendedRunLeavesItsLogAndASecondRunCompletes) {
  const std::string log = records_ + "/killed.log";
  std::vector<std::string> variables = environment(true);
  variables.push_back("DISPLAY=");
  {
    Program first({installation_.programPath, "--silent", "--log=" + log}, variables);
    ASSERT_TRUE(first.started());
    // Let three changes through and kill it holding the fourth.
    for (int n = 1; n <= 4; ++n) {
      const std::string held = gate_ + "/" + std::to_string(n);
      ASSERT_TRUE(waitUntil([&] { return fs::exists(held + ".wait"); }, 15000))
          << "the run did not reach change " << n;
      if (n < 4) testing_support::writeFile(held + ".go", "");
    }
    first.kill();
  }
  const std::vector<std::string> lines = e2e::linesOf(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_FALSE(lines.back().starts_with("exit status")) << lines.back();
  EXPECT_TRUE(fs::exists(installation_.logPath)) << "the log goes last";

  std::vector<std::string> unheld = environment(false);
  unheld.push_back("DISPLAY=");
  Program second({installation_.programPath, "--silent", "--log=" + log}, unheld);
  EXPECT_EQ(second.waitForExit(30000), 0);
  EXPECT_EQ(e2e::linesOf(log).back(), "exit status 0");
  EXPECT_TRUE(selfRemovalEnded()) << "the self-removal did not end";
  const demo::Installation& in = installation_;
  for (const std::string& gone :
       {in.productFolder, in.sharedFolder, in.manualFile, in.shortcutFolder, in.logPath,
        in.switchedOff + ".off", in.switchedOffDex + ".bgl.off_dex"}) {
    EXPECT_FALSE(fs::exists(gone)) << gone;
  }
  EXPECT_FALSE(demo::registryKeyExists(in.registryKey));
  EXPECT_EQ(readFile(in.sceneryLibrary), in.sceneryLibraryExpected);
  EXPECT_EQ(readFile(in.sceneryBackup), in.sceneryLibraryOriginal);
}

// A log of the run that names the uninstall log, by any spelling or a hard
// link, is a wrong command line: nothing is removed and nothing written.
TEST_F(Wizard, ARunLogNamingTheUninstallLogIsRefusedAndChangesNothing) {
  fs::create_hard_link(installation_.logPath, records_ + "/hard-link.log");
  const auto before = snapshot(watched());
  const std::string folder = installation_.programFolder;
  for (const std::string& runLog :
       {installation_.logPath, folder + "./Uninstall.log",
        folder + "../" + fs::path(folder.substr(0, folder.size() - 1)).filename().string() +
            "/Uninstall.log",
        records_ + "/hard-link.log"}) {
    const std::string output = tmp_ / "refused.txt";
    Program refused({installation_.programPath, "--silent", "--log=" + runLog}, environment(false),
                    output);
    ASSERT_TRUE(refused.started());
    EXPECT_EQ(refused.waitForExit(10000), 2) << runLog;
    EXPECT_NE(readFile(output).find("cannot write the log of the run"), std::string::npos)
        << readFile(output);
    fs::remove(output);
  }
  EXPECT_EQ(snapshot(watched()), before);
  EXPECT_TRUE(fs::exists(installation_.programPath));
}

// A start refused because a run is in progress, with that run's own command
// line, only appends a line to its log: the running run's log stays whole.
TEST_F(Wizard, ARefusedStartWithTheSameLogLeavesTheRunningLogWhole) {
  const std::string log = tmp_ / "run.log";
  std::optional<Program> first;
  ASSERT_NO_FATAL_FAILURE(startHeldSilentRun(first, log));
  std::vector<std::string> unheld = environment(false);
  unheld.push_back("DISPLAY=");
  Program second({installation_.programPath, "--silent", "--log=" + log}, unheld);
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.waitForExit(5000), 4);
  releaseHeldRun();
  EXPECT_EQ(first->waitForExit(30000), 0);
  const std::string text = readFile(log);
  EXPECT_EQ(text.find('\0'), std::string::npos) << "the log holds NUL bytes";
  const std::vector<std::string> lines = e2e::linesOf(log);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(lines.front().starts_with("uninstaller ")) << lines.front();
  EXPECT_NE(std::find_if(
                lines.begin(), lines.end(),
                [](const std::string& line) { return line.starts_with("removing My Airfield"); }),
            lines.end());
  EXPECT_EQ(lines.back(), "exit status 0");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("exit status"); }),
            1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("is in progress") != std::string::npos;
                          }),
            1);
  EXPECT_EQ(e2e::stepsNotBegun(lines), std::vector<int>{}) << text;
  EXPECT_TRUE(selfRemovalEnded()) << "the self-removal did not end";
}

// A wizard started while an unattended run holds the log has no window to
// bring to the front: a box says that another removal is in progress, and
// the start ends with four, changing nothing.
TEST_F(Wizard, AWizardStartedDuringAnUnattendedRunSaysSoAndEndsWithFour) {
  const std::string log = tmp_ / "run.log";
  std::optional<Program> first;
  ASSERT_NO_FATAL_FAILURE(startHeldSilentRun(first, log));
  Program wizard({installation_.programPath}, environment(false));
  ASSERT_TRUE(wizard.started());
  const std::optional<e2e::WindowId> box =
      e2e::waitForWindow(std::string(texts::kApplicationTitle), 10000);
  ASSERT_TRUE(box) << "no box says that another removal is in progress";
  e2e::Shot::take(e2e::geometryOf(*box), artefact("another-removal.png"));
  EXPECT_FALSE(e2e::findWindow(kWindowName)) << "the wizard opened its window";
  e2e::pressKey(*box, "Return");
  EXPECT_EQ(wizard.waitForExit(5000), 4);
  releaseHeldRun();
  EXPECT_EQ(first->waitForExit(30000), 0);
  EXPECT_EQ(e2e::linesOf(log).back(), "exit status 0");
  EXPECT_TRUE(selfRemovalEnded()) << "the self-removal did not end";
}

}  // namespace
