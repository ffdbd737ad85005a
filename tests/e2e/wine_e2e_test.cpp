// The Windows wizard end to end: the 32-bit Uninstall.exe under Wine, on a
// demo installation laid out inside Wine (its registry key in Wine's
// registry), on a real X display, driven with the mouse and the keyboard
// through xdotool. cmd.exe runs the self-removal script. What the window
// shows is checked on screenshots against the expected layout; what the
// program does, on the files, Wine's registry and the helpers' records. The
// installation lies below a folder named with a space, a "%" and an "ä"
// (code page 1252), and so does the temporary folder. tests/e2e/run_wine.sh
// builds what this needs and runs it; the screenshots stay behind in
// $UNINSTALLER_E2E_ARTEFACTS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "app/texts.h"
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
const std::string kErrorReportName(texts::kApplicationTitle);
const std::string kProduct = "My Airfield";
// 8-bit names: "ä" is one byte in code page 1252 and another in the OEM
// code page 437 in which cmd.exe reads the script.
const std::string kOddName = "Flughäfen 100%";

using e2e::sleepMs;
using e2e::waitUntil;
using platform::shellQuoted;

std::string setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    ADD_FAILURE() << "$" << name << " is not set; run tests/e2e/run_wine.sh";
    return {};
  }
  return value;
}

std::string wine() { return setting("UNINSTALLER_WINE"); }
// The folder of the 32-bit Windows build's programs.
fs::path windowsBinaries() { return setting("UNINSTALLER_WINE_BINARIES"); }

// A Unix path as Wine's drive Z: names it. Wine turns the UTF-8 of command
// lines and the environment into the program's ANSI code page itself.
std::string windowsPath(const std::string& unixPath) {
  std::string out = "Z:";
  for (char c : unixPath) out += c == '/' ? '\\' : c;
  return out;
}

// A text a Windows program printed in code page 1252, in UTF-8 (the letters
// used here are the same in Latin-1).
std::string utf8(const std::string& codePage1252) {
  std::string out;
  for (char byte : codePage1252) {
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 0x80) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += byte;
    }
  }
  return out;
}

// The other way from utf8, for letters of Latin-1: what a Windows program
// reads in code page 1252 from a file of its own.
std::string codePage1252(const std::string& utf8Text) {
  std::string out;
  for (std::size_t at = 0; at < utf8Text.size(); ++at) {
    const auto c = static_cast<unsigned char>(utf8Text[at]);
    if ((c & 0xE0) == 0xC0 && at + 1 < utf8Text.size()) {
      out += static_cast<char>(((c & 0x1F) << 6) |
                               (static_cast<unsigned char>(utf8Text[++at]) & 0x3F));
    } else {
      out += utf8Text[at];
    }
  }
  return out;
}

// The other way from windowsPath.
std::string unixPath(const std::string& windows) {
  std::string out = utf8(windows.rfind("Z:", 0) == 0 ? windows.substr(2) : windows);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// A Windows program run under Wine to its end; its output, or nothing when
// it failed.
std::optional<std::string> runWindows(const std::string& program,
                                      const std::vector<std::string>& arguments) {
  std::string command =
      shellQuoted(wine()) + " " + shellQuoted((windowsBinaries() / program).string());
  for (const std::string& argument : arguments) command += " " + shellQuoted(argument);
  return e2e::run(command);
}

bool registryKeyExists(const std::string& key) {
  return runWindows("wine_helper.exe", {"key-exists", key}).has_value();
}

// The uninstaller, started under Wine through the helper that gives it its
// temporary folder; killed at the end of the test if it still runs.
class Program {
 public:
  // What the helper, the program and the script it starts write to the
  // console goes to `output`.
  Program(const std::string& programPath, const std::string& tempFolder,
          const std::vector<std::string>& extraEnvironment, const std::string& output,
          const std::vector<std::string>& arguments = {})
      : programPath_(windowsPath(programPath)),
        process_(commandLine(programPath, tempFolder, arguments), extraEnvironment, output) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    if (process_.started() && !process_.ended()) {
      // The helper waits for the program inside Wine; ending the program
      // ends the helper. Should it not, the helper is killed.
      runWindows("wine_helper.exe", {"end", programPath_});
      process_.waitForExit(5000);
    }
  }

  bool started() const { return process_.started(); }
  std::optional<int> waitForExit(int milliseconds) { return process_.waitForExit(milliseconds); }
  bool ended() { return process_.ended(); }
  // Ends the program at once, as a crash or a task manager would.
  void kill() {
    runWindows("wine_helper.exe", {"end", programPath_});
    process_.waitForExit(10000);
  }

 private:
  static std::vector<std::string> commandLine(const std::string& programPath,
                                              const std::string& tempFolder,
                                              const std::vector<std::string>& arguments) {
    std::vector<std::string> line = {wine(), (windowsBinaries() / "wine_helper.exe").string(),
                                     "run", windowsPath(tempFolder), windowsPath(programPath)};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
  }

  std::string programPath_;
  e2e::ChildProcess process_;
};

// The demo installation as the layout helper reported it, as Unix paths.
struct Installation {
  std::map<std::string, std::string> values;  // as printed, in code page 1252
  std::string path(const std::string& name) const { return unixPath(values.at(name)); }
  const std::string& text(const std::string& name) const { return values.at(name); }
};

Installation layOut(const std::string& folder) {
  Installation in;
  const std::optional<std::string> out = runWindows(
      "wine_helper.exe",
      {"layout", windowsPath(folder), windowsPath((windowsBinaries() / "step_gate.dll").string()),
       windowsPath((windowsBinaries() / "demo_runfile.exe").string())});
  if (!out) {
    ADD_FAILURE() << "the demo installation could not be laid out in Wine";
    return in;
  }
  std::istringstream lines(*out);
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string value;
    for (std::size_t i = equals + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char next = line[++i];
        value += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
      } else if (line[i] != '\r') {
        value += line[i];
      }
    }
    in.values[line.substr(0, equals)] = value;
  }
  return in;
}

// A text as GDI draws it in Wine, the reference the screenshots are
// compared with: white on black, one byte of coverage a pixel.
struct Coverage {
  int width = 0, height = 0;
  std::vector<unsigned char> values;
  bool inked(int x, int y) const { return values[static_cast<std::size_t>(y * width + x)] >= 128; }
};

Coverage renderWithGdi(const std::string& face, int characterHeight, int width, int height,
                       const std::string& format, const std::string& text,
                       const std::string& scratch) {
  Coverage coverage;
  // The helper is a program of its own under Wine, which now and then fails
  // to start while the machine is busy: a second and a third try.
  bool rendered = false;
  for (int attempt = 0; attempt < 3 && !rendered; ++attempt) {
    rendered = runWindows("wine_helper.exe",
                          {"render", face, std::to_string(characterHeight), std::to_string(width),
                           std::to_string(height), format, text, windowsPath(scratch)})
                   .has_value();
  }
  if (!rendered) {
    ADD_FAILURE() << "cannot render \"" << text << "\" with GDI";
    return coverage;
  }
  std::istringstream pgm(readFile(scratch));
  std::string magic;
  int maximum = 0;
  pgm >> magic >> coverage.width >> coverage.height >> maximum;
  pgm.get();
  coverage.values.resize(static_cast<std::size_t>(coverage.width * coverage.height));
  pgm.read(reinterpret_cast<char*>(coverage.values.data()),
           static_cast<std::streamsize>(coverage.values.size()));
  if (magic != "P5" || !pgm) ADD_FAILURE() << "the rendering of \"" << text << "\" is unreadable";
  return coverage;
}

// Intersection over union of two sets of pixels; two empty sets agree.
double overlap(const std::vector<bool>& a, const std::vector<bool>& b) {
  int both = 0, either = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either == 0 ? 1.0 : static_cast<double>(both) / either;
}

// The progress bar: its frame on the rectangle, filled from the left to the
// position's share of its width in the highlight colour (blue), the rest
// not.
testing::AssertionResult showsWineProgress(const Layout& layout, const Shot& shot, int position) {
  const Rect& r = e2e::kProgress;
  const int midY = r.y + r.h / 2;
  if (!layout.pictureInside(shot, Rect{r.x - 3, r.y, 2, r.h}) ||
      !layout.pictureInside(shot, Rect{r.x + r.w + 1, r.y, 2, r.h})) {
    return testing::AssertionFailure()
           << "the progress bar reaches beyond its rectangle (" << shot.path() << ")";
  }
  int filled = 0;
  for (int x = r.x; x < r.x + r.w; ++x) {
    const e2e::Rgb c = shot.at(x, midY);
    if (c.b > 150 && c.b > c.r + 60) ++filled;
  }
  const int expected = r.w * position / 100;
  if (std::abs(filled - expected) > 6) {
    return testing::AssertionFailure()
           << "the progress bar is filled " << filled << " of " << r.w << " pixels, not about "
           << expected << " for " << position << "% (" << shot.path() << ")";
  }
  return testing::AssertionSuccess();
}

class WineWizard : public e2e::WindowTest {
 protected:
  WineWizard() : WindowTest("wine-"), layout_(picture_.image()) {
    root_ = tmp_ / kOddName;
    records_ = tmp_ / "records";
    tempFolder_ = tmp_ / ("Temp " + kOddName);
    gate_ = tmp_ / "records/gate";
    for (const std::string& folder : {root_, records_, tempFolder_, gate_})
      fs::create_directories(folder);
    in_ = layOut(root_);
  }

  ~WineWizard() override {
    if (in_.values.count("REGISTRY_KEY") != 0) {
      runWindows("reg.exe", {"delete", "HKLM\\" + in_.text("REGISTRY_KEY"), "/f"});
    }
  }

  void SetUp() override {
    ASSERT_FALSE(in_.values.empty());
    ASSERT_EQ(in_.text("ANSI_CODE_PAGE"), "1252") << "the names test nothing in this code page";
    ASSERT_EQ(in_.text("OEM_CODE_PAGE"), "437");
    fs::copy_file(windowsBinaries() / "Uninstall.exe", programPath());
  }

  std::string programPath() const { return in_.path("PROGRAM_PATH"); }
  std::string programFolder() const { return in_.path("PROGRAM_FOLDER"); }
  std::string hookRecord() const { return records_ + "/hook-record.txt"; }
  std::string runRecord() const { return records_ + "/run-record.txt"; }

  // Starts the program and waits for its window. With `stepwise`, the run
  // holds before every change until the test lets it go on.
  void start(bool stepwise = false, const std::string& tempFolder = "") {
    program_.emplace(programPath(), tempFolder.empty() ? tempFolder_ : tempFolder,
                     environment(stepwise), consoleFile());
    ASSERT_TRUE(program_->started());
    const std::optional<e2e::WindowId> window = e2e::waitForWindow(kWindowName, 30000);
    ASSERT_TRUE(window) << "the wizard's window did not appear";
    window_ = *window;
    sleepMs(300);  // painted, not blank
  }

  // What the program is started with: the helpers' records, and with
  // `stepwise` the gate that holds the run.
  std::vector<std::string> environment(bool stepwise) const {
    std::vector<std::string> variables = {
        "UNINSTALLER_HOOK_RECORD=" + windowsPath(hookRecord()),
        "UNINSTALLER_RUN_RECORD=" + windowsPath(runRecord()),
    };
    if (stepwise) variables.push_back("UNINSTALLER_STEP_GATE=" + windowsPath(gate_));
    return variables;
  }

  std::string consoleFile() const { return artefact("console.txt"); }

  // The cursor over a bare spot of the picture, over "Cancel" and over a
  // text.
  e2e::Cursor cursorOverPicture() { return e2e::cursorAt(window_, 60, 300); }
  e2e::Cursor cursorOverButton() {
    return e2e::cursorAt(window_, e2e::kCancel.x + e2e::kCancel.w / 2, e2e::kCancel.y + 5);
  }
  e2e::Cursor cursorOverText() {
    return e2e::cursorAt(window_, e2e::kMessage.x + 3, e2e::kMessage.y + 5);
  }

  // The tooltip that shows while the mouse rests on the point of the
  // window: a new small window just below the pointer.
  std::optional<e2e::Geometry> tooltipAt(int x, int y) {
    auto visible = [] {
      std::set<e2e::WindowId> ids;
      if (const std::optional<std::string> out =
              e2e::run("xdotool search --onlyvisible --name ''")) {
        std::istringstream list(*out);
        for (e2e::WindowId id = 0; list >> id;) ids.insert(id);
      }
      return ids;
    };
    e2e::parkMouse();
    sleepMs(300);
    const std::set<e2e::WindowId> before = visible();
    e2e::run("xdotool mousemove --sync --window " + std::to_string(window_) + " " +
             std::to_string(x) + " " + std::to_string(y) +
             " sleep 0.2 mousemove_relative --sync 2 1");
    const e2e::Geometry w = geometry();
    std::optional<e2e::Geometry> tip;
    waitUntil(
        [&] {
          for (e2e::WindowId id : visible()) {
            const e2e::Geometry g = e2e::geometryOf(id);
            if (before.count(id) == 0 && g.height > 8 && g.height < 40 && g.y > w.y + y &&
                g.y < w.y + y + 40 && std::abs(g.x - (w.x + x)) < 40) {
              tip = g;
            }
          }
          return tip.has_value();
        },
        5000);
    return tip;
  }

  // Without a window manager the keyboard follows the pointer, and Wine
  // activates its window on a click: a click on a bare spot of the picture
  // first.
  void pressKeyOnWizard(const std::string& key) {
    e2e::click(window_, 60, 300);
    sleepMs(200);
    e2e::run("xdotool key " + key);
  }

  // "Next >" (clicked, or as the default button by Return), then the
  // answer in the confirmation box: Return for OK (its default button), or
  // Escape, which is its Cancel.
  void confirm(bool ok, bool byKeyboard = false) {
    if (byKeyboard) {
      pressKeyOnWizard("Return");
    } else {
      clickControl(e2e::kNext);
    }
    const std::optional<e2e::WindowId> box = e2e::waitForWindow(kBoxName);
    ASSERT_TRUE(box) << "no confirmation box";
    const e2e::Geometry g = e2e::geometryOf(*box);
    Shot::take(g, artefact("confirmation.png"));
    // Owned by the wizard: over its middle.
    const e2e::Geometry w = geometry();
    EXPECT_LT(std::abs((g.x + g.width / 2) - (w.x + w.width / 2)), 40);
    e2e::pressKey(*box, ok ? "Return" : "Escape");
    ASSERT_TRUE(e2e::waitForNoWindow(kBoxName)) << "the confirmation box stays open";
  }

  // The rectangle shows exactly this text, white, word-wrapped from its top
  // left corner, in 13-pixel Arial: the ink seen (pixels that gained at
  // least half the way from the picture to white) matches the ink of the
  // text as GDI draws it.
  testing::AssertionResult showsText(const Shot& shot, const Rect& rect, const std::string& text) {
    const Coverage& expected = gdiText("Arial", 13, rect.w, rect.h, "wrap", text);
    if (expected.width != rect.w || expected.height != rect.h)
      return testing::AssertionFailure() << "no reference";
    std::vector<bool> seen, wanted;
    for (int y = 0; y < rect.h; ++y) {
      for (int x = 0; x < rect.w; ++x) {
        const int under = picture_.image().at(rect.x + x, rect.y + y)[1];
        const int now = shot.at(rect.x + x, rect.y + y).g;
        seen.push_back(now - under > (255 - under) / 2);
        wanted.push_back(expected.inked(x, y));
      }
    }
    const double match = overlap(seen, wanted);
    if (match >= 0.9) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the text at " << rect.x << "," << rect.y << " matches \"" << text << "\" only to "
           << match << " (" << shot.path() << ")";
  }

  // A classic push button on the rectangle: the picture right outside, a
  // light face, and the caption in 11-pixel MS Sans Serif, centred, black
  // when the button is enabled and grey when it is not.
  testing::AssertionResult showsButton(const Shot& shot, const Rect& rect,
                                       const std::string& caption, bool enabled) {
    if (!layout_.pictureInside(shot, Rect{rect.x - 3, rect.y, 2, rect.h}) ||
        !layout_.pictureInside(shot, Rect{rect.x + rect.w + 1, rect.y, 2, rect.h}) ||
        !layout_.pictureInside(shot, Rect{rect.x, rect.y + rect.h + 1, rect.w, 2})) {
      return testing::AssertionFailure()
             << "the button at " << rect.x << "," << rect.y << " does not end on its rectangle ("
             << shot.path() << ")";
    }
    const Rect face{rect.x + 4, rect.y + 4, rect.w - 8, rect.h - 8};
    const int background = shot.at(face.x, face.y + face.h / 2).luminance();
    if (background < 180) {
      return testing::AssertionFailure()
             << "no button face at " << rect.x << "," << rect.y << " (" << shot.path() << ")";
    }
    int darkest = 255;
    for (int y = face.y; y < face.y + face.h; ++y) {
      for (int x = face.x; x < face.x + face.w; ++x)
        darkest = std::min(darkest, shot.at(x, y).luminance());
    }
    if ((darkest < 70) != enabled || darkest > background - 60) {
      return testing::AssertionFailure() << "the button at " << rect.x << "," << rect.y << " looks "
                                         << (darkest < 70 ? "enabled" : "disabled") << " (darkest "
                                         << darkest << ", " << shot.path() << ")";
    }
    // The caption compared by its ink, both inks moved to their top left
    // corners; where it stands is checked by its margins.
    const Coverage& expected = gdiText("MS Sans Serif", 11, face.w, face.h, "centre", caption);
    if (expected.width != face.w) return testing::AssertionFailure() << "no reference";
    auto box = [&](auto inked) {
      int left = face.w, top = face.h, right = -1, bottom = -1;
      for (int y = 0; y < face.h; ++y) {
        for (int x = 0; x < face.w; ++x) {
          if (!inked(x, y)) continue;
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
          bottom = std::max(bottom, y);
        }
      }
      return Rect{left, top, right - left + 1, bottom - top + 1};
    };
    auto seenInk = [&](int x, int y) {
      return shot.at(face.x + x, face.y + y).luminance() < background - 60;
    };
    auto wantedInk = [&](int x, int y) { return expected.inked(x, y); };
    const Rect seenBox = box(seenInk), wantedBox = box(wantedInk);
    std::vector<bool> seen, wanted;
    for (int y = 0; y < std::max(seenBox.h, wantedBox.h); ++y) {
      for (int x = 0; x < std::max(seenBox.w, wantedBox.w); ++x) {
        const int sx = seenBox.x + x, sy = seenBox.y + y, wx = wantedBox.x + x,
                  wy = wantedBox.y + y;
        seen.push_back(sx < face.w && sy < face.h && seenInk(sx, sy));
        wanted.push_back(wx < face.w && wy < face.h && wantedInk(wx, wy));
      }
    }
    const double match = overlap(seen, wanted);
    const int leftRoom = seenBox.x, rightRoom = face.w - seenBox.x - seenBox.w;
    if (match < 0.85 || std::abs(leftRoom - rightRoom) > 3) {
      return testing::AssertionFailure()
             << "the button at " << rect.x << "," << rect.y << " does not read \"" << caption
             << "\" centred (match " << match << ", room " << leftRoom << "/" << rightRoom << ", "
             << shot.path() << ")";
    }
    return testing::AssertionSuccess();
  }

  const Coverage& gdiText(const std::string& face, int height, int width, int lines,
                          const std::string& format, const std::string& text) {
    const std::string key = face + "|" + std::to_string(width) + "|" + format + "|" + text;
    auto found = rendered_.find(key);
    if (found == rendered_.end()) {
      found = rendered_
                  .emplace(key, renderWithGdi(face, height, width, lines, format, text,
                                              records_ + "/text.pgm"))
                  .first;
    }
    return found->second;
  }

  void expectReady(const Shot& shot) {
    EXPECT_TRUE(
        layout_.pictureOutside(shot, {e2e::kMessage, e2e::kUninstall, e2e::kNext, e2e::kCancel}));
    EXPECT_TRUE(layout_.pictureInside(shot, e2e::kProgress));
    EXPECT_TRUE(layout_.pictureInside(shot, e2e::kStatus));
    EXPECT_TRUE(showsText(shot, e2e::kMessage, std::string(texts::kWelcome)));
    EXPECT_TRUE(showsText(shot, e2e::kUninstall, texts::removeQuestion(kProduct)));
    EXPECT_TRUE(showsButton(shot, e2e::kNext, std::string(texts::kNext), true));
    EXPECT_TRUE(showsButton(shot, e2e::kCancel, std::string(texts::kCancel), true));
  }

  void expectFinished(const Shot& shot) {
    EXPECT_TRUE(layout_.pictureOutside(shot, {e2e::kStatus, e2e::kNext, e2e::kCancel}));
    EXPECT_TRUE(showsText(shot, e2e::kStatus, texts::finishedStatus(kProduct)));
    EXPECT_TRUE(showsButton(shot, e2e::kNext, std::string(texts::kNext), false));
    EXPECT_TRUE(showsButton(shot, e2e::kCancel, std::string(texts::kFinish), true));
  }

  // Every item of the installation is still in place.
  void expectUntouched() {
    for (const char* item : {"PRODUCT_FOLDER", "SHARED_FOLDER", "MANUAL_FILE", "SHORTCUT_FOLDER",
                             "LOG_PATH", "OTHER_FILE"}) {
      EXPECT_TRUE(fs::exists(in_.path(item))) << item;
    }
    EXPECT_TRUE(fs::exists(in_.path("SWITCHED_OFF") + ".off"));
    EXPECT_TRUE(fs::exists(in_.path("SWITCHED_OFF_DEX") + ".bgl.off_dex"));
    EXPECT_EQ(readFile(in_.path("SCENERY_LIBRARY")), in_.text("SCENERY_ORIGINAL"));
    EXPECT_FALSE(fs::exists(in_.path("SCENERY_BACKUP")));
    EXPECT_TRUE(registryKeyExists(in_.text("REGISTRY_KEY")));
    EXPECT_FALSE(fs::exists(hookRecord()));
    EXPECT_FALSE(fs::exists(runRecord()));
  }

  // Lets the run go on from one held step to the next until it ends.
  void releaseAll() { releaseAll(*program_); }
  void releaseAll(Program& run) {
    for (int n = 1; n < 100; ++n) {
      const std::string wait = gate_ + "/" + std::to_string(n) + ".wait";
      if (!waitUntil([&] { return fs::exists(wait) || run.ended(); }, 5000) || !fs::exists(wait))
        return;
      testing_support::writeFile(gate_ + "/" + std::to_string(n) + ".go", "");
    }
  }

  // The run without holds, from "Next >" to the Finished state.
  void runToFinished() {
    ASSERT_NO_FATAL_FAILURE(confirm(true));
    ASSERT_TRUE(waitUntil([&] { return fs::exists(runRecord()); }, 20000)) << "the run did not end";
    sleepMs(300);
  }

  testing_support::TempFolder tmp_;
  app::Picture picture_{resources::backgroundJpeg()};
  Layout layout_;
  std::string root_, records_, tempFolder_, gate_;
  Installation in_;
  std::map<std::string, Coverage> rendered_;
  std::optional<Program> program_;
};

TEST_F(WineWizard, WithoutALogItReportsTheMissingLogAndCancelEndsWithNothingTouched) {
  fs::remove(in_.path("LOG_PATH"));
  ASSERT_NO_FATAL_FAILURE(start());
  const e2e::Geometry g = geometry();
  const e2e::Geometry screen = e2e::screenSize();
  EXPECT_EQ(g.width, 690);
  EXPECT_EQ(g.height, 498);
  EXPECT_LE(std::abs(g.x - (screen.width - 690) / 2), 1) << "not centred";
  EXPECT_LE(std::abs(g.y - (screen.height - 498) / 2), 1) << "not centred";

  const Shot shot = shoot("no-log");
  EXPECT_TRUE(
      layout_.pictureOutside(shot, {e2e::kMessage, e2e::kUninstall, e2e::kNext, e2e::kCancel}));
  EXPECT_TRUE(layout_.pictureInside(shot, e2e::kProgress));
  EXPECT_TRUE(layout_.pictureInside(shot, e2e::kStatus));
  EXPECT_TRUE(showsText(shot, e2e::kMessage, std::string(texts::kWelcome)));
  EXPECT_TRUE(showsText(shot, e2e::kUninstall, std::string(texts::kMissingLog)));
  EXPECT_FALSE(showsText(shot, e2e::kUninstall, texts::removeQuestion("")));
  EXPECT_TRUE(showsButton(shot, e2e::kNext, std::string(texts::kNext), false));
  EXPECT_TRUE(showsButton(shot, e2e::kCancel, std::string(texts::kCancel), true));

  // Both buttons show their hints, the disabled one too; the one of
  // "Cancel" is the longer text.
  const std::optional<e2e::Geometry> nextTip = tooltipAt(e2e::kNext.x + 50, e2e::kNext.y + 10);
  const std::optional<e2e::Geometry> cancelTip =
      tooltipAt(e2e::kCancel.x + 50, e2e::kCancel.y + 10);
  ASSERT_TRUE(nextTip) << "no tooltip on Next >";
  ASSERT_TRUE(cancelTip) << "no tooltip on Cancel";
  EXPECT_GT(cancelTip->width, nextTip->width + 20);
  Shot::take(e2e::Geometry{cancelTip->x - 20, cancelTip->y - 30, cancelTip->width + 40,
                           cancelTip->height + 40},
             artefacts_ + "/wine-no-log-cancel-tooltip.png");

  // Neither Escape nor a click on the disabled "Next >" does anything.
  pressKeyOnWizard("Escape");
  clickControl(e2e::kNext);
  // Wine takes a second or two to take a closed window off the screen.
  EXPECT_FALSE(e2e::waitForNoWindow(kWindowName, 3000))
      << "Escape or a click on Next > closed the window";
  EXPECT_FALSE(e2e::findWindow(kBoxName)) << "the disabled Next > asked";
  EXPECT_FALSE(program_->ended());

  clickControl(e2e::kCancel);
  EXPECT_EQ(program_->waitForExit(10000), std::optional<int>(0));
  EXPECT_TRUE(e2e::waitForNoWindow(kWindowName));
  EXPECT_TRUE(fs::exists(programPath()));
  for (const char* item :
       {"PRODUCT_FOLDER", "SHARED_FOLDER", "MANUAL_FILE", "SHORTCUT_FOLDER", "OTHER_FILE"}) {
    EXPECT_TRUE(fs::exists(in_.path(item))) << item;
  }
  EXPECT_EQ(readFile(in_.path("SCENERY_LIBRARY")), in_.text("SCENERY_ORIGINAL"));
  EXPECT_TRUE(registryKeyExists(in_.text("REGISTRY_KEY")));
  EXPECT_FALSE(fs::exists(hookRecord()));
}

TEST_F(WineWizard, DraggingThePictureMovesTheWindowAndDraggingAControlOrHoveringDoesNot) {
  ASSERT_NO_FATAL_FAILURE(start());
  const e2e::Geometry before = geometry();
  // At a hand's pace: the move follows the mouse messages as they come, and
  // a button already up when the move begins ends it at once.
  auto drag = [&](int x, int y) {
    e2e::run("xdotool mousemove --sync " + std::to_string(before.x + x) + " " +
             std::to_string(before.y + y) +
             " mousedown 1 sleep 0.2 mousemove_relative --sync 2 2 sleep 0.2"
             " mousemove_relative --sync 40 30 sleep 0.2 mousemove_relative --sync 40 30 sleep 0.2 "
             "mouseup 1");
    sleepMs(300);
  };
  // Hovering over the picture alone must leave the window where it is.
  e2e::run("xdotool mousemove --sync " + std::to_string(before.x + 60) + " " +
           std::to_string(before.y + 300) +
           " mousemove_relative --sync 50 20 mousemove_relative --sync 50 20");
  sleepMs(300);
  const e2e::Geometry hovered = geometry();
  EXPECT_EQ(hovered.x, before.x);
  EXPECT_EQ(hovered.y, before.y);

  drag(e2e::kMessage.x + 40, e2e::kMessage.y + 10);
  drag(e2e::kNext.x + e2e::kNext.w / 2, e2e::kNext.y + e2e::kNext.h / 2);
  EXPECT_FALSE(e2e::findWindow(kBoxName)) << "the drag off \"Next >\" clicked it";
  const e2e::Geometry still = geometry();
  EXPECT_EQ(still.x, before.x) << "a drag on a text or a button moved the window";
  EXPECT_EQ(still.y, before.y);

  drag(60, 300);
  const e2e::Geometry moved = geometry();
  // Whether the first small step counts depends on where the move begins.
  EXPECT_NEAR(moved.x, before.x + 81, 1);
  EXPECT_NEAR(moved.y, before.y + 61, 1);
  EXPECT_EQ(moved.width, 690);
  const Shot shot = shoot("moved");
  expectReady(shot);

  // The picture has a cursor of its own; texts and buttons have the arrow.
  const e2e::Cursor arrow = cursorOverButton();
  EXPECT_FALSE(cursorOverPicture() == arrow);
  EXPECT_TRUE(cursorOverText() == arrow);
}

TEST_F(WineWizard, ReturnPressesNextAndCancelInTheConfirmationBoxChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(start());
  const Shot ready = shoot("ready");
  expectReady(ready);
  ASSERT_NO_FATAL_FAILURE(confirm(false, true));
  const Shot after = shoot("confirmation-cancelled");
  expectReady(after);
  sleepMs(1500);  // no timer was armed
  expectUntouched();
  clickControl(e2e::kCancel);
  EXPECT_EQ(program_->waitForExit(10000), std::optional<int>(0));
  expectUntouched();
}

// Another program holding a listed file without sharing: one box asks,
// before anything changes, with buttons that read Retry, Ignore and Cancel
// (their keys R and I work only under those names). Retry while the file is
// held asks again; Cancel changes nothing; Ignore goes on with the run.
TEST_F(WineWizard, AFileInUseIsAskedAboutWithRetryIgnoreAndCancel) {
  const std::string held = in_.path("MANUAL_FILE");
  const std::string mapped = in_.path("SWITCHED_OFF") + ".off";
  const std::string ready = records_ + "/holder-ready";
  e2e::ChildProcess holder({wine(), (windowsBinaries() / "file_holder.exe").string(),
                            windowsPath(held), windowsPath(mapped), windowsPath(ready)},
                           {});
  ASSERT_TRUE(holder.started());
  ASSERT_TRUE(waitUntil([&] { return fs::exists(ready); }, 30000)) << "the holder did not start";
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(confirm(true));
  const std::string boxName(texts::kFilesInUseTitle);
  std::optional<e2e::WindowId> box = e2e::waitForWindow(boxName);
  ASSERT_TRUE(box) << "no box of files in use";
  Shot::take(e2e::geometryOf(*box), artefact("files-in-use.png"));

  const e2e::WindowId first = *box;
  e2e::pressKey(first, "r");
  ASSERT_TRUE(waitUntil([&] {
    box = e2e::findWindow(boxName);
    return box && *box != first;
  })) << "R (Retry) while the file is held did not ask again";
  e2e::pressKey(*box, "Escape");
  ASSERT_TRUE(e2e::waitForNoWindow(boxName)) << "Cancel left the box open";
  sleepMs(1500);  // no timer was armed
  expectReady(shoot("files-in-use-cancelled"));
  expectUntouched();

  ASSERT_NO_FATAL_FAILURE(confirm(true));
  box = e2e::waitForWindow(boxName);
  ASSERT_TRUE(box) << "no box of files in use the second time";
  e2e::pressKey(*box, "i");
  ASSERT_TRUE(e2e::waitForNoWindow(boxName)) << "I (Ignore) left the box open";
  EXPECT_TRUE(waitUntil([&] { return fs::exists(runRecord()); }, 20000)) << "the run did not end";
  // The held file waits for the next start, and the finished page says so.
  sleepMs(500);
  const Shot finished = shoot("files-in-use-finished");
  EXPECT_TRUE(showsText(finished, e2e::kStatus, texts::finishedStatus(kProduct)));
  EXPECT_TRUE(showsText(finished, e2e::kUninstall, texts::restartCompletes(1, 0)));
  EXPECT_TRUE(fs::exists(held));
  fs::remove(ready);
  EXPECT_TRUE(holder.waitForExit(10000).has_value());
}

TEST_F(WineWizard, CancelWithinTheWaitingSecondRemovesNothing) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(confirm(true));
  clickControl(e2e::kCancel);
  EXPECT_EQ(program_->waitForExit(10000), std::optional<int>(0));
  sleepMs(1500);
  expectUntouched();
  EXPECT_TRUE(fs::exists(programPath()));
}

// The whole road, held at every change the run makes: each screenshot shows
// the working message, the status text of the step the change belongs to,
// and the bar where the step before left it.
TEST_F(WineWizard, TheFullRoadRemovesEverythingShowingEachStepAndFinishRemovesTheProgram) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  const Shot ready = shoot("ready");
  expectReady(ready);
  const e2e::Cursor drag = cursorOverPicture();
  const e2e::Cursor arrow = cursorOverButton();

  ASSERT_NO_FATAL_FAILURE(confirm(true));
  const Shot waiting = shoot("waiting");
  EXPECT_TRUE(layout_.pictureOutside(waiting, {e2e::kMessage, e2e::kNext, e2e::kCancel}));
  EXPECT_TRUE(showsText(waiting, e2e::kMessage, std::string(texts::kWelcome)));
  EXPECT_TRUE(layout_.pictureInside(waiting, e2e::kUninstall)) << "the question stays";
  EXPECT_TRUE(layout_.pictureInside(waiting, e2e::kStatus)) << "the status line is not empty";
  EXPECT_TRUE(showsButton(waiting, e2e::kNext, std::string(texts::kNext), false));

  const std::string key = in_.text("REGISTRY_KEY");
  const std::string dex = in_.text("SWITCHED_OFF_DEX");
  const std::string scenery = "Checking scenery.cfg...";
  // The library edited is Scenery.cfg in the folder of the "Path" entry,
  // found there as Windows finds a file.
  const std::string sceneryAsEdited = in_.text("SCENERY_LIBRARY");
  struct Step {
    std::string call, path, status;
    int progress;
  };
  // The registry key's subkeys go first, in the order the registry lists
  // them; each of them is one more hold with the key's status.
  const std::vector<Step> expected = {
      {"MoveFileExA", in_.text("SCENERY_BACKUP"), std::string(texts::kWorkingStatus), 5},
      {"MoveFileExA", sceneryAsEdited, scenery, 5},
      {"MoveFileExA", sceneryAsEdited, scenery, 10},
      {"RegDeleteKeyA", "*", key, 15},
      {"RegDeleteKeyA", "*", key, 15},
      {"RegDeleteKeyA", "*", key, 15},
      {"RegDeleteKeyA", key, key, 15},
      {"SHFileOperationA", in_.text("PRODUCT_FOLDER"), in_.text("PRODUCT_FOLDER"), 20},
      {"SHFileOperationA", in_.text("SHARED_FOLDER"), in_.text("SHARED_FOLDER"), 40},
      {"DeleteFileA", in_.text("MANUAL_FILE"), in_.text("MANUAL_FILE"), 50},
      {"SHFileOperationA", in_.text("SHORTCUT_FOLDER"), in_.text("SHORTCUT_FOLDER"), 60},
      {"MoveFileA", in_.text("SWITCHED_OFF") + ".off", in_.text("SWITCHED_OFF"), 80},
      {"MoveFileA", dex + ".bgl.off_dex", dex, 90},
      {"DeleteFileA", in_.text("LOG_PATH"), dex, 95},
      {"ShellExecuteA", windowsPath((windowsBinaries() / "demo_runfile.exe").string()), dex, 95},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Step& step = expected[i];
    const std::string stem = gate_ + "/" + std::to_string(i + 1);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(stem + ".wait"); }, 20000))
        << "the run did not reach " << step.call << " " << step.path;
    const std::string held = readFile(stem + ".wait");
    const std::string call = held.substr(0, held.find('|'));
    const std::string path = held.substr(held.find('|') + 1, held.size() - held.find('|') - 2);
    EXPECT_EQ(call, step.call) << "hold " << i + 1;
    if (step.path != "*") {
      EXPECT_EQ(path, step.path) << "hold " << i + 1;
    }

    if (i == 0) {
      // The hourglass everywhere on the window while the run holds it.
      // Wine's hourglass turns, so its frames are not compared.
      for (const e2e::Cursor& busy : {cursorOverPicture(), cursorOverButton(), cursorOverText()}) {
        EXPECT_FALSE(busy == drag);
        EXPECT_FALSE(busy == arrow);
      }
    }
    const Shot shot = shoot("step-" + call);
    EXPECT_TRUE(layout_.pictureOutside(
        shot, {e2e::kMessage, e2e::kProgress, e2e::kStatus, e2e::kNext, e2e::kCancel}));
    EXPECT_TRUE(showsText(shot, e2e::kMessage, texts::workingMessage(kProduct)))
        << "hold " << i + 1;
    // Paths are shown as the log gives them, in code page 1252.
    EXPECT_TRUE(showsText(shot, e2e::kStatus, utf8(step.status))) << "hold " << i + 1;
    EXPECT_TRUE(showsWineProgress(layout_, shot, step.progress)) << "hold " << i + 1;
    EXPECT_TRUE(showsButton(shot, e2e::kNext, std::string(texts::kNext), false));
    testing_support::writeFile(stem + ".go", "");
  }

  ASSERT_TRUE(waitUntil([&] { return fs::exists(runRecord()); }, 20000))
      << "the run file was not launched";
  sleepMs(500);
  const Shot finished = shoot("finished");
  expectFinished(finished);
  EXPECT_TRUE(cursorOverPicture() == drag) << "the hourglass stays";
  EXPECT_TRUE(cursorOverButton() == arrow);

  // What the run did.
  for (const char* item :
       {"PRODUCT_FOLDER", "SHARED_FOLDER", "MANUAL_FILE", "SHORTCUT_FOLDER", "LOG_PATH"}) {
    EXPECT_FALSE(fs::exists(in_.path(item))) << item;
  }
  EXPECT_FALSE(registryKeyExists(key));
  EXPECT_EQ(readFile(in_.path("SCENERY_LIBRARY")), in_.text("SCENERY_EXPECTED"));
  EXPECT_EQ(readFile(in_.path("SCENERY_BACKUP")), in_.text("SCENERY_ORIGINAL"));
  EXPECT_TRUE(fs::exists(in_.path("SWITCHED_OFF") + ".bgl"));
  EXPECT_FALSE(fs::exists(in_.path("SWITCHED_OFF") + ".off"));
  EXPECT_TRUE(fs::exists(in_.path("SWITCHED_OFF_DEX") + ".bgl"));
  EXPECT_EQ(readFile(in_.path("OTHER_FILE")), "another vendor's file");
  EXPECT_EQ(readFile(hookRecord()), "Record|" + kProduct + "|(null)|" + in_.text("PROGRAM_FOLDER") +
                                        "\nRecord|Brenwick Shared|(null)|(null)\n");
  EXPECT_EQ(readFile(runRecord()), in_.text("PROGRAM_FOLDER") + "\n");
  EXPECT_TRUE(fs::exists(programPath()));

  // Finish: cmd.exe runs the script from the temporary folder. Self-removal
  // deletes the placeholder of the script's name: nothing is held any more.
  testing_support::writeFile(gate_ + "/open", "");
  clickControl(e2e::kCancel);
  EXPECT_EQ(program_->waitForExit(10000), std::optional<int>(0));
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(programPath()); }, 20000))
      << "the program file stays";
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(programFolder()); }, 20000))
      << "its empty folder stays";
  // The script deletes itself last, and nothing else of the run is left in
  // the temporary folder: nothing stayed, so there is no list of what did.
  std::vector<std::string> left;
  EXPECT_TRUE(waitUntil([&] {
    left.clear();
    for (const auto& entry : fs::directory_iterator(tempFolder_))
      left.push_back(entry.path().filename());
    return left.empty();
  })) << "left in the temporary folder: "
      << testing::PrintToString(left);
}

// A step that takes long (here the first, held for ten seconds) leaves the
// window answering: probed every half second as Windows probes a window
// before it calls it "Not Responding", it answers each probe within a second,
// and what was covered is painted anew. Clicks, keys and a drag given
// meanwhile do nothing, then or later.
TEST_F(WineWizard, WhileAStepTakesLongTheWindowAnswersRepaintsAndIgnoresInput) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  ASSERT_NO_FATAL_FAILURE(confirm(true));
  ASSERT_TRUE(waitUntil([&] { return fs::exists(gate_ + "/1.wait"); }, 20000))
      << "the run did not start";
  const e2e::Geometry before = geometry();
  auto showsTheHeldStep = [&](const Shot& shot) {
    return layout_.pictureOutside(
               shot, {e2e::kMessage, e2e::kProgress, e2e::kStatus, e2e::kNext, e2e::kCancel}) &&
           showsText(shot, e2e::kMessage, texts::workingMessage(kProduct)) &&
           showsText(shot, e2e::kStatus, std::string(texts::kWorkingStatus)) &&
           showsWineProgress(layout_, shot, 5);
  };
  EXPECT_TRUE(showsTheHeldStep(shoot("held")));

  const std::string probeReport = records_ + "/probe.txt";
  e2e::ChildProcess probe({wine(), (windowsBinaries() / "wine_helper.exe").string(), "probe", "10"},
                          {}, probeReport);
  ASSERT_TRUE(probe.started());
  clickControl(e2e::kCancel);
  clickControl(e2e::kNext);
  pressKeyOnWizard("Escape");
  pressKeyOnWizard("Return");
  e2e::run("xdotool mousemove --sync " + std::to_string(before.x + 60) + " " +
           std::to_string(before.y + 300) +
           " mousedown 1 sleep 0.2 mousemove_relative --sync 2 2 sleep 0.2"
           " mousemove_relative --sync 40 30 sleep 0.2 mousemove_relative --sync 40 30 sleep 0.2 "
           "mouseup 1");
  e2e::coverAndUncover(before, 300);
  EXPECT_TRUE(waitUntil([&] { return showsTheHeldStep(shoot("uncovered")); }, 2000))
      << "not repainted when uncovered";

  EXPECT_EQ(probe.waitForExit(30000), std::optional<int>(0)) << readFile(probeReport);
  const std::string report = readFile(probeReport);
  std::istringstream lines(report);
  int answered = 0;
  for (std::string line; std::getline(lines, line);) answered += line.rfind("answered ", 0) == 0;
  EXPECT_GE(answered, 18) << report;
  EXPECT_FALSE(e2e::findWindow(kBoxName)) << "the click on Next > asked";
  EXPECT_FALSE(program_->ended()) << "the click on Cancel ended the program";

  releaseAll();
  ASSERT_TRUE(waitUntil([&] { return fs::exists(runRecord()); }, 20000)) << "the run did not end";
  sleepMs(1000);
  EXPECT_FALSE(program_->ended()) << "input given during the run acted afterwards";
  EXPECT_FALSE(e2e::findWindow(kBoxName));
  const e2e::Geometry after = geometry();
  EXPECT_EQ(after.x, before.x) << "the drag moved the window";
  EXPECT_EQ(after.y, before.y);
  expectFinished(shoot("finished"));
  EXPECT_TRUE(fs::exists(programPath()));
}

// A hook may open a window of its own: its message box comes up while the
// wizard keeps answering, and once it is answered the run goes on to its end.
TEST_F(WineWizard, AHookMayAskWithAMessageBoxOfItsOwn) {
  std::string log = readFile(in_.path("LOG_PATH"));
  const std::size_t begin = log.find("[DLL_RUN]");
  ASSERT_NE(begin, std::string::npos);
  const std::size_t line = log.find('\n', begin) + 1;
  log.replace(line, log.find_first_of("\r\n", line) - line,
              "1=" + windowsPath((windowsBinaries() / "demo_hook.dll").string()) + "@Box@asked@@");
  testing_support::writeFile(in_.path("LOG_PATH"), log);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(confirm(true));
  const std::optional<e2e::WindowId> box = e2e::waitForWindow("Hook", 20000);
  ASSERT_TRUE(box) << "the hook's message box did not come up";

  const std::string probeReport = records_ + "/probe.txt";
  e2e::ChildProcess probe({wine(), (windowsBinaries() / "wine_helper.exe").string(), "probe", "2"},
                          {}, probeReport);
  ASSERT_TRUE(probe.started());
  EXPECT_EQ(probe.waitForExit(30000), std::optional<int>(0)) << readFile(probeReport);
  EXPECT_FALSE(fs::exists(runRecord())) << "the run went on before the hook returned";

  e2e::pressKey(*box, "Return");
  ASSERT_TRUE(e2e::waitForNoWindow("Hook")) << "Return left the hook's box open";
  ASSERT_TRUE(waitUntil([&] { return fs::exists(runRecord()); }, 20000)) << "the run did not end";
  EXPECT_NE(readFile(hookRecord()).find("Box|"), std::string::npos) << "the hook did not return";
  // Where the box lay over the wizard, the wizard paints again once the
  // box has gone, which an unmanaged display shows a moment later.
  waitUntil(
      [&] {
        return static_cast<bool>(
            layout_.pictureOutside(shoot("repainted"), {e2e::kStatus, e2e::kNext, e2e::kCancel}));
      },
      2000);
  expectFinished(shoot("finished"));
}

// Two uninstallers on one installation would race on its files and its
// scenery library. A second start while the first is removing (held at its
// first step, under another program's window in the foreground) brings the
// first's window to the foreground and ends at once, without a window of its
// own; the first goes on to its end, and the hooks and the run file run once.
TEST_F(WineWizard, ASecondStartBringsTheRunningWizardToTheForegroundAndEnds) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  ASSERT_NO_FATAL_FAILURE(confirm(true));
  ASSERT_TRUE(waitUntil([&] { return fs::exists(gate_ + "/1.wait"); }, 20000))
      << "the run did not start";
  auto foreground = [] {
    std::string line = runWindows("wine_helper.exe", {"foreground"}).value_or("");
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
  };
  // The wizard window's class and caption.
  const std::string wizard = "UninstallerWizard|" + kWindowName;
  {
    e2e::ChildProcess cover(
        {wine(), (windowsBinaries() / "wine_helper.exe").string(), "cover", "60000"}, {});
    ASSERT_TRUE(waitUntil([&] { return foreground() == "WineHelperCover|Cover"; }, 20000))
        << "the cover did not take the foreground";

    Program second(programPath(), tempFolder_, environment(true), consoleFile());
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.waitForExit(30000), std::optional<int>(4)) << "the second start did not end";
    EXPECT_EQ(foreground(), wizard);
    EXPECT_EQ(e2e::findWindows(kWindowName).size(), 1u);
  }
  EXPECT_FALSE(program_->ended());

  releaseAll();
  ASSERT_TRUE(waitUntil([&] { return fs::exists(runRecord()); }, 20000)) << "the run did not end";
  sleepMs(1000);  // a second launch would have come by now
  EXPECT_EQ(readFile(runRecord()), in_.text("PROGRAM_FOLDER") + "\n");
  EXPECT_EQ(readFile(hookRecord()), "Record|" + kProduct + "|(null)|" + in_.text("PROGRAM_FOLDER") +
                                        "\nRecord|Brenwick Shared|(null)|(null)\n");
  EXPECT_EQ(readFile(in_.path("SCENERY_LIBRARY")), in_.text("SCENERY_EXPECTED"));
  expectFinished(shoot("finished"));
}

TEST_F(WineWizard, FinishLeavesTheProgramFolderWhenItHoldsAnotherFile) {
  testing_support::writeFile(programFolder() + "/readme.txt", "stays");
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(runToFinished());
  clickControl(e2e::kCancel);
  EXPECT_EQ(program_->waitForExit(10000), std::optional<int>(0));
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(programPath()); }, 20000))
      << "the program file stays";
  sleepMs(1000);
  EXPECT_EQ(readFile(programFolder() + "/readme.txt"), "stays");
}

TEST_F(WineWizard, ASelfRemovalThatCannotStartIsReportedAndTheWindowStaysFinished) {
  // A temporary folder that does not exist: no script can be written there.
  ASSERT_NO_FATAL_FAILURE(start(false, tmp_ / "no such folder"));
  ASSERT_NO_FATAL_FAILURE(runToFinished());
  clickControl(e2e::kCancel);
  std::optional<e2e::WindowId> report;
  ASSERT_TRUE(waitUntil([&] {
    // The application window has the same name, but no extent.
    const std::optional<std::string> found = e2e::run("xdotool search --onlyvisible --name " +
                                                      shellQuoted("^" + kErrorReportName + "$"));
    if (!found) return false;
    std::istringstream ids(*found);
    for (e2e::WindowId id = 0; ids >> id;) {
      if (e2e::geometryOf(id).width > 50) report = id;
    }
    return report.has_value();
  })) << "no error report";
  Shot::take(e2e::geometryOf(*report), artefacts_ + "/wine-self-removal-error.png");
  e2e::pressKey(*report, "Return");
  EXPECT_TRUE(waitUntil([&] { return e2e::geometryOf(*report).width == 0; }, 5000))
      << "the report stays";
  sleepMs(500);
  EXPECT_FALSE(program_->ended());
  const Shot shot = shoot("finished-after-error");
  expectFinished(shot);
  EXPECT_TRUE(fs::exists(programPath()));
  EXPECT_TRUE(fs::exists(programFolder()));
}

// --- the unattended removal ------------------------------------------------------

// Every folder and file below the root, with the files' bytes.
std::map<std::string, std::string> treeOf(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    tree[entry.path().string()] =
        entry.is_directory() ? "<folder>" : readFile(entry.path().string());
  }
  return tree;
}

// "/S" makes the wizard's removal without a window, and the program goes as
// "Finish" takes it.
TEST_F(WineWizard, AnUnattendedRunLeavesWhatTheWizardLeavesWithoutAWindow) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(runToFinished());
  clickControl(e2e::kCancel);
  EXPECT_EQ(program_->waitForExit(10000), std::optional<int>(0));
  ASSERT_TRUE(waitUntil([&] { return !fs::exists(programFolder()); }, 20000));
  const auto byTheWizard = treeOf(root_);
  EXPECT_FALSE(registryKeyExists(in_.text("REGISTRY_KEY")));

  // The same installation afresh.
  fs::remove_all(root_);
  fs::create_directories(root_);
  fs::remove(hookRecord());
  fs::remove(runRecord());
  in_ = layOut(root_);
  fs::copy_file(windowsBinaries() / "Uninstall.exe", programPath());
  ASSERT_TRUE(registryKeyExists(in_.text("REGISTRY_KEY")));
  const std::string log = records_ + "/unattended.log";
  Program unattended(programPath(), tempFolder_, environment(false), consoleFile(),
                     {"/S", "/LOG=" + windowsPath(log)});
  ASSERT_TRUE(unattended.started());
  bool windowSeen = false;
  waitUntil(
      [&] {
        windowSeen = windowSeen || e2e::findWindow(kWindowName) || e2e::findWindow(kBoxName);
        return unattended.ended();
      },
      60000);
  EXPECT_FALSE(windowSeen) << "a window was mapped";
  EXPECT_EQ(unattended.waitForExit(0), std::optional<int>(0));
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(programFolder()); }, 20000))
      << "the program and its emptied folder stay";
  EXPECT_EQ(treeOf(root_), byTheWizard);
  EXPECT_FALSE(registryKeyExists(in_.text("REGISTRY_KEY")));
  EXPECT_EQ(readFile(runRecord()), in_.text("PROGRAM_FOLDER") + "\n");
  const std::vector<std::string> lines = e2e::linesOf(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(e2e::stepsNotBegun(lines), std::vector<int>{}) << "steps without a line in the log";
  EXPECT_EQ(lines.back(), "exit status 0");
}

// Files another program holds (one open without sharing, one mapped, as
// the simulator holds an add-on's library and scenery) go when Wine next
// starts: the unattended run removes everything else now and ends with
// five, its log names both, and Wine's restart deletes them and the folder
// that held the mapped one, and nothing else. Started as an administrator's
// tooling would (switches pasted from habit, and the codes Windows package
// managers know), the same run removes as "/S" does and ends with 3010.
TEST_F(WineWizard, FilesInUseGoWhenWineNextStarts) {
  // Unix paths without a closing separator, and the Windows paths the run
  // names them by.
  const auto plain = [](std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
  };
  const std::string manual = in_.path("MANUAL_FILE");
  const std::string product = plain(in_.path("PRODUCT_FOLDER"));
  const std::string mapped = product + "/Scenery/held.bgl";
  const std::string manualAsRun = in_.text("MANUAL_FILE");
  const std::string mappedAsRun = plain(in_.text("PRODUCT_FOLDER")) + "\\Scenery\\held.bgl";
  testing_support::writeFile(mapped, "scenery");
  const std::string marker = records_ + "/holding";
  e2e::ChildProcess holder({wine(), (windowsBinaries() / "wine_helper.exe").string(), "hold",
                            windowsPath(marker), "120", windowsPath(manual), windowsPath(mapped)},
                           {});
  ASSERT_TRUE(waitUntil([&] { return fs::exists(marker); }, 30000)) << "the files are not held";

  const std::string log = records_ + "/unattended.log";
  Program unattended(programPath(), tempFolder_, environment(false), consoleFile(),
                     {"/S", "/LOG=" + windowsPath(log)});
  ASSERT_TRUE(unattended.started());
  EXPECT_EQ(unattended.waitForExit(60000), std::optional<int>(5));
  std::vector<std::string> lines = e2e::linesOf(log);
  for (const std::string& file : {manualAsRun, mappedAsRun}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), "removed at the next restart: " + file),
              lines.end())
        << file << "\n"
        << ::testing::PrintToString(lines);
  }
  EXPECT_TRUE(fs::exists(manual));
  EXPECT_TRUE(fs::exists(mapped));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "exit status 5");
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(programFolder()); }, 20000));
  const auto beforeRestart = treeOf(root_);

  // The uninstaller and its log again, as the same tooling finds them.
  fs::create_directories(programFolder());
  fs::copy_file(windowsBinaries() / "Uninstall.exe", programPath());
  testing_support::writeFile(
      in_.path("LOG_PATH"), "[General]\r\nName=My Airfield\r\n[File]\r\n1=" + manualAsRun + "\r\n");
  const std::string habit = records_ + "/habit.log";
  const std::string code = records_ + "/exit-code";
  std::vector<std::string> variables = environment(false);
  variables.push_back("UNINSTALLER_TEST_EXIT_CODE_FILE=" + windowsPath(code));
  Program again(programPath(), tempFolder_, variables, consoleFile(),
                {"-VERYSILENT", "/suppressmsgboxes", "/NORESTART", "/EXITCODES=WINDOWS",
                 "/LOG=" + windowsPath(habit)});
  ASSERT_TRUE(again.started());
  EXPECT_TRUE(again.waitForExit(60000).has_value());
  EXPECT_EQ(readFile(code), "3010\n");
  lines = e2e::linesOf(habit);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "removed at the next restart: " + manualAsRun),
            lines.end())
      << ::testing::PrintToString(lines);
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(programFolder()); }, 20000));

  holder.kill();
  ASSERT_TRUE(e2e::run(shellQuoted(wine()) + " wineboot -r"));
  EXPECT_FALSE(fs::exists(manual));
  EXPECT_FALSE(fs::exists(product));
  auto expected = beforeRestart;
  for (auto entry = expected.begin(); entry != expected.end();) {
    const std::string path = plain(entry->first);
    const bool scheduled = path == manual || path == product || path.starts_with(product + "/");
    entry = scheduled ? expected.erase(entry) : std::next(entry);
  }
  EXPECT_EQ(treeOf(root_), expected) << "only what was left for the restart is gone";
  EXPECT_TRUE(fs::exists(in_.path("OTHER_FILE")));
}

TEST_F(WineWizard, AWrongSwitchRemovesNothingAndShowsNothing) {
  const auto before = treeOf(root_);
  for (const std::string wrongSwitch : {"/qb", "--silent", "/NORESTART", "/LOG=Z:\\tmp\\x.log"}) {
    Program wrong(programPath(), tempFolder_, environment(false), consoleFile(), {wrongSwitch});
    bool windowSeen = false;
    waitUntil(
        [&] {
          windowSeen = windowSeen || e2e::findWindow(kWindowName).has_value();
          return wrong.ended();
        },
        30000);
    EXPECT_EQ(wrong.waitForExit(0), std::optional<int>(2)) << wrongSwitch;
    EXPECT_FALSE(windowSeen) << wrongSwitch;
  }
  EXPECT_EQ(treeOf(root_), before);
  EXPECT_TRUE(registryKeyExists(in_.text("REGISTRY_KEY")));
}

// A file in the product's folder that cannot be deleted (immutable on the
// file system below Wine, whose deletion Wine accepts and the host then
// refuses, as Windows leaves a file another program has open) keeps the
// folder: the log names the folder, then the file and why, and the status
// is 1.
TEST_F(WineWizard, AFolderThatStaysNamesTheFileInItWithItsError) {
  const std::string stuck = in_.path("PRODUCT_FOLDER") + "/stuck.dat";
  demo::writeFile(stuck, "x");
  if (std::system(("chattr +i '" + stuck + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "this file system keeps no immutable flag";
  }
  struct Mutable {
    std::string path;
    ~Mutable() { std::system(("chattr -i '" + path + "'").c_str()); }
  } release{stuck};
  const std::string log = records_ + "/stuck.log";
  Program unattended(programPath(), tempFolder_, environment(false), consoleFile(),
                     {"/S", "/LOG=" + windowsPath(log)});
  ASSERT_TRUE(unattended.started());
  waitUntil([&] { return unattended.ended(); }, 60000);
  EXPECT_EQ(unattended.waitForExit(0), std::optional<int>(1));
  const std::vector<std::string> lines = e2e::linesOf(log);
  std::string folder = in_.text("PRODUCT_FOLDER");
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  const auto stayed = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.starts_with("stayed: " + folder + ": some of its contents could not be deleted: ");
  });
  ASSERT_NE(stayed, lines.end()) << readFile(log);
  const std::string why =
      "still there after its deletion succeeded: another program may have it open";
  EXPECT_TRUE(stayed->ends_with(why)) << *stayed;
  ASSERT_NE(stayed + 1, lines.end());
  EXPECT_EQ(stayed[1], "    could not delete: " + folder + "\\stuck.dat: " + why);
  EXPECT_EQ(lines.back(), "exit status 1");
  EXPECT_TRUE(fs::exists(stuck));
}

// The uninstaller in a folder whose name is outside the 8-bit code page
// (Greek and CJK letters), with its run log there too: both are reached by
// their short names, and the removal is whole.
TEST_F(WineWizard, AFolderOutsideTheCodePageIsReachedByItsShortName) {
  const std::string foreign = root_ + "/\u03a9mega \u98db\u884c";
  fs::create_directories(foreign);
  const std::string program = foreign + "/Uninstall.exe";
  fs::copy_file(windowsBinaries() / "Uninstall.exe", program);
  const std::string product = root_ + "/Product";
  demo::writeFile(product + "/scenery.bgl", "x");
  demo::writeFile(foreign + "/Uninstall.log", "[General]\r\nName=My Airfield\r\n[Path]\r\n1=" +
                                                  codePage1252(windowsPath(product)) + "\r\n");
  Program unattended(program, tempFolder_, environment(false), consoleFile(),
                     {"/S", "/LOG=" + windowsPath(foreign + "/run.log")});
  ASSERT_TRUE(unattended.started());
  EXPECT_EQ(unattended.waitForExit(60000), std::optional<int>(0)) << readFile(consoleFile());
  EXPECT_FALSE(fs::exists(product));
  EXPECT_FALSE(fs::exists(foreign + "/Uninstall.log"));
  const std::vector<std::string> lines = e2e::linesOf(foreign + "/run.log");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "exit status 0");
  for (const std::string& line : lines) EXPECT_EQ(line.find('?'), std::string::npos) << line;
}

TEST_F(WineWizard, AnUnattendedStartWhileTheWizardRunsEndsAtOnceWithFour) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto before = treeOf(root_);
  Program second(programPath(), tempFolder_, environment(false), consoleFile(), {"/S"});
  EXPECT_EQ(second.waitForExit(20000), std::optional<int>(4));
  EXPECT_EQ(treeOf(root_), before);
  EXPECT_FALSE(program_->ended());
  clickControl(e2e::kCancel);
  EXPECT_EQ(program_->waitForExit(10000), std::optional<int>(0));
}

// A run killed midway leaves a log that ends at the last thing it did, and
// a second run completes the removal.
TEST_F(WineWizard, AKilledUnattendedRunLeavesItsLogAndASecondRunCompletes) {
  const std::string log = records_ + "/killed.log";
  {
    Program first(programPath(), tempFolder_, environment(true), consoleFile(),
                  {"/S", "/LOG=" + windowsPath(log)});
    ASSERT_TRUE(first.started());
    // Let three changes through and kill it holding the fourth.
    for (int n = 1; n <= 4; ++n) {
      const std::string held = gate_ + "/" + std::to_string(n);
      ASSERT_TRUE(waitUntil([&] { return fs::exists(held + ".wait"); }, 30000))
          << "the run did not reach change " << n;
      if (n < 4) testing_support::writeFile(held + ".go", "");
    }
    first.kill();
  }
  const std::vector<std::string> lines = e2e::linesOf(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_FALSE(lines.back().starts_with("exit status")) << lines.back();
  EXPECT_TRUE(fs::exists(in_.path("LOG_PATH"))) << "the log goes last";

  Program second(programPath(), tempFolder_, environment(false), consoleFile(),
                 {"/S", "/LOG=" + windowsPath(log)});
  EXPECT_EQ(second.waitForExit(60000), std::optional<int>(0));
  EXPECT_EQ(e2e::linesOf(log).back(), "exit status 0");
  // The self-removal's script goes on after the process.
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(programFolder()); }, 20000))
      << "the self-removal did not end";
  EXPECT_FALSE(fs::exists(in_.path("PRODUCT_FOLDER")));
  EXPECT_FALSE(fs::exists(in_.path("LOG_PATH")));
  EXPECT_FALSE(registryKeyExists(in_.text("REGISTRY_KEY")));
}

// A log of the run that names the uninstall log, in any case or by a path
// through "..", is a wrong command line: nothing is removed and nothing
// written.
TEST_F(WineWizard, ARunLogNamingTheUninstallLogIsRefusedAndChangesNothing) {
  const auto before = treeOf(root_);
  const std::string logPath = windowsPath(in_.path("LOG_PATH"));
  const std::string folder = logPath.substr(0, logPath.find_last_of('\\'));
  const std::string upper = folder + "\\UNINSTALL.LOG";
  const std::string dots =
      folder + "\\.\\..\\" + folder.substr(folder.find_last_of('\\') + 1) + "\\uninstall.log";
  for (const std::string& runLog : {logPath, upper, dots}) {
    Program refused(programPath(), tempFolder_, environment(false), consoleFile(),
                    {"/S", "/LOG=" + runLog});
    ASSERT_TRUE(refused.started());
    EXPECT_EQ(refused.waitForExit(30000), std::optional<int>(2)) << runLog;
  }
  EXPECT_EQ(treeOf(root_), before);
  EXPECT_TRUE(registryKeyExists(in_.text("REGISTRY_KEY")));
}

// A retry with a running run's command line ends with four and leaves that
// run's log whole.
TEST_F(WineWizard, ARefusedStartWithTheSameLogLeavesTheRunningLogWhole) {
  const std::string log = records_ + "/run.log";
  Program first(programPath(), tempFolder_, environment(true), consoleFile(),
                {"/S", "/LOG=" + windowsPath(log)});
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(waitUntil([&] { return fs::exists(gate_ + "/1.wait"); }, 30000))
      << "the run did not reach its first change";
  Program second(programPath(), tempFolder_, environment(false), consoleFile(),
                 {"/S", "/LOG=" + windowsPath(log)});
  EXPECT_EQ(second.waitForExit(30000), std::optional<int>(4));
  releaseAll(first);
  EXPECT_EQ(first.waitForExit(60000), std::optional<int>(0));
  const std::string text = readFile(log);
  EXPECT_EQ(text.find('\0'), std::string::npos) << "the log holds NUL bytes";
  const std::vector<std::string> lines = e2e::linesOf(log);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(lines.front().starts_with("uninstaller ")) << lines.front();
  EXPECT_NE(std::find_if(
                lines.begin(), lines.end(),
                [](const std::string& line) { return line.starts_with("removing " + kProduct); }),
            lines.end());
  EXPECT_EQ(lines.back(), "exit status 0");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("exit status"); }),
            1)
      << text;
}

// A wizard started while an unattended run holds the log has no window to
// bring to the front: a box says that another removal is in progress, and
// the start ends with four.
TEST_F(WineWizard, AWizardStartedDuringAnUnattendedRunSaysSoAndEndsWithFour) {
  Program first(programPath(), tempFolder_, environment(true), consoleFile(), {"/S"});
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(waitUntil([&] { return fs::exists(gate_ + "/1.wait"); }, 30000))
      << "the run did not reach its first change";
  Program wizard(programPath(), tempFolder_, environment(false), consoleFile());
  ASSERT_TRUE(wizard.started());
  std::optional<e2e::WindowId> box;
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::optional<std::string> found = e2e::run(
            "xdotool search --onlyvisible --name " + shellQuoted("^" + kErrorReportName + "$"));
        if (!found) return false;
        std::istringstream ids(*found);
        for (e2e::WindowId id = 0; ids >> id;) {
          if (e2e::geometryOf(id).width > 50) box = id;
        }
        return box.has_value();
      },
      30000))
      << "no box says that another removal is in progress";
  Shot::take(e2e::geometryOf(*box), artefacts_ + "/wine-another-removal.png");
  EXPECT_FALSE(e2e::findWindow(kWindowName)) << "the wizard opened its window";
  e2e::pressKey(*box, "Return");
  EXPECT_EQ(wizard.waitForExit(20000), std::optional<int>(4));
  releaseAll(first);
  EXPECT_EQ(first.waitForExit(60000), std::optional<int>(0));
}

}  // namespace
