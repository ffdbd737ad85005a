// The vendor's preview: the whole report of the example installation, the
// warnings a mistaken log must raise, a machine left as it was, and logs
// that are no logs. These tests run against every System the build has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "core/uninstall_log.h"
#include "demo/installation.h"
#include "platform/paths.h"
#include "tests/support/fault_system.h"
#include "tests/support/test_support.h"
#include "tools/preview/command.h"
#include "tools/preview/tags.h"
#include "platform/inspect.h"
#include "tools/preview/output.h"
#include "tools/preview/report.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using testing_support::exists;
using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;

// Asks a freshly made System for its path style instead of testing a compile-time macro, so every
// branch below follows the path rules of the System this build makes; it builds a new System on
// each call.
bool onWindows() { return platform::makeSystem()->pathStyle() == platform::PathStyle::Windows; }

using testing_support::besideTestProgram;

// Appends the shared-library suffix that matches the path style: "cleanup_hook" becomes
// "cleanup_hook.dll" on a Windows-style system and "cleanup_hook.so" elsewhere.
std::string libraryName(const std::string& base) { return base + (onWindows() ? ".dll" : ".so"); }

// Replaces every "{NAME}" of the template with its value.
std::string filled(std::string text, const std::map<std::string, std::string>& values) {
  // Names are taken in the map's sorted order, so a value inserted for one name is itself searched
  // for the placeholders of any name that sorts after it.
  for (const auto& [name, value] : values) {
    const std::string placeholder = "{" + name + "}";
    // The search resumes just past the inserted value, so a value that holds its own placeholder
    // is not expanded again; "{S}a{S}" with S set to "/" becomes "/a/" in two replacements.
    for (std::size_t at = 0; (at = text.find(placeholder, at)) != std::string::npos;
         at += value.size()) {
      text.replace(at, placeholder.size(), value);
    }
  }
  // A placeholder with no entry in the map, or text with none, comes back unchanged.
  return text;
}

// The JSON string of a text without its quotes, for templates of JSON.
std::string inJson(const std::string& text) {
  // jsonString returns the text already wrapped in double quotes, as the string test at the end of
  // the file shows for "plain".
  const std::string quoted = preview::jsonString(text);
  // Drops the first and last character, the quotes: the text a"b is quoted as "a\"b" and comes
  // back as a\"b, ready to sit between the quotes the JSON template already has.
  return quoted.substr(1, quoted.size() - 2);
}

// The fixture's tests use system, folder, sep(), writeLog, hookRecord and runRecord without
// qualification, all taken from RunScene; folder.path() ends with a separator, since names are
// appended to it directly.
class PreviewTest : public ::testing::Test, protected testing_support::RunScene {
 protected:
  // Lays the example installation out below folder/"install", with the test support's hook library
  // and run recorder and a key from uniqueRegistryKey; sharedInUse also lays out the shared-use
  // marker that the marker test later finds in markersFound.
  demo::Installation example(bool sharedInUse = false) {
    demo::Options options;
    options.hookLibrary = testing_support::hookLibraryPath();
    options.runFile = testing_support::runRecorderPath();
    options.registryKey = testing_support::uniqueRegistryKey("My Airfield");
    options.sharedInUse = sharedInUse;
    // The returned Installation carries every path the expected report names, which placesOf turns
    // into the template's placeholders.
    return demo::layOut(*system, folder / "install", options);
  }

  // The exit status and both streams of one runCommand call, captured so a test can check all
  // three at once.
  struct Outcome {
    int status;
    std::string out;
    std::string err;
  };
  // The two false flags ask for plain output: with the third true the command colours its text,
  // and with the fourth also true it does not, as the command-line test shows, so nothing here
  // holds escape sequences unless --color=always is passed.
  Outcome command(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    // Every call gets fresh string streams, so outputs from two calls can be joined and compared,
    // as the several-logs test does.
    const int status = preview::runCommand(*system, arguments, {out, err, false, false});
    return {status, out.str(), err.str()};
  }
};

// Maps each placeholder of the expected templates to the installation's value; escape is applied
// to every path so the same map serves the text (unchanged) and the JSON (inJson, which doubles
// backslashes and escapes quotes).
std::map<std::string, std::string> placesOf(const demo::Installation& in, char sep,
                                            std::string (*escape)(const std::string&)) {
  // The simulator folder below the installation root, with a trailing separator given by sep.
  const std::string sim = in.root + "Sim" + sep;
  std::map<std::string, std::string> places{
      {"LOG", in.logPath},
      {"PF", in.programFolder},
      {"MARKER", in.sharedMarker},
      {"HOOK", testing_support::hookLibraryPath()},
      {"RUN", testing_support::runRecorderPath()},
      {"LIBRARY", in.sceneryLibrary},
      {"BACKUP", in.sceneryBackup},
      {"SIM", sim},
      {"S", std::string(1, sep)},
      {"PRODUCT", in.productFolder},
      {"SHARED", in.sharedFolder},
      {"MANUAL", in.manualFile},
      {"SHORTCUTS", in.shortcutFolder},
      {"OFF", in.switchedOff},
      {"DEX", in.switchedOffDex},
      {"KEY", in.registryKey},
  };
  // Escaping happens before the two counts are added, since the counts stand unquoted in the JSON
  // template, as in "bytes": {LOGSIZE}.
  for (auto& [name, value] : places) value = escape(value);
  // The log's size is read when placesOf runs, so the log must be unchanged between the preview
  // and this call for the expected text to match.
  places["LOGSIZE"] = std::to_string(readFile(in.logPath).size());
  // The summary's fileBytes covers the two files the run deletes one by one: the manual of step 9
  // and the log of step 13, matching "files": 2.
  places["FILEBYTES"] =
      std::to_string(readFile(in.logPath).size() + readFile(in.manualFile).size());
  return places;
}

// The identity escape, passed where the text template takes the values as they are.
std::string unchanged(const std::string& text) { return text; }

// The whole text report of the example installation, one step per section in run order; its 14
// changes are one per step, and the registry step's 3 keys below plus the key itself give the
// summary's 4 keys.
constexpr const char* kExpectedText = R"expected(Preview of the removal of "My Airfield"
  log: {LOG}
  uninstaller folder: {PF}
  Nothing is changed: this is what the uninstaller would do on this machine now.

Step 1  Shared-use markers [Shared-Folder-Option]
  1={MARKER}
      absent
  No marker exists: the shared parts are removed too.
Step 2  Library hooks [DLL_RUN]
  1={HOOK}@Record@My Airfield@@{PF}
      call Record in {HOOK} ("My Airfield", null, "{PF}"): library loads, routine found
Step 3  Shared library hooks [DLL_RUN_SHARED]
  1={HOOK}@Record@Brenwick Shared@@
      call Record in {HOOK} ("Brenwick Shared", null, null): library loads, routine found
Step 4  Scenery library: backup and areas [Scenery.cfg]
  Path={LIBRARY}
      back up {LIBRARY} as {BACKUP}
  1=My Airfield
      erase from {LIBRARY}:
        [Area.002] "My Airfield" (Local={PRODUCT})
Step 5  Shared scenery areas [Shared_Scenery.cfg]
  1=Brenwick Shared Library
      erase from {LIBRARY}:
        [Area.003] "Brenwick Shared Library" (Local={SHARED})
Step 6  Registry keys [Registry]
  1={KEY}
      delete key {KEY} with 3 keys below it
Step 7  Folders [Path]
  1={PRODUCT}
      delete folder {PRODUCT} with 2 files (28 bytes) in 2 folders below it
Step 8  Shared folders [Shared-Folder]
  1={SHARED}
      delete folder {SHARED} with 1 file (14 bytes) in 1 folder below it
Step 9  Files [File]
  1={MANUAL}
      delete file {MANUAL} (28 bytes)
Step 10  Shortcut folders [ShortCut]
  1={SHORTCUTS}
      delete folder {SHORTCUTS} with 2 files (16 bytes) in 0 folders below it
Step 11  Switched-off scenery files (.off) [Rename_File]
  1={OFF}
      rename {OFF}.off to {OFF}.bgl
Step 12  Switched-off scenery files (.bgl.off_dex) [Rename_File_DEX]
  1={DEX}
      rename {DEX}.bgl.off_dex to {DEX}.bgl
Step 13  The uninstall log
  delete file {LOG} ({LOGSIZE} bytes)
Step 14  The run file
  launch {RUN} with the parameter text "{PF}"

No warnings.

14 changes, 0 errors, 0 warnings, 0 info.
)expected";

// The same report as JSON; steps 13 and 14 have no section and carry their action at step level,
// and the effects add up from the steps: 3 folders (steps 7, 8, 10), 5 files = 2 + 1 + 2, 58 bytes
// = 28 + 14 + 16, 2 renames (steps 11, 12), 2 areas, 2 hooks, 1 launch.
constexpr const char* kExpectedJson = R"expected({
  "format": "uninstall-preview",
  "version": 1,
  "mode": "preview",
  "log": "{LOG}",
  "uninstallerFolder": "{PF}",
  "product": "My Airfield",
  "runFile": "{RUN}",
  "sharedInUse": false,
  "markersFound": [],
  "steps": [
    {
      "step": 1,
      "title": "Shared-use markers",
      "section": "Shared-Folder-Option",
      "run": true,
      "progress": 5,
      "entries": [
        {
          "key": "1",
          "value": "{MARKER}",
          "actions": [],
          "note": "absent",
          "outcome": "absent",
          "rule": null,
          "kind": "marker",
          "outcomes": [
            {
              "outcome": "absent",
              "rule": null,
              "kind": "marker",
              "item": "{MARKER}",
              "reason": null
            }
          ]
        }
      ],
      "actions": [],
      "outcomes": []
    },
    {
      "step": 2,
      "title": "Library hooks",
      "section": "DLL_RUN",
      "run": true,
      "progress": null,
      "entries": [
        {
          "key": "1",
          "value": "{HOOK}@Record@My Airfield@@{PF}",
          "actions": [
            {
              "action": "call-hook",
              "library": "{HOOK}",
              "routine": "Record",
              "arguments": [
                "My Airfield",
                null,
                "{PF}"
              ],
              "libraryLoads": true,
              "routineFound": true,
              "problem": null
            }
          ],
          "note": null,
          "outcome": "done",
          "rule": null,
          "kind": "hook",
          "outcomes": [
            {
              "outcome": "done",
              "rule": null,
              "kind": "hook",
              "item": "{HOOK}@Record@My Airfield@@{PF}",
              "reason": null
            }
          ]
        }
      ],
      "actions": [],
      "outcomes": []
    },
    {
      "step": 3,
      "title": "Shared library hooks",
      "section": "DLL_RUN_SHARED",
      "run": true,
      "progress": null,
      "entries": [
        {
          "key": "1",
          "value": "{HOOK}@Record@Brenwick Shared@@",
          "actions": [
            {
              "action": "call-hook",
              "library": "{HOOK}",
              "routine": "Record",
              "arguments": [
                "Brenwick Shared",
                null,
                null
              ],
              "libraryLoads": true,
              "routineFound": true,
              "problem": null
            }
          ],
          "note": null,
          "outcome": "done",
          "rule": null,
          "kind": "hook",
          "outcomes": [
            {
              "outcome": "done",
              "rule": null,
              "kind": "hook",
              "item": "{HOOK}@Record@Brenwick Shared@@",
              "reason": null
            }
          ]
        }
      ],
      "actions": [],
      "outcomes": []
    },
    {
      "step": 4,
      "title": "Scenery library: backup and areas",
      "section": "Scenery.cfg",
      "run": true,
      "progress": 10,
      "entries": [
        {
          "key": "Path",
          "value": "{LIBRARY}",
          "actions": [
            {
              "action": "copy-file",
              "path": "{LIBRARY}",
              "target": "{BACKUP}",
              "targetExists": false
            }
          ],
          "note": null,
          "outcome": "done",
          "rule": null,
          "kind": "scenery-library",
          "outcomes": [
            {
              "outcome": "done",
              "rule": null,
              "kind": "scenery-library",
              "item": "{LIBRARY}",
              "reason": null
            }
          ]
        },
        {
          "key": "1",
          "value": "My Airfield",
          "actions": [
            {
              "action": "erase-areas",
              "library": "{LIBRARY}",
              "areas": [
                {
                  "section": "Area.002",
                  "title": "My Airfield",
                  "local": "{PRODUCT}"
                }
              ]
            }
          ],
          "note": null,
          "outcome": "done",
          "rule": null,
          "kind": "scenery-areas",
          "outcomes": [
            {
              "outcome": "done",
              "rule": null,
              "kind": "scenery-areas",
              "item": "{LIBRARY}",
              "reason": null
            }
          ]
        }
      ],
      "actions": [],
      "outcomes": []
    },
    {
      "step": 5,
      "title": "Shared scenery areas",
      "section": "Shared_Scenery.cfg",
      "run": true,
      "progress": 15,
      "entries": [
        {
          "key": "1",
          "value": "Brenwick Shared Library",
          "actions": [
            {
              "action": "erase-areas",
              "library": "{LIBRARY}",
              "areas": [
                {
                  "section": "Area.003",
                  "title": "Brenwick Shared Library",
                  "local": "{SHARED}"
                }
              ]
            }
          ],
          "note": null,
          "outcome": "done",
          "rule": null,
          "kind": "scenery-areas",
          "outcomes": [
            {
              "outcome": "done",
              "rule": null,
              "kind": "scenery-areas",
              "item": "{LIBRARY}",
              "reason": null
            }
          ]
        }
      ],
      "actions": [],
      "outcomes": []
    },
    {
      "step": 6,
      "title": "Registry keys",
      "section": "Registry",
      "run": true,
      "progress": 20,
      "entries": [
        {
          "key": "1",
          "value": "{KEY}",
          "actions": [
            {
              "action": "delete-key",
              "key": "{KEY}",
              "exists": true,
              "subkeys": [
                "{KEY}\\Settings\\Display",
                "{KEY}\\Settings",
                "{KEY}\\Registration"
              ]
            }
          ],
          "note": null,
          "outcome": "done",
          "rule": null,
          "kind": "registry-key",
          "outcomes": [
            {
              "outcome": "done",
              "rule": null,
              "kind": "registry-key",
              "item": "{KEY}",
              "reason": null
            }
          ]
        }
      ],
      "actions": [],
      "outcomes": []
    },
    {
      "step": 7,
      "title": "Folders",
      "section": "Path",
      "run": true,
      "progress": 40,
      "entries": [
        {
          "key": "1",
          "value": "{PRODUCT}",
          "actions": [
            {
              "action": "delete-folder",
              "path": "{PRODUCT}",
              "exists": true,
              "files": 2,
              "folders": 2,
              "bytes": 28
            }
          ],
          "note": null,
          "outcome": "done",
          "rule": null,
          "kind": "folder",
          "outcomes": [
            {
              "outcome": "done",
              "rule": null,
              "kind": "folder",
              "item": "{PRODUCT}",
              "reason": null
            }
          ]
        }
      ],
      "actions": [],
      "outcomes": []
    },
    {
      "step": 8,
      "title": "Shared folders",
      "section": "Shared-Folder",
      "run": true,
      "progress": 50,
      "entries": [
        {
          "key": "1",
          "value": "{SHARED}",
          "actions": [
            {
              "action": "delete-folder",
              "path": "{SHARED}",
              "exists": true,
              "files": 1,
              "folders": 1,
              "bytes": 14
            }
          ],
          "note": null,
          "outcome": "done",
          "rule": null,
          "kind": "folder",
          "outcomes": [
            {
              "outcome": "done",
              "rule": null,
              "kind": "folder",
              "item": "{SHARED}",
              "reason": null
            }
          ]
        }
      ],
      "actions": [],
      "outcomes": []
    },
    {
      "step": 9,
      "title": "Files",
      "section": "File",
      "run": true,
      "progress": 60,
      "entries": [
        {
          "key": "1",
          "value": "{MANUAL}",
          "actions": [
            {
              "action": "delete-file",
              "path": "{MANUAL}",
              "exists": true,
              "bytes": 28,
              "readOnly": false
            }
          ],
          "note": null,
          "outcome": "done",
          "rule": null,
          "kind": "file",
          "outcomes": [
            {
              "outcome": "done",
              "rule": null,
              "kind": "file",
              "item": "{MANUAL}",
              "reason": null
            }
          ]
        }
      ],
      "actions": [],
      "outcomes": []
    },
    {
      "step": 10,
      "title": "Shortcut folders",
      "section": "ShortCut",
      "run": true,
      "progress": 80,
      "entries": [
        {
          "key": "1",
          "value": "{SHORTCUTS}",
          "actions": [
            {
              "action": "delete-folder",
              "path": "{SHORTCUTS}",
              "exists": true,
              "files": 2,
              "folders": 0,
              "bytes": 16
            }
          ],
          "note": null,
          "outcome": "done",
          "rule": null,
          "kind": "shortcut-folder",
          "outcomes": [
            {
              "outcome": "done",
              "rule": null,
              "kind": "shortcut-folder",
              "item": "{SHORTCUTS}",
              "reason": null
            }
          ]
        }
      ],
      "actions": [],
      "outcomes": []
    },
    {
      "step": 11,
      "title": "Switched-off scenery files (.off)",
      "section": "Rename_File",
      "run": true,
      "progress": 90,
      "entries": [
        {
          "key": "1",
          "value": "{OFF}",
          "actions": [
            {
              "action": "rename",
              "path": "{OFF}.off",
              "target": "{OFF}.bgl",
              "exists": true,
              "targetExists": false
            }
          ],
          "note": null,
          "outcome": "done",
          "rule": null,
          "kind": "switched-off-file",
          "outcomes": [
            {
              "outcome": "done",
              "rule": null,
              "kind": "switched-off-file",
              "item": "{OFF}.off",
              "reason": null
            }
          ]
        }
      ],
      "actions": [],
      "outcomes": []
    },
    {
      "step": 12,
      "title": "Switched-off scenery files (.bgl.off_dex)",
      "section": "Rename_File_DEX",
      "run": true,
      "progress": 95,
      "entries": [
        {
          "key": "1",
          "value": "{DEX}",
          "actions": [
            {
              "action": "rename",
              "path": "{DEX}.bgl.off_dex",
              "target": "{DEX}.bgl",
              "exists": true,
              "targetExists": false
            }
          ],
          "note": null,
          "outcome": "done",
          "rule": null,
          "kind": "switched-off-file",
          "outcomes": [
            {
              "outcome": "done",
              "rule": null,
              "kind": "switched-off-file",
              "item": "{DEX}.bgl.off_dex",
              "reason": null
            }
          ]
        }
      ],
      "actions": [],
      "outcomes": []
    },
    {
      "step": 13,
      "title": "The uninstall log",
      "section": null,
      "run": true,
      "progress": null,
      "entries": [],
      "actions": [
        {
          "action": "delete-file",
          "path": "{LOG}",
          "exists": true,
          "bytes": {LOGSIZE},
          "readOnly": false
        }
      ],
      "outcomes": [
        {
          "outcome": "done",
          "rule": null,
          "kind": "uninstall-log",
          "item": "{LOG}",
          "reason": null
        }
      ]
    },
    {
      "step": 14,
      "title": "The run file",
      "section": null,
      "run": true,
      "progress": null,
      "entries": [],
      "actions": [
        {
          "action": "launch",
          "file": "{RUN}",
          "parameters": "{PF}"
        }
      ],
      "outcomes": [
        {
          "outcome": "done",
          "rule": null,
          "kind": "run-file",
          "item": "{RUN}",
          "reason": null
        }
      ]
    }
  ],
  "wouldStay": [],
  "warnings": [],
  "leftovers": [],
  "summary": {
    "changes": 14,
    "warnings": 0,
    "overridden": 0,
    "leftovers": 0,
    "wouldStay": 0,
    "effects": {
      "folders": 3,
      "folderFiles": 5,
      "folderBytes": 58,
      "files": 2,
      "fileBytes": {FILEBYTES},
      "keys": 4,
      "renames": 2,
      "areas": 2,
      "hooks": 2,
      "launches": 1
    }
  }
}
)expected";

// The preview of the example installation, as a whole: every step in the
// run's order with what it would change, and the same as JSON.
TEST_F(PreviewTest, TheExampleInstallationAsAWhole) {
  // Without a marker, so every step of the example is begun and the shared steps act too.
  const demo::Installation in = example();
  const preview::Report report = preview::previewLog(*system, in.logPath);

  // placesOf is called after the preview, so LOGSIZE and FILEBYTES are the sizes the preview saw,
  // provided it changed nothing.
  EXPECT_EQ(preview::renderText(report, false),
            filled(kExpectedText, placesOf(in, sep(), unchanged)));
  // The JSON expectation uses inJson values, so a Windows path such as C:\x appears as C:\\x, as
  // the report writes it.
  EXPECT_EQ(preview::renderJson(report), filled(kExpectedJson, placesOf(in, sep(), inJson)));
  // The example log raises no finding at all, so the command ends with the nothing-found status.
  EXPECT_EQ(command({in.logPath}).status, preview::kNothingFound);
}

// With a marker, the run begins none of the shared steps, and says so.
TEST_F(PreviewTest, AMarkerSkipsTheSharedSteps) {
  // With a marker laid out beside the installation, the run's marker check sees it.
  const demo::Installation in = example(true);
  const preview::Report report = preview::previewLog(*system, in.logPath);

  // The report records both that shared use was seen and which marker was found, the single one
  // layOut made.
  EXPECT_TRUE(report.sharedInUse);
  EXPECT_EQ(report.markersFound, std::vector<std::string>{in.sharedMarker});
  // Steps are matched by number, not by index, so the check holds whatever order the report keeps
  // them in.
  for (const preview::StepReport& step : report.steps) {
    // Steps 3, 5 and 8 are the shared ones: DLL_RUN_SHARED, Shared_Scenery.cfg and Shared-Folder
    // in the expected text above.
    const bool shared = step.number == 3 || step.number == 5 || step.number == 8;
    EXPECT_EQ(step.begun, !shared) << "step " << step.number;
  }
  // The text must say the skip twice, on the step's heading and on its entry, which the next
  // search checks in one piece.
  const std::string text = preview::renderText(report, false);
  EXPECT_NE(
      text.find("Step 8  Shared folders [Shared-Folder]: skipped, a shared-use marker exists\n"
                "  1=" +
                in.sharedFolder + "\n      skipped: a shared-use marker exists\n"),
      std::string::npos)
      << text;
  // And once more as a closing note naming all three skipped steps.
  EXPECT_NE(text.find("A marker exists: steps 3, 5 and 8 are skipped"), std::string::npos);
}

// Builds a UTF-16 little-endian file with its byte-order mark FF FE: each character is followed by
// a zero byte, so "ab" becomes FF FE 'a' 0 'b' 0; this is right only for ASCII text, which is all
// the tests pass it.
std::string utf16le(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// Each mistaken log raises its warning, on the line at fault. The scenery
// library holds our area and another vendor's whose title is an airport code.
TEST_F(PreviewTest, MistakenLogsRaiseTheirWarnings) {
  // A one-character string of the separator, for splicing into paths and log text.
  const std::string s(1, sep());
  // Three folders and two scenery files make up the places the rows below refer to: product,
  // another vendor's other, and terrain with a.bgl and b.bgl.
  testing_support::makeFolder(folder / "product");
  testing_support::makeFolder(folder / "other");
  testing_support::makeFolder(folder / "terrain");
  writeFile(folder / ("terrain" + s + "a.bgl"), "a");
  writeFile(folder / ("terrain" + s + "b.bgl"), "b");
  // sim2 holds a scenery library whose name is in capitals, for the row that finds a simulator
  // folder whatever the case of its library.
  testing_support::makeFolder(folder / "sim2");
  writeFile(folder / ("sim2" + s + "SCENERY.CFG"), "[General]\r\nTitle=World\r\n");
  // The scenery library has three areas: Area.001 "EDDF" in other, Area.002 "My Airfield" in
  // product, Area.003 "My Terrain" in terrain; its lines end in CR LF.
  writeFile(folder / "Scenery.cfg",
            "[General]\r\nTitle=World\r\n"
            "[Area.001]\r\nTitle=EDDF\r\nLocal=" +
                folder.path() + "other" + s +
                "EDDF\r\n"
                "[Area.002]\r\nTitle=My Airfield\r\nLocal=" +
                folder.path() +
                "product\r\n"
                "[Area.003]\r\nTitle=My Terrain\r\nLocal=" +
                folder.path() + "terrain\r\n");
  // The maker's key holds this product's key and another's.
  const std::string maker = testing_support::uniqueRegistryKey("Brenwick");
  // Two products below one maker's key, so a log that lists the maker's key itself is told it
  // would delete another product's key (shared-key).
  demo::createRegistryKey(maker + "\\My Airfield\\Settings");
  // This key is what the "key absent" row misspells, so the misspelt key is known not to exist.
  demo::createRegistryKey(maker + "\\Other Airport");
  // The simulator's key records where it is; the product's key records that
  // and where the product is.
  const std::string simulatorKey = testing_support::uniqueRegistryKey("Simulator");
  // The simulator's key records the test folder as its setup path, which is how the preview can
  // recognise the folder and the key as the simulator's.
  demo::setRegistryText(simulatorKey + "\\9.0", "SetupPath", folder.path());
  // The product's key records both the simulator's folder and the product's folder; the row with
  // this key expects no simulator-key finding.
  demo::setRegistryText(maker + "\\My Airfield", "SimPath", folder.path());
  demo::setRegistryText(maker + "\\My Airfield", "InstallPath", folder / "product");
  // The user's home, made small: the preview counts what a folder holds.
  const std::string home = folder / "home";
  // A near-empty home folder keeps the preview's count of what it holds small.
  testing_support::makeFolder(home);
  // Sets HOME, or USERPROFILE on a Windows-style system, for this test's scope, so the
  // well-known-folder rows point at the folder made above.
  testing_support::ScopedEnvironment homeVariable(onWindows() ? "USERPROFILE" : "HOME", home);
  // The root of the disk the uninstaller's folder is on.
  const std::string root = onWindows() ? folder.path().substr(0, 3) : "/";
  // Built by concatenation so the NUL byte lands inside the path: a string literal would end at
  // it.
  const std::string nul = std::string("[Path]\n1=<folder>pro") + '\0' + "duct\n";
  // One mistaken log and what it must raise; line is the 1-based log line of the finding, and an
  // empty one accepts any line.
  struct Row {
    std::string name;
    std::string log;
    std::string code;  // empty: no warning at all
    std::optional<int> line;
    bool mustNotAppear = false;  // the code is a false alarm that must not be raised
  };
  // Spelt out in the table where a row is a false alarm, for the mustNotAppear field.
  const bool kNot = true;
  std::vector<Row> rows = {
      {"clean", "[General]\nName=X\n[Path]\n1=<folder>product\n", "", {}},
      {"hyphen for underscore", "[General]\nName=X\n[Rename-File]\n1=<folder>x\n",
       "misspelt-section", 3},
      {"case", "[path]\n1=<folder>product\n", "misspelt-section", 1},
      {"unknown section", "[General]\nName=X\n[Extras]\n1=a\n", "unknown-section", 3},
      {"repeated key", "[Path]\n1=<folder>product\n1=<folder>other\n", "repeated-key", 3},
      {"repeated section", "[Path]\n1=<folder>product\n[Path]\n2=<folder>other\n",
       "repeated-section", 3},
      {"hook of three fields", "[DLL_RUN]\n1=<folder>hook@Cleanup@a\n", "hook-fields", 2},
      {"hook of six fields", "[DLL_RUN_SHARED]\n1=<folder>hook@Cleanup@a@b@c@d\n", "hook-fields",
       2},
      {"root", onWindows() ? "[Path]\n1=C:\\\n" : "[Path]\n1=/\n", "root", 2},
      {"root spelt with dots",
       onWindows() ? "[ShortCut]\n1=C:\\Windows\\..\n" : "[ShortCut]\n1=/tmp/..\n", "root", 2},
      {"key directly below HKEY_LOCAL_MACHINE", "[Registry]\n1=\\SOFTWARE\\\n", "root", 2},
      {"relative", "[File]\n1=manual.txt\n", "relative", 2},
      {"dots", "[Path]\n1=<folder>product" + s + ".." + s + "other\n", "dots", 2},
      {"characters no path holds",
       onWindows() ? "[File]\n1=<folder>a?b.txt\n" : "[File]\n1=<folder>a\tb.txt\n",
       "bad-characters", 2},
      {"no name", "[Path]\n1=<folder>product\n=<folder>other\n", "no-name", 3},
      {"NUL byte", nul, "nul-byte", 2},
      {"area before the library", "[Scenery.cfg]\n1=My Airfield\nPath=<folder>Scenery.cfg\n",
       "area-before-path", 2},
      {"area without a library", "[Scenery.cfg]\n1=My Airfield\n", "no-scenery-path", 2},
      {"path key in lower case", "[Scenery.cfg]\npath=<folder>Scenery.cfg\n", "path-key-case", 2},
      {"path naming another file than the library", "[Scenery.cfg]\nPath=<folder>fs9.cfg\n",
       "path-not-library", 2},
      {"area that erases nothing",
       "[Scenery.cfg]\nPath=<folder>Scenery.cfg\n1=Nothing of ours\n[Path]\n1=<folder>product\n",
       "area-erases-nothing", 3},
      {"area text holding another product's title",
       "[Scenery.cfg]\nPath=<folder>Scenery.cfg\n1=My Airfield near "
       "EDDF\n[Path]\n1=<folder>product\n",
       "area-outside", 3},
      {"run file missing", "[Run]\nRun-File=<folder>missing.exe\n", "run-file-missing", 2},
      {"the uninstaller's own folder", "[General]\nName=X\n[Path]\n1=<folder>\n",
       "uninstaller-folder", 4},
      // Entries that name nothing on a freshly installed machine.
      {"folder absent", "[Path]\n1=<folder>prodcut\n", "absent", 2},
      {"file absent", "[File]\n1=<folder>manual.txt\n", "absent", 2},
      {"shortcut folder absent", "[ShortCut]\n1=<folder>Start Menu\n", "absent", 2},
      {"switched-off file absent", "[Rename_File_DEX]\n1=<folder>AB\n", "absent", 2},
      {"key absent", "[Registry]\n1=" + maker + "\\Other Airprot\n", "absent", 2},
      {"hook library absent", "[DLL_RUN]\n1=<folder>hook.dll@Cleanup@a@b@c\n", "absent", 2},
      {"scenery library absent", "[Scenery.cfg]\nPath=<folder>Sim<S>Scenery.cfg\n", "absent", 2},
      {"present entries are not absent",
       "[Path]\n1=<folder>product\n[File]\n1=<folder>terrain<S>a.bgl\n[Registry]\n1=" + maker +
           "\\My Airfield\n",
       "absent",
       {},
       kNot},
      // Other people's data.
      {"the simulator's folder",
       "[Scenery.cfg]\nPath=<folder>Scenery.cfg\n1=My Airfield\n[Shared-Folder]\n1=<folder>\n",
       "simulator-folder", 5},
      {"the shared add-on scenery folder",
       "[Scenery.cfg]\nPath=<folder>Scenery.cfg\n1=My Airfield\n[Path]\n1=<folder>other\n",
       "shared-scenery-folder", 5},
      {"the product's own scenery folder",
       "[Scenery.cfg]\nPath=<folder>Scenery.cfg\n1=My Airfield\n[Path]\n1=<folder>product\n",
       "",
       {}},
      {"the maker's key", "[General]\nName=My Airfield\n[Registry]\n1=" + maker + "\n",
       "shared-key", 4},
      {"the product's key below the maker's",
       "[General]\nName=My Airfield\n[Registry]\n1=" + maker + "\\My Airfield\n",
       "",
       {}},
      {"the simulator's key",
       "[Scenery.cfg]\nPath=<folder>Scenery.cfg\n1=My Airfield\n[Registry]\n1=" + simulatorKey +
           "\n",
       "simulator-key", 5},
      // The simulator found without a scenery-library entry: a folder at
      // or above a listed path that holds a library, in any case.
      {"the simulator's folder above a gauge",
       "[Shared-Folder]\n1=<folder>\n[File]\n1=<folder>terrain<S>a.bgl\n", "simulator-folder", 2},
      {"a simulator whose library is in capitals",
       "[Path]\n1=<folder>sim2\n[File]\n1=<folder>sim2<S>Gauges<S>x.gau\n", "simulator-folder", 2},
      {"the simulator's key found from a listed file",
       "[File]\n1=<folder>terrain<S>a.bgl\n[Registry]\n1=" + simulatorKey + "\n", "simulator-key",
       4},
      {"a folder below the simulator's is no simulator folder",
       "[Path]\n1=<folder>sim2<S>Gauges\n",
       "simulator-folder",
       {},
       kNot},
      {"the product's key that records the simulator's folder",
       "[Scenery.cfg]\nPath=<folder>Scenery.cfg\n1=My Airfield\n[Path]\n1=<folder>product\n"
       "[Registry]\n1=" +
           maker + "\\My Airfield\n",
       "",
       {}},
      {"a # line that deletes", "[Path]\n1=<folder>product\n# 2=<folder>other\n",
       "hash-comment-deletes", 3},
      {"a # line in a hook section", "[DLL_RUN]\n#1=<folder>hook@Cleanup@a@b@c\n", "hash-comment",
       2},
      {"a ; line is a comment", "[Path]\n1=<folder>product\n; 2=<folder>other\n", "", {}},
      // False alarms.
      {"a UTF-8 byte-order mark",
       "\xEF\xBB\xBF[General]\nName=X\n[Path]\n1=<folder>product\n",
       "",
       {}},
      {"a root is no uninstaller folder",
       "[Path]\n1=" + root + "\n",
       "uninstaller-folder",
       {},
       kNot},
      {"a key of / separated names", "[Registry]\n1=SOFTWARE/Maker/Product\n", "key-slash", 2},
      {"a key of / separated names is no top key",
       "[Registry]\n1=SOFTWARE/Maker/Product\n",
       "root",
       {},
       kNot},
      {"an area whose files are listed one by one",
       "[Scenery.cfg]\nPath=<folder>Scenery.cfg\n1=My Terrain\n[File]\n1=<folder>terrain<S>a.bgl\n"
       "2=<folder>terrain<S>b.bgl\n",
       "",
       {}},
      {"an area only some of whose files are listed",
       "[Scenery.cfg]\nPath=<folder>Scenery.cfg\n1=My Terrain\n[File]\n1=<folder>terrain<S>a.bgl\n",
       "area-outside",
       {},
       kNot},
      // Hints.
      {"a key with HKEY_LOCAL_MACHINE in front",
       "[Registry]\n1=HKEY_LOCAL_MACHINE\\" + maker + "\\My Airfield\n", "hive-prefix", 2},
      {"a key with HKLM in front", "[Registry]\n1=HKLM\\" + maker + "\n", "hive-prefix", 2},
      {"~", "[Path]\n1=~<S>product\n", "unexpanded", 2},
      {"$VAR", "[File]\n1=<folder>$PRODUCT<S>a.txt\n", "unexpanded", 2},
      {"%VAR%", "[DLL_RUN]\n1=%ProgramFiles%<S>hook@Cleanup@a@b@c\n", "unexpanded", 2},
      {"a short name is no ~", "[Path]\n1=<folder>PRODUC~1\n", "unexpanded", {}, kNot},
      {"doubled separators", "[Path]\n1=<folder><S>product\n", "doubled-separator", 2},
      // Repetition and overlaps.
      {"a folder listed twice", "[Path]\n1=<folder>product\n[ShortCut]\n1=<folder>product<S>\n",
       "duplicate-entry", 4},
      {"a key listed twice",
       "[Registry]\n1=" + maker + "\\My Airfield\n2=" + maker + "\\my airfield\\\n",
       "duplicate-entry", 3},
      {"one folder in two places is no repetition",
       "[Path]\n1=<folder>product\n2=<folder>terrain\n",
       "duplicate-entry",
       {},
       kNot},
      {"a file inside a folder the log removes",
       "[Path]\n1=<folder>terrain\n[File]\n1=<folder>terrain<S>a.bgl\n", "inside-listed-folder", 4},
      {"a path that climbs into another product's folder",
       "[Path]\n1=<folder>product\n[File]\n1=<folder>product<S>..<S>terrain<S>a.bgl\n",
       "leaves-product-folders", 4},
      {"a path whose dots stay in the product's folder",
       "[Path]\n1=<folder>terrain\n[File]\n1=<folder>terrain<S>.<S>a.bgl\n",
       "leaves-product-folders",
       {},
       kNot},
      {"a folder entry naming a file", "[Path]\n1=<folder>terrain<S>a.bgl\n", "path-is-file", 2},
      {"a file entry naming a folder", "[File]\n1=<folder>terrain\n", "file-is-folder", 2},
      {"an area text given twice",
       "[Scenery.cfg]\nPath=<folder>Scenery.cfg\n1=My Airfield\n2=My Airfield\n[Path]\n"
       "1=<folder>product\n",
       "area-text-repeated", 4},
      {"an area text in another case",
       "[Scenery.cfg]\nPath=<folder>Scenery.cfg\n1=my airfield\n[Path]\n1=<folder>product\n",
       "area-text-case", 3},
      {"a log that removes nothing", "[General]\nName=X\n", "removes-nothing", {}},
  };
  // Rows that need values known only at run time, added after the table.
  rows.push_back({"the home folder", "[Path]\n1=" + home + "\n", "well-known-folder", 2});
  rows.push_back(
      {"a folder holding the home folder", "[ShortCut]\n1=<folder>\n", "well-known-folder", 2});
  // Only on non-Windows systems, where /etc is a system folder.
  if (!onWindows()) {
    rows.push_back({"a system folder", "[Path]\n1=/etc\n", "well-known-folder", 2});
  }
  // Only where /proc is mounted, as /proc/self being a folder shows.
  if (!onWindows() && testing_support::isFolder("/proc/self")) {
    rows.push_back({"mount point", "[Path]\n1=/proc\n", "root", 2});
  }
  // Hooks that would fail, and a run file that is no program. The hook
  // library that depends on another is copied without it.
  writeFile(folder / libraryName("not-a-library"), "plain text");
  // The dependent hook is copied alone, so the library it depends on is not beside it and it
  // cannot load.
  std::filesystem::copy_file(besideTestProgram(libraryName("dependent_hook")),
                             folder / libraryName("dependent_hook"));
  writeFile(folder / "readme.txt", "Thank you for flying with us.\n");
  // A real hook library beside the test program, for the routine-missing row and the hook that
  // loads and is found.
  const std::string cleanup = besideTestProgram(libraryName("cleanup_hook"));
  rows.insert(
      rows.end(),
      {
          {"hook library that is no library",
           "[DLL_RUN]\n1=<folder>" + libraryName("not-a-library") + "@Cleanup@a@b@c\n",
           "hook-library-fails", 2},
          {"hook library whose dependency is missing",
           "[DLL_RUN_SHARED]\n1=<folder>" + libraryName("dependent_hook") + "@Record@a@b@c\n",
           "hook-library-fails", 2},
          {"hook routine missing", "[DLL_RUN]\n1=" + cleanup + "@Missing@a@b@c\n",
           "hook-routine-missing", 2},
          {"hook that would be called", "[DLL_RUN]\n1=" + cleanup + "@Cleanup@a@b@c\n", "", {}},
          {"run file that is no program", "[Run]\nRun-File=<folder>readme.txt\n",
           "run-file-not-program", 2},
      });
  // SCOPED_TRACE puts the row's name on every failure inside the loop.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string log = row.log;
    // The search resumes at the replaced character, which is the one-character separator and so
    // can never begin another "<S>".
    for (std::size_t at = 0; (at = log.find("<S>", at)) != std::string::npos;)
      log.replace(at, 3, s);
    // Each row is previewed against a freshly written log.
    const preview::Report report = preview::previewLog(*system, writeLog(log));
    std::string found;
    // found lists every finding as "code@line " (or "code " without a line), used in failure
    // messages and in the empty-code check.
    for (const preview::Warning& warning : report.warnings) {
      found += std::string(warning.code) +
               (warning.line ? "@" + std::to_string(*warning.line) : "") + " ";
      // Every finding carries a tag that --explain and the overrides know.
      const preview::Tag* tag = preview::findTag(warning.code);
      // Every code the preview raises must be one findTag knows, with the same severity as that
      // tag, so --explain and the overrides cover every finding.
      EXPECT_TRUE(tag) << "no tag " << warning.code;
      if (tag) {
        EXPECT_EQ(warning.severity, tag->severity) << warning.code;
      }
    }
    // An empty code means the log must raise nothing at all, not even info, and so pass even at
    // the info threshold.
    if (row.code.empty()) {
      EXPECT_EQ(found, "");
      EXPECT_EQ(report.exitStatus(preview::Severity::Info), preview::kNothingFound);
      continue;
    }
    // A finding counts only with the row's code and, where the row gives a line, that line.
    const bool raised =
        std::any_of(report.warnings.begin(), report.warnings.end(), [&](const preview::Warning& w) {
          return w.code == row.code && (!row.line || w.line == row.line);
        });
    // A false-alarm row checks only that its code is not raised; other findings of that log are
    // allowed.
    if (row.mustNotAppear) {
      EXPECT_FALSE(raised) << "raised: " << found;
      continue;
    }
    // Any raised finding fails at the info threshold, so the status is kFound whatever the
    // severity of the row's code.
    EXPECT_TRUE(raised) << "expected " << row.code
                        << (row.line ? "@" + std::to_string(*row.line) : "")
                        << ", raised: " << found;
    // Every finding fails with --fail-on=info; by default info ones do not.
    EXPECT_EQ(report.exitStatus(preview::Severity::Info), preview::kFound);
  }
  // A document as the run file: the step says what the run does with it,
  // as its finding does.
  const std::string document = preview::renderText(
      preview::previewLog(*system, writeLog("[Run]\nRun-File=<folder>readme.txt\n")), false);
  // A document as the run file is opened, not launched; on a Windows-style system the parameter
  // text goes with it, elsewhere xdg-open opens it without.
  EXPECT_NE(document.find("  open " + folder / "readme.txt" +
                          (onWindows() ? " with the program associated with its type; the "
                                         "parameter text \"" +
                                             folder.path() + "\" is passed"
                                       : " with xdg-open, in the desktop's application for its "
                                         "type, without the parameter text")),
            std::string::npos)
      << document;
  // The word of a program launch must not appear for a document.
  EXPECT_EQ(document.find("launch "), std::string::npos) << document;
  // A finding of a hook's library names the whole entry, every field.
  const preview::Report hook =
      preview::previewLog(*system, writeLog("[DLL_RUN]\n1=hook.so@Cleanup@a@b@c\n"));
  // A relative hook library is told of as relative first, and the finding's value is the whole
  // "key=value" line with every @ field.
  ASSERT_FALSE(hook.warnings.empty());
  EXPECT_EQ(hook.warnings[0].code, "relative");
  EXPECT_EQ(hook.warnings[0].value(), "1=hook.so@Cleanup@a@b@c");
  // A "#" line in a second section of one name deletes nothing: that
  // section is never read.
  const preview::Report unread = preview::previewLog(
      *system, writeLog("[Path]\n1=<folder>product\n[Path]\n#2=<folder>other\n"));
  // Only the first of two sections of one name is read, so a # line in the second one raises no
  // hash-comment-deletes.
  EXPECT_TRUE(std::none_of(unread.warnings.begin(), unread.warnings.end(),
                           [](const auto& w) { return w.code == "hash-comment-deletes"; }));
  // A place listed twice is counted once.
  const std::string once = "[Path]\n1=<folder>product\n";
  // Listing the same folder as 1 and 2 gives the same number of actions as listing it once.
  EXPECT_EQ(preview::previewLog(*system, writeLog(once + "2=<folder>product\n")).actionCount(),
            preview::previewLog(*system, writeLog(once)).actionCount());
  // The area text in another case names the title it misses.
  const preview::Report lower = preview::previewLog(
      *system, writeLog("[Scenery.cfg]\nPath=<folder>Scenery.cfg\n1=my airfield\n"));
  // The case-mismatch finding names the area whose title the text matched without regard to case:
  // Area.002, "My Airfield".
  EXPECT_TRUE(std::any_of(lower.warnings.begin(), lower.warnings.end(), [](const auto& w) {
    return w.code == "area-text-case" &&
           w.message().find("[Area.002] \"My Airfield\"") != std::string::npos;
  }));
  // An absent key is no change: the entry says so, as an absent folder's does.
  const preview::Report noKey =
      preview::previewLog(*system, writeLog("[Registry]\n1=" + maker + "\\Other Airprot\n"));
  // steps is indexed from 0 in run order, so steps[5] is step 6, the Registry step.
  ASSERT_EQ(noKey.steps[5].entries.size(), 1u);
  EXPECT_TRUE(noKey.steps[5].entries[0].actions.empty());
  // An absent key gets a note instead of an action.
  EXPECT_EQ(noKey.steps[5].entries[0].note(), "absent: nothing to delete");
  // With the key absent, the only action left is deleting the log itself, step 13.
  EXPECT_EQ(noKey.actionCount(), 1u) << "the log itself only";
  // A log with a byte-order mark is read as the run reads it.
  const preview::Report marked = preview::previewLog(
      *system, writeLog("\xEF\xBB\xBF[General]\nName=Marked\n[Path]\n1=<folder>product\n"));
  // The byte-order mark is skipped before the first section, so [General] is read and the product
  // name comes through.
  EXPECT_EQ(marked.product, "Marked");
  // steps[6] is step 7, the Path step; the folder entry is read after the mark as well.
  ASSERT_EQ(marked.steps[6].entries.size(), 1u);
  EXPECT_EQ(marked.steps[6].entries[0].actions.size(), 1u);
  // The other vendor's area is named, and only it: ours lies in a folder the
  // log removes.
  const preview::Report outside = preview::previewLog(
      *system, writeLog("[Scenery.cfg]\nPath=<folder>Scenery.cfg\n1=My Airfield near EDDF\n"
                        "[Path]\n1=<folder>product\n"));
  // Area.002 lies in product, which the log removes, so only Area.001 is outside and raises a
  // finding.
  ASSERT_EQ(outside.warnings.size(), 1u);
  EXPECT_NE(outside.warnings[0].message().find("[Area.001] \"EDDF\""), std::string::npos);
  // A UTF-16 log is read, and warned of.
  writeFile(folder / "Uninstall.log", utf16le("[Path]\r\n1=" + folder.path() + "product\r\n"));
  const preview::Report wide = preview::previewLog(*system, folder / "Uninstall.log");
  ASSERT_FALSE(wide.warnings.empty());
  EXPECT_EQ(wide.warnings[0].code, "utf16");
  // The utf16 finding is about the whole file, so it carries no line.
  EXPECT_FALSE(wide.warnings[0].line) << "UTF-16 lines are not counted";
  // The folder entry is still previewed after the UTF-16 text is read.
  ASSERT_EQ(wide.steps[6].entries.size(), 1u);
  EXPECT_EQ(wide.steps[6].entries[0].actions.size(), 1u)
      << "the folder of a UTF-16 log is previewed";
}

// Logs written with care, laid out as real installations are: no finding
// that fails a build (error or warning) may be raised on any of them.
TEST_F(PreviewTest, CarefulLogsRaiseNoAlarm) {
  // These rows must raise nothing graver than info: each is laid out as real installations are.
  const std::string s(1, sep());
  // Two scenery folders below "Addon Scenery": Suite, shared by two areas, and Relative Field,
  // which the library names relative to its own folder.
  const std::string suite = folder / ("Addon Scenery" + s + "Suite");
  const std::string field = folder / ("Addon Scenery" + s + "Relative Field");
  testing_support::makeFolder(folder / "Addon Scenery");
  testing_support::makeFolder(suite);
  testing_support::makeFolder(field);
  testing_support::makeFolder(folder / "product");
  writeFile(suite + s + "alpha.bgl", "a");
  writeFile(suite + s + "beta.bgl", "b");
  // One scenery file in each folder, so entries naming them find them present.
  writeFile(field + s + "field.bgl", "f");
  // Local lines as the simulator writes them: absolute, or relative to its
  // folder with "\" between the names.
  writeFile(folder / "Scenery.cfg",
            "[General]\r\nTitle=World\r\n"
            "[Area.001]\r\nTitle=Suite Alpha\r\nLocal=" +
                suite +
                "\r\n"
                "[Area.002]\r\nTitle=Suite Beta\r\nLocal=" +
                suite +
                "\r\n"
                "[Area.003]\r\nTitle=Relative Field\r\nLocal=Addon Scenery\\Relative Field\r\n");
  // One careful log; utf16 rewrites it as UTF-16 after writeLog has filled it.
  struct Row {
    std::string name;
    std::string log;
    // Without a separator at the end, unlike folder.path(), which is why the rewrite below adds
    // one only here.
    std::string logFolder;  // where the log (and so the uninstaller) lies; empty: <folder>
    bool utf16 = false;
  };
  // The relative Local line of Area.003 uses "\" between names on every system, and the third row
  // relies on it still matching the field folder.
  const std::vector<Row> rows = {
      {"a suite sharing one scenery folder",
       "[General]\nName=Suite Alpha\n[Scenery.cfg]\nPath=<folder>Scenery.cfg\n1=Suite Alpha\n"
       "[File]\n1=" +
           suite + s + "alpha.bgl\n",
       ""},
      {"an area text longer than the title, the area holding the product's file",
       "[Scenery.cfg]\nPath=<folder>Scenery.cfg\n1=Suite Alpha (2024 edition)\n[File]\n1=" + suite +
           s + "alpha.bgl\n",
       ""},
      {"relative Local lines with \\",
       "[Scenery.cfg]\nPath=<folder>Scenery.cfg\n1=Relative Field scenery\n[Path]\n1=" + field +
           "\n",
       ""},
      {"the uninstaller in the product's own folder",
       "[General]\nName=X\n[Path]\n1=<folder>product\n", folder / "product"},
      {"a UTF-16 log from a Windows editor", "[Path]\r\n1=<folder>product\r\n", "", true},
  };
  // Each row is traced by name.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // writeLog fills the log first; when the row asks for another place or UTF-16, the filled text
    // is read back and written again.
    std::string logPath = writeLog(row.log);
    if (!row.logFolder.empty() || row.utf16) {
      std::string text = readFile(logPath);
      if (row.utf16) text = utf16le(text);
      // folder.path() already ends with a separator, so the log goes to <folder>Uninstall.log, or
      // <logFolder><sep>Uninstall.log.
      logPath = (row.logFolder.empty() ? folder.path() : row.logFolder + s) + "Uninstall.log";
      writeFile(logPath, text);
    }
    const preview::Report report = preview::previewLog(*system, logPath);
    std::string alarms;
    // Only findings graver than info are collected, as info findings may appear in careful logs.
    for (const preview::Warning& warning : report.warnings) {
      if (warning.severity != preview::Severity::Info)
        alarms += std::string(warning.message()) + "\n";
    }
    EXPECT_EQ(alarms, "");
    // The default threshold fails on warnings and errors, not info, as the severities test shows,
    // so these logs pass it.
    EXPECT_EQ(report.exitStatus(), preview::kNothingFound);
    // More than one action, since deleting the log itself is always one of them.
    EXPECT_GT(report.actionCount(), 1u) << "the log does something";
  }
}

// What a tree of files and the registry below a key hold: every path with
// its kind, contents and time of last change; every key.
std::vector<std::string> snapshot(const std::string& root) {
  namespace fs = std::filesystem;
  // Each item is the path, the last write time in clock ticks and the kind, with the contents for
  // a file; a rewrite with the same bytes still shows through the time.
  std::vector<std::string> items;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& path = it->path();
    std::string item =
        path.string() + " " + std::to_string(it->last_write_time().time_since_epoch().count());
    // A link is recorded as a link and never read through, and the iterator does not descend into
    // linked folders by default.
    if (it->is_symlink()) {
      item += " link";
    } else if (it->is_regular_file()) {
      item += " file " + readFile(path.string());
    } else {
      item += " folder";
    }
    items.push_back(std::move(item));
  }
  // Sorted, so two snapshots compare equal whatever order the folder is listed in.
  std::sort(items.begin(), items.end());
  return items;
}

// Records the key's path, then its subkeys depth first; a key whose info cannot be queried is
// recorded with nothing below it.
void keysBelow(platform::System& system, const platform::RegistryKey& key, const std::string& path,
               std::vector<std::string>& keys) {
  keys.push_back(path);
  const std::optional<platform::RegistryKeyInfo> info = system.queryKeyInfo(key);
  if (!info) return;
  for (std::uint32_t i = 0; i < info->subkeyCount; ++i) {
    // The name buffer is one longer than the longest subkey name, leaving room for its terminator;
    // a name that cannot be read, or a subkey that cannot be opened, is skipped.
    const std::optional<std::string> name = system.enumKey(key, i, info->maxSubkeyNameLength + 1);
    if (!name) continue;
    if (const auto subkey = system.openKey(&key, *name))
      keysBelow(system, *subkey, path + "\\" + *name, keys);
  }
}

// Empty when the key cannot be opened, so a comparison then catches a key that appeared
// afterwards.
std::vector<std::string> registrySnapshot(platform::System& system, const std::string& key) {
  std::vector<std::string> keys;
  if (const auto opened = system.openKey(nullptr, key)) keysBelow(system, *opened, key, keys);
  return keys;
}

TEST_F(PreviewTest, TheMachineStaysAsItWas) {
  const demo::Installation in = example();
  // The key's parent is everything before the last backslash: "A\B\My Airfield" gives "A\B", so
  // the snapshot also covers the parent's own list of keys.
  const std::string parent = in.registryKey.substr(0, in.registryKey.rfind('\\'));
  const std::vector<std::string> treeBefore = snapshot(folder.path());
  const std::vector<std::string> keysBefore = registrySnapshot(*system, parent);
  // Five keys tie in with the expected text's "3 keys below it" for the installation's key.
  ASSERT_EQ(keysBefore.size(), 5u) << "the installation's key, its three subkeys and their parent";

  // Text, JSON and the after-audit are each run once on the untouched installation.
  EXPECT_EQ(command({in.logPath}).status, preview::kNothingFound);
  EXPECT_EQ(command({"--json", in.logPath}).status, preview::kNothingFound);
  // The audit after a removal finds everything still there, since nothing was removed, so it
  // reports kFound.
  EXPECT_EQ(command({"--after", in.logPath}).status, preview::kFound);

  // hookRecord and runRecord are the files the hook library and run recorder write when they run;
  // their absence shows neither ran.
  EXPECT_FALSE(exists(hookRecord)) << "a hook routine was called";
  EXPECT_FALSE(exists(runRecord)) << "the run file was started";
  // The file tree and the registry below the parent must be identical, times included.
  EXPECT_EQ(snapshot(folder.path()), treeBefore);
  EXPECT_EQ(registrySnapshot(*system, parent), keysBefore);
}

// The preview changes nothing, so the scenery library it reads to choose,
// back up, erase and describe areas is read once in each step that reads it
// (the product's areas, the shared areas) and once for the checks of the
// log; the log itself is read once before the run.
TEST_F(PreviewTest, TheSceneryLibraryIsReadOnceAStep) {
  // FaultSystem passes each call on to the real system and keeps a list of the kinds of call made.
  const demo::Installation in = example();
  testing_support::FaultSystem counting(*system);
  const preview::Report report = preview::previewLog(counting, in.logPath);
  ASSERT_FALSE(report.steps.empty());
  const auto reads = std::count(counting.calls().begin(), counting.calls().end(),
                                testing_support::CallKind::OpenProfile);
  // Three profile reads: the library once for step 4, once for step 5 and once for the log's
  // checks; reading the log itself is not counted as OpenProfile here.
  EXPECT_EQ(reads, 3);
}

// What the run itself records it could not do comes into the report, with
// the preview's reasons.
TEST_F(PreviewTest, WhatWouldStayComesFromTheRun) {
  // A read-only file, which the run leaves in place.
  writeFile(folder / "manual.txt", "read-only");
  system->setFileAttributes(folder / "manual.txt", platform::kAttributeReadOnly);
  // The rename target AB.bgl already exists, so AB.off cannot be renamed back.
  writeFile(folder / "AB.off", "switched off");
  writeFile(folder / "AB.bgl", "already back");
  const preview::Report report = preview::previewLog(
      *system,
      writeLog("[DLL_RUN]\n1=cleanup.so@Cleanup\n[File]\n1=<folder>manual.txt\n2=relative.txt\n"
               "[Rename_File]\n1=<folder>AB\n[Run]\nRun-File=setup.sh\n"));
  // Attributes are put back once the preview has looked at them, so nothing later in the test
  // meets a read-only file.
  system->setFileAttributes(folder / "manual.txt", platform::kAttributeNormal);
  std::vector<std::string> stays;
  for (const core::NotRemoved& item : report.wouldStay)
    stays.push_back(item.item + " | " + item.reason);
  // In log order: the relative hook, the read-only file, the relative file, the blocked rename and
  // the relative run file, each with the run's own reason.
  EXPECT_EQ(stays,
            (std::vector<std::string>{
                "cleanup.so | not a full path: it would be taken from whatever folder is current",
                folder / "manual.txt" +
                    " | the file is read-only, and the uninstaller leaves attributes as they are",
                "relative.txt | not a full path: it would act on whatever folder is current",
                folder / "AB.off" + " | it could not get its working name back: " +
                    folder / "AB.bgl" + " already exists",
                "setup.sh | not a full path: it would be taken from whatever folder is current"}));
  // The text report shows the same list under its own heading, starting with the hook.
  EXPECT_NE(preview::renderText(report, false)
                .find("What would stay, as the run records it\n"
                      "  cleanup.so: not a full path"),
            std::string::npos);
  // What would stay is a finding, with its line; a relative value is told
  // of as "relative", once.
  std::vector<std::string> found;
  for (const preview::Warning& warning : report.warnings) {
    if (warning.code == "would-stay")
      found.push_back(std::to_string(warning.line.value_or(0)) + " " +
                      std::string(warning.message()));
  }
  EXPECT_EQ(found,
            (std::vector<std::string>{
                "4 " + folder / "manual.txt" +
                    " would stay: the file is read-only, and the uninstaller leaves "
                    "attributes as they are",
                "7 " + folder / "AB.off" + " would stay: it could not get its working name back: " +
                    folder / "AB.bgl" + " already exists"}));
  // would-stay findings are warnings: they pass when only errors fail and fail at the default
  // threshold.
  EXPECT_EQ(report.exitStatus(preview::Severity::Error), preview::kNothingFound);
  EXPECT_EQ(report.exitStatus(), preview::kFound);
}

// The maker's key, and the product's entry in the system's list of
// installed programs: kept when the log does not list it, and without a
// quiet command.
TEST_F(PreviewTest, TheMakersKeyAndTheListOfInstalledPrograms) {
  // A random name of this test's own: "SOFTWARE\\Uninstaller Tests\\<id>\\x".
  const std::string id = platform::registryKeyNames(testing_support::uniqueRegistryKey("x"))[2];
  // The maker's key sits directly below SOFTWARE, and the entry in the installed-programs list
  // carries the same name in braces, so parallel runs do not share keys.
  const std::string makerKey = "SOFTWARE\\Maker " + id;
  const std::string entry = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{" + id + "}";
  demo::createRegistryKey(makerKey + "\\My Airfield");
  demo::createRegistryKey(makerKey + "\\Other Airport");
  // The entry names the product with the same id, and its uninstall command points into the test
  // folder.
  demo::setRegistryText(entry, "DisplayName", "My Airfield " + id);
  demo::setRegistryText(entry, "UninstallString", folder / "Uninstall.exe");
  // Deletes the keys when the test ends, in the order listed: children before their parent.
  struct Cleanup {
    platform::System& system;
    std::vector<std::string> keys;
    ~Cleanup() {
      for (const std::string& key : keys) system.deleteKey(nullptr, key);
    }
  } cleanup{*system, {makerKey + "\\My Airfield", makerKey + "\\Other Airport", makerKey, entry}};
  testing_support::makeFolder(folder / "product");
  // Previews a log and returns its findings as "code@line " (or "code "), for whole-string
  // comparison.
  const auto codes = [&](const std::string& log) {
    std::string found;
    for (const preview::Warning& w : preview::previewLog(*system, writeLog(log)).warnings)
      found += std::string(w.code) + (w.line ? "@" + std::to_string(*w.line) : "") + " ";
    return found;
  };
  // A log whose Name matches the entry's DisplayName and that removes one folder.
  const std::string product = "[General]\nName=My Airfield " + id + "\n[Path]\n1=<folder>product\n";
  // The maker's key above the keys the log lists; the maker's key alone,
  // holding keys the log does not name. One that holds the product's key
  // beside others is the graver shared-key only.
  const std::string kept = " uninstall-entry-kept no-quiet-uninstall ";
  EXPECT_EQ(codes("[Registry]\n1=" + makerKey + "\\My Airfield\n2=" + makerKey +
                  "\\Other Airport\n3=" + makerKey + "\n"),
            "maker-key@4" + kept);
  // Even under another Name the installed-programs entry is still taken as this product's, as it
  // is until both its DisplayName and its uninstall command name something else.
  EXPECT_EQ(codes("[General]\nName=Z\n[Registry]\n1=" + makerKey + "\n"), "maker-key@4" + kept);
  // Listing the maker's key beside the product's raises shared-key at its line, not maker-key.
  EXPECT_EQ(codes("[Registry]\n1=" + makerKey + "\\My Airfield\n2=" + makerKey + "\n"),
            "shared-key@3" + kept);
  // substr(1) drops the joining space, leaving only the two entry findings.
  EXPECT_EQ(codes("[Registry]\n1=" + makerKey + "\\My Airfield\n"), kept.substr(1));
  // A key two levels down with values of its own, which the log cannot
  // name; one with neither values nor other keys is the product's own.
  const std::string valuesKey = "SOFTWARE\\Values " + id;
  const std::string bareKey = "SOFTWARE\\Bare " + id;
  // Directly below SOFTWARE and holding a value of its own, so listing it is a maker-key finding.
  demo::setRegistryText(valuesKey, "InstallPath", folder / "product");
  // Directly below SOFTWARE with neither values nor subkeys, so it counts as the product's own.
  demo::createRegistryKey(bareKey);
  // Added to the cleanup only now, since the keys exist only from here.
  cleanup.keys.push_back(valuesKey);
  cleanup.keys.push_back(bareKey);
  EXPECT_EQ(codes("[General]\nName=Z\n[Registry]\n1=" + valuesKey + "\n"), "maker-key@4" + kept);
  EXPECT_EQ(codes("[General]\nName=Z\n[Registry]\n1=" + bareKey + "\n"), kept.substr(1));
  // The entry kept, then listed; a quiet command naming the uninstaller.
  EXPECT_EQ(codes(product), "uninstall-entry-kept no-quiet-uninstall ");
  // Listing the entry removes the first finding; the second stays until a quiet command exists.
  EXPECT_EQ(codes(product + "[Registry]\n1=" + entry + "\n"), "no-quiet-uninstall ");
  // A quiet command that names the uninstaller with a switch clears the last finding.
  demo::setRegistryText(entry, "QuietUninstallString", "\"" + folder / "Uninstall.exe\" /S");
  EXPECT_EQ(codes(product + "[Registry]\n1=" + entry + "\n"), "");
  // Another product's entry is none of ours.
  demo::setRegistryText(entry, "DisplayName", "Other");
  demo::setRegistryText(entry, "UninstallString", "C:\\Other\\Uninstall.exe");
  demo::setRegistryText(entry, "QuietUninstallString", "C:\\Other\\Uninstall.exe /S");
  EXPECT_EQ(codes(product), "");
}

// Hook libraries are read as files, never loaded or called: a library
// whose load-time code crashes, aborts or never returns is told of as one
// that loads (what that code would do is not known without running it),
// and the preview goes on. A library whose dependency is missing does not
// load, as in the uninstaller.
TEST_F(PreviewTest, HookLibrariesAreExaminedNotRun) {
  // Text with the library suffix of Windows, used on every system as a file that is no library.
  writeFile(folder / "not-a-library.dll", "plain text");
  const std::string dependent = libraryName("dependent_hook");
  std::filesystem::copy_file(besideTestProgram(dependent), folder / dependent);
  struct Row {
    std::string library;
    std::string routine;
    bool loads;
    bool found;
  };
  // Each row gives whether the library should be reported as loading and the routine as found; the
  // faulty libraries load as far as the preview can tell, since it only reads files.
  std::vector<Row> rows = {
      {besideTestProgram(libraryName("cleanup_hook")), "Cleanup", true, true},
      {besideTestProgram(libraryName("cleanup_hook")), "Missing", true, false},
      {besideTestProgram(libraryName("faulty_hook_load-crash")), "Record", true, true},
      {besideTestProgram(libraryName("faulty_hook_load-abort")), "Record", true, true},
      {besideTestProgram(libraryName("faulty_hook_load-hang")), "Record", true, true},
      {folder / "not-a-library.dll", "Cleanup", false, false},
      {folder / "missing.dll", "Cleanup", false, false},
      {folder / dependent, "Record", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.library + "@" + row.routine);
    const preview::Report report = preview::previewLog(
        *system, writeLog("[DLL_RUN]\n1=" + row.library + "@" + row.routine + "@a@@c\n"));
    // steps[1] is step 2, DLL_RUN.
    const std::vector<preview::EntryReport>& entries = report.steps[1].entries;
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(entries[0].actions.size(), 1u);
    const preview::Event& hook = entries[0].actions[0];
    EXPECT_EQ(hook.hookCall().probe.libraryLoads, row.loads) << hook.hookCall().probe.problem;
    EXPECT_EQ(hook.hookCall().probe.routineFound, row.found);
    // A problem text exists exactly when the library does not load.
    EXPECT_EQ(hook.hookCall().probe.problem.empty(), row.loads);
    // The system's texts name the library where they say "%1".
    EXPECT_EQ(hook.hookCall().probe.problem.find("%1"), std::string::npos)
        << hook.hookCall().probe.problem;
    EXPECT_EQ(hook.hookCall().arguments[0], std::optional<std::string>("a"));
    // The empty field stays null, not an empty string.
    EXPECT_EQ(hook.hookCall().arguments[1], std::nullopt);
    EXPECT_EQ(hook.hookCall().arguments[2], std::optional<std::string>("c"));
  }
  // With its dependency where the loader looks, the library loads: on
  // Linux beside it ($ORIGIN); on Windows, which does not search a library's
  // own folder for what it imports, in the uninstaller's folder.
  {
    // A second copy of the dependent library, this time with its dependency where the loader would
    // look.
    const std::string with = folder / "with";
    testing_support::makeFolder(with);
    std::filesystem::copy_file(besideTestProgram(dependent), with + sep() + dependent);
    const std::string dependency = libraryName("hook_dependency");
    // On a Windows-style system the dependency comes from a "dependency" folder beside the test
    // program and goes into the uninstaller's folder; elsewhere it goes beside the library in
    // with.
    std::filesystem::copy_file(
        besideTestProgram(onWindows() ? "dependency" + std::string(1, sep()) + dependency
                                      : dependency),
        (onWindows() ? folder.path() : with + sep()) + dependency);
    const preview::Report report = preview::previewLog(
        *system, writeLog("[DLL_RUN]\n1=" + with + sep() + dependent + "@Record@@@\n"));
    ASSERT_EQ(report.steps[1].entries[0].actions.size(), 1u);
    const preview::HookProbe& probe = report.steps[1].entries[0].actions[0].hookCall().probe;
    EXPECT_TRUE(probe.libraryLoads) << probe.problem;
    EXPECT_TRUE(probe.routineFound);
  }
  // A relative library is refused, never loaded: no probe, and the report
  // says so.
  const preview::Report relative =
      preview::previewLog(*system, writeLog("[DLL_RUN]\n1=cleanup_hook.so@Cleanup@@@\n"));
  // A relative library gets no action at all, so no probe, only the note.
  EXPECT_TRUE(relative.steps[1].entries[0].actions.empty());
  EXPECT_EQ(relative.steps[1].entries[0].note(),
            "refused: not an absolute path, the library is never loaded");
}

// The preview runs nothing of the vendor's: a hook library whose load-time
// code writes a file is previewed in every mode, one log and several, and
// no file appears. The uninstaller's own call of the hook shows that
// loading the library does write it.
TEST_F(PreviewTest, NoModeRunsTheHookLibrarysCode) {
  const std::string library = folder / libraryName("writing_hook");
  // A copy of writing_hook whose load-time code writes <library>.ran; that file shows whether
  // anything loaded it.
  std::filesystem::copy_file(besideTestProgram(libraryName("writing_hook")), library);
  const std::string mark = library + ".ran";
  // The same library listed in both hook sections, so the plain and the shared step both examine
  // it.
  const std::string log =
      writeLog("[General]\nName=Writer\n[DLL_RUN]\n1=" + library +
               "@Record@a@b@c\n[DLL_RUN_SHARED]\n1=" + library + "@Record@@@\n");
  testing_support::makeFolder(folder / "second");
  // A second log with the same text in another folder, for the modes that take several logs.
  const std::string second = folder / "second" + sep() + "Uninstall.log";
  writeFile(second, readFile(log));
  // Every output mode, each with one log and with two.
  const std::vector<std::vector<std::string>> modes = {
      {log},
      {"--json", log},
      {"--summary", log},
      {"--summary", "--json", log},
      {"--after", log},
      {log, second},
      {"--json", log, second},
      {"--summary", log, second},
      {"--after", log, second},
  };
  for (const std::vector<std::string>& arguments : modes) {
    std::string shown;
    for (const std::string& argument : arguments) shown += argument + " ";
    SCOPED_TRACE(shown);
    const Outcome outcome = command(arguments);
    // Any status but trouble is accepted: the check is only that nothing ran.
    EXPECT_NE(outcome.status, preview::kTrouble) << outcome.err;
    EXPECT_FALSE(exists(mark));
    // Removing an absent file is no error, so the file is cleared for the next mode whether or not
    // it appeared.
    std::filesystem::remove(mark);  // each mode judged on its own
  }
  // The preview did reach the library, so the missing mark is not because the file went unseen.
  EXPECT_NE(command({log}).out.find("library loads, routine found"), std::string::npos)
      << "the preview looked at the library";
  // callHook actually loads the library and calls Record with three nulls, which writes the mark:
  // the check above could fail.
  EXPECT_EQ(system->callHook(library, "Record", nullptr, nullptr, nullptr),
            platform::HookOutcome::Called);
  EXPECT_TRUE(exists(mark)) << "loading the library writes " << mark;
}

// After the real removal nothing is left; what a removal could not take
// (a read-only file) is listed.
TEST_F(PreviewTest, TheAuditAfterARemoval) {
  // The log's text is kept because the run deletes the log.
  const demo::Installation in = example();
  const std::string log = readFile(in.logPath);
  // Before any removal the audit finds nine items still in place.
  EXPECT_EQ(preview::auditAfter(*system, in.logPath).leftovers.size(), 9u);
  // The manual is made read-only, so the run leaves it and the audit must find it.
  system->setFileAttributes(in.manualFile, platform::kAttributeReadOnly);

  testing_support::RecordingReporter reporter;
  // The uninstaller's own state for the installation's program path, with the product name the log
  // is run under.
  core::UninstallState state = core::uninstallStateFor(in.programPath, system->pathStyle());
  state.ProductName = "My Airfield";
  core::RemovalRun(*system, state, reporter, nullptr);
  // The run file writes its record into the test's folder: the folder can
  // only go once it has.
  ASSERT_TRUE(testing_support::waitForFile(runRecord)) << "the run file was not started";
  // The audit reads a copy of the saved log, since the run deleted the original.
  writeFile(folder / "copy of the log.log", log);  // the run deleted the log

  const preview::Report report = preview::auditAfter(*system, folder / "copy of the log.log");
  // Only the read-only manual stays, as a file at its path, and that leftover fails the audit.
  ASSERT_EQ(report.leftovers.size(), 1u);
  EXPECT_EQ(report.leftovers[0].kind, core::ItemKind::File);
  EXPECT_EQ(report.leftovers[0].path, in.manualFile);
  EXPECT_EQ(report.exitStatus(), preview::kFound);
  // Once the manual is made normal and deleted, nothing is left and the command passes.
  system->setFileAttributes(in.manualFile, platform::kAttributeNormal);
  system->deleteFile(in.manualFile);
  EXPECT_EQ(command({"--after", folder / "copy of the log.log"}).status, preview::kNothingFound);
}

// While a marker exists the shared parts stay on purpose: they are listed,
// and the audit passes; once the marker is gone they fail it.
TEST_F(PreviewTest, TheAuditPassesWithTheSharedPartsAMarkerKeeps) {
  // With a marker, the run skips the shared steps and the shared parts stay.
  const demo::Installation in = example(true);
  const std::string log = readFile(in.logPath);
  testing_support::RecordingReporter reporter;
  core::UninstallState state = core::uninstallStateFor(in.programPath, system->pathStyle());
  state.ProductName = "My Airfield";
  core::RemovalRun(*system, state, reporter, nullptr);
  ASSERT_TRUE(testing_support::waitForFile(runRecord)) << "the run file was not started";
  writeFile(folder / "copy of the log.log", log);

  const preview::Report report = preview::auditAfter(*system, folder / "copy of the log.log");
  ASSERT_FALSE(report.leftovers.empty());
  // Every leftover is marked shared, so the audit passes while the marker stands.
  for (const preview::Leftover& left : report.leftovers) EXPECT_TRUE(left.shared) << left.path;
  const Outcome kept = command({"--after", folder / "copy of the log.log"});
  EXPECT_EQ(kept.status, preview::kNothingFound) << kept.out;
  EXPECT_NE(kept.out.find(" shared, kept while a marker exists"), std::string::npos);
  EXPECT_NE(kept.out.find(" left, all of them shared parts kept while a marker exists.\n"),
            std::string::npos)
      << kept.out;

  // Deleting the marker turns the same leftovers into failures, with no other change.
  system->deleteFolderTree(in.sharedMarker);
  EXPECT_EQ(command({"--after", folder / "copy of the log.log"}).status, preview::kFound);
}

// A log that cannot be read or is no log: status 2, one clear line naming
// the log and why, nothing on standard output.
TEST_F(PreviewTest, BadLogsEndWithStatusTwo) {
  struct Row {
    std::string name;
    std::string path;
    std::string reason;
  };
  // Bytes that form no log, with embedded zero bytes.
  constexpr char kGarbage[] =
      "\x7f"
      "ELF\x02\x01\x01\0\0[\xff\xfe]\x01=\x02";
  // Written with its explicit length less the terminator, so the embedded zero bytes are kept.
  writeFile(folder / "garbage.log", std::string(kGarbage, sizeof kGarbage - 1));
  writeFile(folder / "empty.log", "");
  writeFile(folder / "settings.ini", "[Settings]\r\nColour=blue\r\n");
  testing_support::makeFolder(folder / "folder.log");
  // Each case gives the reason text the error line must hold.
  std::vector<Row> rows = {
      {"garbage", folder / "garbage.log", "no uninstall log"},
      {"empty", folder / "empty.log", "no uninstall log"},
      {"another profile file", folder / "settings.ini", "no uninstall log"},
      {"missing", folder / "missing.log", "no such file"},
      {"a folder", folder / "folder.log", "is a folder"},
  };
#ifndef _WIN32
  // Unreadable even for root: the file is there, reading it fails.
  if (exists("/proc/self/mem")) rows.push_back({"unreadable", "/proc/self/mem", "cannot be read"});
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each log is tried in text, after-audit and JSON mode; an empty mode adds no argument.
    for (const char* mode : {"", "--after", "--json"}) {
      std::vector<std::string> arguments{row.path};
      if (*mode != '\0') arguments.insert(arguments.begin(), mode);
      const Outcome outcome = command(arguments);
      EXPECT_EQ(outcome.status, preview::kTrouble) << mode;
      EXPECT_EQ(outcome.out, "") << mode;
      // The error must be exactly the prefix, the path, ": " and then text starting at the reason,
      // so nothing else comes between the path and the reason.
      EXPECT_EQ(outcome.err, "uninstall-preview: " + row.path + ": " +
                                 outcome.err.substr(outcome.err.find(row.reason)))
          << mode;
      EXPECT_NE(outcome.err.find(row.reason), std::string::npos) << outcome.err;
    }
  }
}

// A log of any size is previewed, as the uninstaller runs it: here one of
// 18 MB whose last entry lies beyond the first 16.
TEST_F(PreviewTest, ALogOfAnySizeIsPreviewed) {
  // The product folder is present, so the first entry is a real change.
  testing_support::makeFolder(folder / "product");
  // CR LF line ends, as a Windows-written log has.
  std::string log = "[General]\r\nName=Big\r\n[Path]\r\n1=" + folder.path() + "product\r\n";
  // Each filler line is a comment of 102 bytes: "; ", 98 dashes and CR LF.
  const std::string filler = "; " + std::string(98, '-') + "\r\n";
  // 18u << 20 is 18,874,368 bytes; reserving it spares repeated reallocation, and the loop stops
  // on the first line that reaches it.
  log.reserve(18u << 20);
  while (log.size() < (18u << 20)) log += filler;
  // The last entry lies past that size, in a [File] section after all the filler.
  log += "[File]\r\n1=" + folder.path() + "last.txt\r\n";
  writeFile(folder / "Uninstall.log", log);
  writeFile(folder / "last.txt", "the end");
  const preview::Report report = preview::previewLog(*system, folder / "Uninstall.log");
  // steps[8] is step 9, the File section.
  ASSERT_EQ(report.steps[8].section, "File");
  ASSERT_EQ(report.steps[8].entries.size(), 1u);
  ASSERT_EQ(report.steps[8].entries[0].actions.size(), 1u);
  EXPECT_TRUE(report.steps[8].entries[0].actions[0].exists);
  // The first entry, before the filler, is still read as step 7's.
  EXPECT_EQ(report.steps[6].entries[0].actions.size(), 1u);
  EXPECT_EQ(command({folder / "Uninstall.log"}).status, preview::kNothingFound);
}

// A log of many files in one folder, most of them not there: each entry is
// told present or absent as a look at it alone tells, whatever the preview
// reads of the folder to spare the looks, and each absent one has its
// finding on its own line (a repeated key on its first's, which it reads).
TEST_F(PreviewTest, ManyFilesOfOneFolderAreEachToldAsTheyAre) {
  // 400 files of one folder, most of them absent.
  const std::string product = folder / "product";
  testing_support::makeFolder(product);
  // A local string that hides sep(), written from the path style.
  const std::string sep = onWindows() ? "\\" : "/";
  std::string log = "[General]\r\nName=Many\r\n[File]\r\n";
  std::vector<bool> present;
  for (int i = 0; i < 400; ++i) {
    const std::string name = "part-" + std::to_string(i) + ".dat";
    // Present at first seldom, then every third: the last ones come after
    // many absent ones.
    present.push_back(i < 200 ? i % 50 == 7 : i % 3 == 0);
    if (present.back()) writeFile(product + sep + name, "x");
    log += std::to_string(i) + "=" + product + sep + name + "\r\n";
  }
  // A file by a name differing only in case from a listed one; the key of
  // entry 5 again, naming an absent file.
  writeFile(product + sep + "PART-1.DAT", "x");
  // A second line with key 5, naming a file that does not exist.
  log += "5=" + product + sep + "again.dat\r\n";
  writeFile(folder / "Uninstall.log", log);

  const preview::Report report = preview::previewLog(*system, folder / "Uninstall.log");
  const preview::StepReport& files = report.steps[8];
  ASSERT_EQ(files.section, "File");
  // 401 entries: the 400 and the repeated key, which comes last.
  ASSERT_EQ(files.entries.size(), 401u);
  std::map<int, int> absentOnLine;  // line: findings
  for (const preview::Warning& w : report.warnings) {
    if (w.code == "absent") ++absentOnLine[w.line.value_or(0)];
  }
  // Windows finds a name without regard to case.
  present[1] = onWindows();
  for (std::size_t i = 0; i < 400; ++i) {
    SCOPED_TRACE(i);
    const preview::EntryReport& entry = files.entries[i];
    ASSERT_EQ(entry.actions.size(), present[i] ? 1u : 0u);
    if (present[i]) {
      EXPECT_TRUE(entry.actions[0].exists);
    }
    // Entry i is on line 4 + i, and entry 5 is read twice.
    const int line = 4 + static_cast<int>(i);
    // Entry 5 is absent and its line holds two findings: its own and the repeated key's, which
    // reads entry 5's value.
    EXPECT_EQ(absentOnLine[line], present[i] ? 0 : i == 5 ? 2 : 1);
  }
  // The repeated key names nothing present, so it has no action.
  EXPECT_EQ(files.entries[400].actions.size(), 0u);

  // A finding holds its words after the report is gone.
  preview::Findings kept;
  {
    // The warnings are moved out and the report is destroyed at the end of the block.
    preview::Report again = preview::previewLog(*system, folder / "Uninstall.log");
    kept = std::move(again.warnings);
  }
  const auto absent = std::find_if(kept.begin(), kept.end(), [](const preview::Warning& w) {
    return w.code == "absent" && w.line == 4;
  });
  ASSERT_NE(absent, kept.end());
  const std::string first = product + sep + "part-0.dat";
  // Message and value must still read correctly after the report is gone, so they cannot refer to
  // storage the report owned.
  EXPECT_EQ(absent->message(), "absent: " + first +
                                   " is not on this machine; a typo? The uninstaller finds "
                                   "nothing there to delete");
  // The value is the log's whole entry, key and path.
  EXPECT_EQ(absent->value(), "0=" + first);
}

// Several logs in one call: a report for each, in the order given, and the
// highest exit status of theirs; a log that cannot be read leaves no report
// but its line on the error stream. As JSON, an array of the reports.
TEST_F(PreviewTest, SeveralLogsGiveAReportEach) {
  testing_support::makeFolder(folder / "clean");
  testing_support::makeFolder(folder / "warned");
  const std::string clean = folder / "clean" + sep() + "Uninstall.log";
  const std::string warned = folder / "warned" + sep() + "Uninstall.log";
  const std::string missing = folder / "missing.log";
  testing_support::makeFolder(folder / "product");
  // The clean log removes the existing product folder; the warned one names a relative path, which
  // raises a finding.
  writeFile(clean, "[General]\nName=Clean\n[Path]\n1=" + (folder / "product") + "\n");
  writeFile(warned, "[General]\nName=Warned\n[Path]\n1=relative\n");

  const Outcome both = command({clean, warned});
  EXPECT_EQ(both.status, preview::kFound);
  // Several logs give each log's own output, in the order given, separated by an empty line; the
  // status is the highest of theirs.
  EXPECT_EQ(both.out, command({clean}).out + "\n" + command({warned}).out);
  EXPECT_EQ(both.err, "");
  // The same log twice is no fault.
  EXPECT_EQ(command({clean, clean}).status, preview::kNothingFound);

  // A missing log in the middle ends with trouble, yet the others are still reported, in order.
  const Outcome withMissing = command({warned, missing, clean});
  EXPECT_EQ(withMissing.status, preview::kTrouble);
  EXPECT_EQ(withMissing.out, command({warned}).out + "\n" + command({clean}).out);
  // The missing log is told of on the error stream only.
  EXPECT_EQ(withMissing.err, "uninstall-preview: " + missing + ": no such file\n");

  // One log: one JSON document, as ever; several: an array of them.
  const std::string single = command({"--json", clean}).out;
  ASSERT_EQ(single.front(), '{');
  const Outcome array = command({"--json", clean, missing, warned});
  EXPECT_EQ(array.status, preview::kTrouble);
  // Each single document ends in a newline, removed before the comma so the array reads
  // "[\n{...},\n{...}\n]\n"; the missing log leaves no element.
  std::string expected = "[\n" + single;
  expected.pop_back();
  expected += ",\n" + command({"--json", warned}).out;
  expected.pop_back();
  expected += "\n]\n";
  EXPECT_EQ(array.out, expected);
  // When no log can be read, the array is empty.
  EXPECT_EQ(command({"--json", missing, missing}).out, "[]\n");
  // The after-audit of the clean log fails, since its product folder is still there.
  EXPECT_EQ(command({"--after", clean, warned}).status, preview::kFound)
      << "the clean product's folder is still there";
}

// --summary: the counts of what would change and the warnings, no steps.
TEST_F(PreviewTest, TheSummaryHoldsCountsAndWarningsOnly) {
  const demo::Installation in = example();
  // An unknown section is appended, so there is a warning to show in both forms.
  writeFile(in.logPath, readFile(in.logPath) + "[Extras]\r\n1=x\r\n");
  const Outcome full = command({in.logPath});
  const Outcome summary = command({"--summary", in.logPath});
  EXPECT_EQ(summary.status, full.status);
  // The summary fails as the full report does.
  EXPECT_EQ(summary.status, preview::kFound);
  EXPECT_EQ(summary.out.find("Step "), std::string::npos) << summary.out;
  // The full report's warnings, from their heading to the end, must end the summary text after an
  // empty line.
  const std::string warnings = full.out.substr(full.out.find("Warnings\n"));
  EXPECT_TRUE(summary.out.ends_with("\n\n" + warnings)) << summary.out;
  // The summary's counts are those of the expected report above: 3 folders, 5 files, 58 bytes, 4
  // keys, 2 renames, 2 areas, 2 hooks, 1 launch.
  EXPECT_NE(summary.out.find("  would remove or do: 3 folders (5 files, 58 bytes), 2 files ("),
            std::string::npos)
      << summary.out;
  EXPECT_NE(summary.out.find(
                "4 registry keys, 2 renames, 2 scenery areas, 2 hook calls, 1 launch\n\nWarnings"),
            std::string::npos)
      << summary.out;

  const std::string json = command({"--summary", "--json", in.logPath}).out;
  // The JSON summary keeps the document's shape with an empty steps list, and still carries the
  // effect counts and the findings.
  EXPECT_NE(json.find("\"steps\": [],"), std::string::npos) << json;
  EXPECT_NE(json.find("\"hooks\": 2,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"code\": \"unknown-section\""), std::string::npos) << json;
}

#ifndef _WIN32
// A FIFO given as the log is refused, never waited on: opening it for
// reading would wait for a writer forever. The test runs the preview in a
// child process that an alarm ends should it wait.
TEST_F(PreviewTest, AFifoAsTheLogIsRefusedWithoutWaiting) {
  // The FIFO takes the place of the log in the test folder.
  const std::string fifo = folder / "Uninstall.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The preview runs in a child, so a preview that blocks cannot block the test process.
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  // The alarm's signal ends the child after ten seconds; the parent then sees a child that did not
  // exit normally.
  if (child == 0) {
    ::alarm(10);
    int refused = 0;
    // Both the plain preview and the after-audit must refuse the FIFO with the same error line.
    for (const char* mode : {"", "--after"}) {
      std::vector<std::string> arguments{fifo};
      if (*mode != '\0') arguments.insert(arguments.begin(), mode);
      const Outcome outcome = command(arguments);
      if (outcome.status == preview::kTrouble &&
          outcome.err == "uninstall-preview: " + fifo + ": not a regular file\n") {
        ++refused;
      }
    }
    ::_exit(refused == 2 ? 0 : 1);
  }
  int status = 0;
  // Waits for the child, which either exits with its result or is ended by the alarm.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the preview waited on the FIFO";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the FIFO was not refused as a log";
}
#endif

TEST_F(PreviewTest, TheCommandLine) {
  const demo::Installation in = example();
  const Outcome help = command({"--help"});
  // --help writes the usage to standard output and exits with 0.
  EXPECT_EQ(help.status, 0);
  // rfind at position 0 returns 0 only when the output starts with the usage line.
  EXPECT_EQ(help.out.rfind("Usage: uninstall-preview [OPTION]... LOG...\n", 0), 0u);
  // No log at all, an unknown option and a colour choice that does not exist are each trouble,
  // with a hint to --help.
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{}, {"--bogus", in.logPath}, {"--color=pink", in.logPath}}) {
    const Outcome outcome = command(wrong);
    EXPECT_EQ(outcome.status, preview::kTrouble);
    EXPECT_NE(outcome.err.find("Try 'uninstall-preview --help'"), std::string::npos);
  }
  // Colour only when asked for or on a terminal, and never into JSON.
  EXPECT_EQ(command({in.logPath}).out.find('\x1b'), std::string::npos);
  // With --color=always the step headings are bold even though the output is no terminal.
  EXPECT_NE(command({"--color=always", in.logPath}).out.find("\x1b[1mStep 1"), std::string::npos);
  std::ostringstream out, err;
  // The third flag alone gives colour without any option.
  preview::runCommand(*system, {in.logPath}, {out, err, true, false});
  EXPECT_NE(out.str().find('\x1b'), std::string::npos);
  std::ostringstream plain, err2;
  // With the fourth flag as well there is no colour, as when NO_COLOR is set.
  preview::runCommand(*system, {in.logPath}, {plain, err2, true, true});
  EXPECT_EQ(plain.str().find('\x1b'), std::string::npos) << "NO_COLOR";
  // JSON never carries colour, even when it is asked for.
  EXPECT_EQ(command({"--color=always", "--json", in.logPath}).out.find('\x1b'), std::string::npos);
}

// Each finding has a severity; --fail-on sets the least grave one that
// fails; an override silences a finding the vendor has judged, and the
// report still shows it, with the reason.
TEST_F(PreviewTest, SeveritiesThresholdsAndOverrides) {
  const std::string s(1, sep());
  testing_support::makeFolder(folder / "product");
  // writeLog writes to this same path each time, so each row replaces the log.
  const std::string log = folder / "Uninstall.log";
  struct Row {
    std::string name;
    std::string log;
    // Expected statuses at the default threshold, with --fail-on=error and with --fail-on=info; 0
    // passes and 1 fails.
    int byDefault, onError, onInfo;
  };
  // An info passes by default, a warning fails by default but not at error, and an error fails at
  // every threshold.
  const std::vector<Row> rows = {
      {"info: doubled separators", "[Path]\n1=<folder>" + s + "product\n", 0, 0, 1},
      {"warning: absent", "[Path]\n1=<folder>prodcut\n", 1, 0, 1},
      {"error: a # line that deletes", "[Path]\n1=<folder>product\n#2=<folder>product\n", 1, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    writeLog(row.log);
    EXPECT_EQ(command({log}).status, row.byDefault);
    EXPECT_EQ(command({"--fail-on=error", log}).status, row.onError);
    EXPECT_EQ(command({"--fail-on=info", log}).status, row.onInfo);
  }
  // The text names each finding's severity, and the JSON too.
  EXPECT_NE(command({log}).out.find("\n" + log + ":3: error: hash-comment-deletes: "),
            std::string::npos);
  EXPECT_NE(command({"--json", log})
                .out.find("\"code\": \"hash-comment-deletes\",\n"
                          "      \"severity\": \"error\","),
            std::string::npos);

  // Entry 1 misspells the product folder, so only it raises absent; entry 2 exists.
  writeLog("[Path]\n1=<folder>prodcut\n2=<folder>product\n");
  const std::string overrides = folder / "overrides.txt";
  struct Rule {
    std::string name;
    std::string text;
    int status;
  };
  // Each override form given with its expected status: matching by value, by the whole entry, by a
  // pattern, or by tag alone all silence it; another value or another tag leave the warning, so
  // the run fails.
  const std::vector<Rule> rules = {
      {"the entry's value", "# judged\nabsent " + folder / "prodcut" + " # made on first start\n",
       0},
      {"the whole entry", "absent 1=" + folder / "prodcut" + " # made on first start\n", 0},
      {"a pattern", "absent *prodcut # made on first start\n", 0},
      {"every finding of the tag", "absent # made on first start\n", 0},
      {"another entry", "absent " + folder / "product" + " # made on first start\n", 1},
      {"another tag", "dots # no dots here\n", 1},
  };
  for (const Rule& rule : rules) {
    SCOPED_TRACE(rule.name);
    writeFile(overrides, rule.text);
    const Outcome text = command({"--overrides=" + overrides, log});
    // The status shows whether the override matched.
    EXPECT_EQ(text.status, rule.status) << text.out;
    const Outcome json = command({"--json", "--overrides=" + overrides, log});
    if (rule.status == 0) {
      // A silenced finding is still shown with its severity, line, tag, entry and the override's
      // reason.
      EXPECT_NE(text.out.find("Overridden\n  warning line 2 [absent] 1=" + folder / "prodcut" +
                              ": made on first start\n"),
                std::string::npos)
          << text.out;
      // The count line adds the overridden findings and leaves them out of the warnings.
      EXPECT_NE(text.out.find(", 0 errors, 0 warnings, 0 info, 1 overridden.\n"),
                std::string::npos);
      // In JSON the finding carries its override and reason, and the summary counts it apart from
      // warnings.
      EXPECT_NE(json.out.find("\"overridden\": true,\n      \"overrideReason\": \"made on first "
                              "start\""),
                std::string::npos)
          << json.out;
      EXPECT_NE(json.out.find("\"warnings\": 0,\n    \"overridden\": 1,"), std::string::npos);
    } else {
      EXPECT_EQ(text.out.find("Overridden"), std::string::npos);
    }
  }
  // An override of an unknown tag, or a file that is not there, is trouble.
  writeFile(overrides, "absnet *\n");
  const Outcome unknown = command({"--overrides=" + overrides, log});
  EXPECT_EQ(unknown.status, preview::kTrouble);
  EXPECT_EQ(unknown.err,
            "uninstall-preview: " + overrides + ":1: no finding has the tag 'absnet'\n");
  // A missing overrides file is trouble too.
  EXPECT_EQ(command({"--overrides=" + folder / "none.txt", log}).status, preview::kTrouble);
  // "all" is no threshold.
  EXPECT_EQ(command({"--fail-on=all", log}).status, preview::kTrouble);

  // --explain tells the meaning and what to do, for every tag.
  for (const preview::Tag& tag : preview::allTags()) {
    const Outcome explained = command({"--explain", std::string(tag.code)});
    EXPECT_EQ(explained.status, 0);
    EXPECT_EQ(explained.out, std::string(tag.code) + " (" +
                                 std::string(preview::severityName(tag.severity)) + ")\n  " +
                                 std::string(tag.meaning) +
                                 "\n  What to do: " + std::string(tag.advice) + "\n");
  }
  // An unknown tag is trouble and writes nothing to standard output.
  const Outcome bogus = command({"--explain", "bogus"});
  EXPECT_EQ(bogus.status, preview::kTrouble);
  EXPECT_EQ(bogus.out, "");
  EXPECT_NE(bogus.err.find("no finding has the tag 'bogus'"), std::string::npos);
}

// What build servers and editors read: findings as compilers write them,
// the count by severity, options in either form, overrides files as editors
// save them, and trouble as JSON where JSON was asked for.
TEST_F(PreviewTest, OutputForPipelines) {
  const std::string s(1, sep());
  testing_support::makeFolder(folder / "product");
  const std::string log = writeLog("[Path]\n1=<folder>" + s + "product\n#2=<folder>prodcut\n");
  const Outcome text = command({log});
  EXPECT_EQ(text.status, preview::kFound);
  // Each finding in compiler style, and the count line: the product folder and the log itself are
  // the two changes.
  for (const std::string& line : std::vector<std::string>{
           log + ":2: info: doubled-separator: \"", log + ":3: error: hash-comment-deletes: ",
           log + ":3: warning: absent: absent: ", "\n2 changes, 1 error, 1 warning, 1 info.\n"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  }
  // No line where there is none.
  const std::string empty = writeLog("[General]\nName=X\n");
  EXPECT_NE(command({empty}).out.find("\n" + empty + ": warning: removes-nothing: "),
            std::string::npos);
  // writeLog has just replaced the log with the empty one, so the three-finding log is written
  // again.
  writeLog("[Path]\n1=<folder>" + s + "product\n#2=<folder>prodcut\n");

  // Every option with a value takes it after "=" or as the next argument.
  const std::string overrides = folder / "overrides.txt";
  // Silencing both the error and the warning leaves only the info, which passes even at the error
  // threshold.
  writeFile(overrides, "hash-comment-deletes\nabsent\n");
  EXPECT_EQ(command({"--fail-on", "error", "--overrides", overrides, log}).status, 0);
  EXPECT_EQ(command({"--fail-on=error", "--overrides=" + overrides, log}).status, 0);
  EXPECT_EQ(command({"--fail-on", "info", log}).status, preview::kFound);
  EXPECT_EQ(command({"--format", "json", log}).out, command({"--json", log}).out);
  EXPECT_EQ(command({"--explain", "absent"}).out, command({"--explain=absent"}).out);
  // An option that takes a value, given last, is trouble.
  const Outcome noValue = command({log, "--fail-on"});
  EXPECT_EQ(noValue.status, preview::kTrouble);
  EXPECT_NE(noValue.err.find("option '--fail-on' needs a value"), std::string::npos);

  // An overrides file with a byte-order mark and CR LF line ends, as
  // editors save it; a tag it cannot hold is shown byte for byte.
  writeFile(overrides, "\xEF\xBB\xBFhash-comment-deletes # judged\r\nabsent\r\ndots\r\n");
  const Outcome marked = command({"--overrides=" + overrides, log});
  EXPECT_EQ(marked.status, 0) << marked.err << marked.out;
  EXPECT_NE(marked.out.find(log + ": info: unused-override: the override \"dots\" (" + overrides +
                            ":3) matches no finding of this log"),
            std::string::npos)
      << marked.out;
  // Only one mark is skipped, so the second is part of the tag and is shown byte by byte in escape
  // form.
  writeFile(overrides,
            "\xEF\xBB\xBF\xEF\xBB\xBF"
            "absent\n");
  EXPECT_EQ(
      command({"--overrides=" + overrides, log}).err,
      "uninstall-preview: " + overrides + ":1: no finding has the tag '\\xEF\\xBB\\xBFabsent'\n");

  // Trouble as JSON, where JSON was asked for.
  const std::vector<std::pair<std::vector<std::string>, std::string>> troubles = {
      {{"--json", "--bogus", log}, "unrecognised option '--bogus'"},
      {{"--format=json"}, "missing uninstall log operand"},
      {{log, "--json", "--fail-on=all"},
       "invalid argument 'all' for '--fail-on' (error, warning, info)"},
      {{"--json", "--overrides", overrides, log},
       overrides + ":1: no finding has the tag '\\xEF\\xBB\\xBFabsent'"},
  };
  for (const auto& [arguments, message] : troubles) {
    const Outcome outcome = command(arguments);
    EXPECT_EQ(outcome.status, preview::kTrouble) << message;
    EXPECT_EQ(outcome.out, "{\"error\": " + preview::jsonString(message) + "}\n");
  }
  // Without a JSON request the same trouble writes nothing to standard output.
  EXPECT_EQ(command({"--bogus", log}).out, "") << "no JSON unless asked for";

  // Every tag with its severity, one a line.
  const Outcome tags = command({"--list-tags"});
  EXPECT_EQ(tags.status, 0);
  std::string expected;
  for (const preview::Tag& tag : preview::allTags()) {
    std::string code(tag.code);
    // At least one space follows the code: "absent" gets 18, "uninstall-entry-kept" (20
    // characters) gets 4, and a code of 24 or more characters gets one.
    code.resize(std::max<std::size_t>(code.size() + 1, 24), ' ');
    expected += code + std::string(preview::severityName(tag.severity)) + "\n";
  }
  EXPECT_EQ(tags.out, expected);
  EXPECT_NE(tags.out.find("\nuninstall-entry-kept    warning\n"), std::string::npos);
}

// The findings as SARIF 2.1.0, checked against the official schema: every
// tag a rule, every finding a result at its log and line, an overridden one
// suppressed with its reason.
TEST_F(PreviewTest, TheSarifLogMeetsItsSchema) {
#ifndef UNINSTALLER_SCHEMA_CHECK
  // Without the check script the test is skipped.
  GTEST_SKIP() << "the Windows build's tests have no Python to check the schema with";
#else
  // Skipped too when the schema is not at its path.
  if (!exists(UNINSTALLER_SARIF_SCHEMA)) {
    GTEST_SKIP() << "the SARIF 2.1.0 schema is not installed at " << UNINSTALLER_SARIF_SCHEMA
                 << ": scripts/setup.sh installs it with npm (@microsoft/jest-sarif)";
  }
  const std::string s(1, sep());
  testing_support::makeFolder(folder / "product");
  testing_support::makeFolder(folder / "second");
  const std::string first = writeLog("[Path]\n1=<folder>" + s + "product\n#2=<folder>prodcut\n");
  const std::string second = folder / ("second" + s + "Uninstall.log");
  writeFile(second, "[General]\nName=Nothing\n");
  const std::string overrides = folder / "overrides.txt";
  writeFile(overrides, "doubled-separator # judged\n");
  const Outcome sarif = command({"--format", "sarif", "--overrides", overrides, first, second});
  EXPECT_EQ(sarif.status, preview::kFound);
  const std::string document = folder / "findings.sarif";
  writeFile(document, sarif.out);
  const std::string output = folder / "validator-output.txt";
  // Runs the check script in a shell, output going to a file shown on failure; the result is the
  // script's exit code, or -1 when it did not exit normally.
  const auto validate = [&](const std::string& path) {
    const std::string line = platform::shellQuoted(UNINSTALLER_PYTHON3) + " " +
                             platform::shellQuoted(UNINSTALLER_SCHEMA_CHECK) + " " +
                             platform::shellQuoted(UNINSTALLER_SARIF_SCHEMA) + " " +
                             platform::shellQuoted(path) + " > " + platform::shellQuoted(output) +
                             " 2>&1";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(validate(document), 0) << readFile(output);
  // The findings of both logs, where they are.
  const auto uri = [](const std::string& path) { return "\"uri\": \"file://" + path + "\""; };
  for (const std::string& text : std::vector<std::string>{
           "\"ruleId\": \"hash-comment-deletes\",\n",
           uri(first) + "\n                },\n                \"region\": {\n"
                        "                  \"startLine\": 3\n",
           "\"ruleId\": \"removes-nothing\",\n", uri(second),
           "\"suppressions\": [\n            {\n              \"kind\": \"external\",\n"
           "              \"justification\": \"judged\"\n",
           "\"level\": \"note\""}) {
    EXPECT_NE(sarif.out.find(text), std::string::npos) << text << "\n" << sarif.out;
  }
  // The check can fail: a level SARIF does not know is refused.
  std::string wrong = sarif.out;
  const std::string note = "\"level\": \"note\"";
  wrong.replace(wrong.find(note), note.size(), "\"level\": \"info\"");
  writeFile(folder / "wrong.sarif", wrong);
  EXPECT_EQ(validate(folder / "wrong.sarif"), 1) << readFile(output);
#endif
}

// Every example of the preview on the vendors' page and in the README, run
// against the program on the example installation: each documented command
// line and option is accepted, gives the status its comment names, and the
// page's overrides file and its forms of the output hold. So the documents
// cannot drift from the program.
TEST_F(PreviewTest, TheDocumentedExamplesHold) {
#ifndef UNINSTALLER_PREVIEW_SCHEMA
  // Skipped where the build does not define the documents' place.
  GTEST_SKIP() << "the Windows build's tests do not know where the documents are";
#else
  const std::string schemaPath = UNINSTALLER_PREVIEW_SCHEMA;
  // The docs folder is the schema file's folder, with its separator.
  const std::string docs = schemaPath.substr(0, schemaPath.find_last_of("/\\") + 1);
  // A section runs from its heading to the next "## " heading, or to the end; a missing heading
  // gives an empty text.
  const auto sectionOf = [](const std::string& text, const std::string& heading) {
    const std::size_t begin = text.find(heading);
    if (begin == std::string::npos) return std::string();
    const std::size_t end = text.find("\n## ", begin + heading.size());
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  };
  const std::string page =
      sectionOf(readFile(docs + "uninstall-log.md"), "## Checking a log before you ship");
  const std::string readme = sectionOf(readFile(docs + "../README.md"), "## For vendors:");
  ASSERT_FALSE(page.empty());
  ASSERT_FALSE(readme.empty());
  const demo::Installation in = example();
  const std::string saved = folder / "saved.log";
  writeFile(saved, readFile(in.logPath));

  // The page's overrides file, as a vendor would copy it.
  const std::size_t block = page.find("```\n# uninstall-preview overrides");
  ASSERT_NE(block, std::string::npos);
  const std::size_t body = page.find('\n', block) + 1;
  const std::string overrides = folder / "preview-overrides.txt";
  writeFile(overrides, page.substr(body, page.find("```", body) - body));

  // One documented command line, with the status its trailing comment names, if any.
  struct Example {
    std::string text;
    std::optional<int> status;  // as its comment names it
  };
  std::vector<Example> examples;
  for (const std::string* text : {&page, &readme}) {
    bool inCode = false;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
      // A fence line toggles whether the following lines are code; only code lines starting with
      // the command count.
      if (line.starts_with("```")) {
        inCode = !inCode;
      } else if (inCode && line.starts_with("uninstall-preview ")) {
        Example example{line, {}};
        // A " #" starts the comment; "status N" in it gives the status, one digit only, and the
        // command is cut before the comment.
        if (const std::size_t comment = line.find(" #"); comment != std::string::npos) {
          const std::size_t status = line.find("status ", comment);
          if (status != std::string::npos) example.status = line[status + 7] - '0';
          example.text = line.substr(0, comment);
        }
        examples.push_back(example);
      }
    }
    // Command lines and options with their values in the running text;
    // "a|b" stands for each of them.
    for (std::size_t at = 0; (at = text->find('`', at)) != std::string::npos;) {
      const std::size_t end = text->find('`', at + 1);
      if (end == std::string::npos) break;
      const std::string span = text->substr(at + 1, end - at - 1);
      at = end + 1;
      if (span.find('\n') != std::string::npos) continue;
      if (span.starts_with("uninstall-preview ")) {
        examples.push_back({span, {}});
      } else if (span.starts_with("--") && span.find("option") == std::string::npos &&
                 span.find_first_of("= ") != std::string::npos) {
        // "a|b" gives one example per choice: "--format=text|json" makes "uninstall-preview
        // --format=text LOG" and "uninstall-preview --format=json LOG".
        const std::size_t value = span.find_first_of("= ") + 1;
        std::string choices = span.substr(value);
        for (std::size_t bar; !choices.empty();
             choices.erase(0, bar == std::string::npos ? std::string::npos : bar + 1)) {
          // The last choice has no bar, so the whole rest is taken and then erased, ending the
          // loop.
          bar = choices.find('|');
          examples.push_back(
              {"uninstall-preview " + span.substr(0, value) + choices.substr(0, bar) + " LOG", {}});
        }
      }
    }
  }
  // At least ten examples, so a change in the documents' layout that finds none cannot pass
  // unseen.
  ASSERT_GE(examples.size(), 10u);

  // The words of an example as the shell passes them, the page's
  // placeholders and files made the example installation's.
  const auto arguments = [&](std::string text, const std::string& log) {
    // A pipe or redirection ends the command.
    for (const char* cut : {" || ", " > "}) text = text.substr(0, text.find(cut));
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    // Splits on spaces outside double quotes and drops the quotes; any marks that a quoted empty
    // word is still a word, and the added space ends the last word.
    for (const char c : text + " ") {
      if (c == '"') {
        quoted = !quoted;
        any = true;
      } else if (c == ' ' && !quoted) {
        if (any) words.push_back(word);
        word.clear();
        any = false;
      } else {
        word += c;
        any = true;
      }
    }
    std::vector<std::string> made;
    // The program's name is skipped; option values the page writes as LEVEL or TAG become error,
    // overrides point at the page's file, a TAG after --explain becomes absent, values of --format
    // and --fail-on stay, and every other word becomes the log, so two operands become the same
    // log twice.
    for (std::size_t i = 1; i < words.size(); ++i) {
      std::string w = words[i];
      const std::string before = i > 1 ? words[i - 1] : "";
      if (w.starts_with("--overrides=")) {
        w = "--overrides=" + overrides;
      } else if (w.starts_with("--")) {
        w = std::regex_replace(w, std::regex("=(LEVEL|TAG)$"), "=error");
      } else if (before == "--overrides") {
        w = overrides;
      } else if (before == "--explain") {
        w = w == "TAG" ? "absent" : w;
      } else if (before != "--format" && before != "--fail-on") {
        w = log;
      }
      made.push_back(w);
    }
    return made;
  };
  // --after examples that name a status describe the installation after removal, so they run only
  // after the real removal; those without one run now.
  std::vector<const Example*> afterwards;
  for (const Example& example : examples) {
    if (example.text.find("--after") != std::string::npos && example.status) {
      afterwards.push_back(&example);
      continue;
    }
    SCOPED_TRACE(example.text);
    const Outcome outcome = command(arguments(example.text, in.logPath));
    EXPECT_NE(outcome.status, preview::kTrouble) << outcome.err;
    // Where the page names a status, the command must give it.
    if (example.status) {
      EXPECT_EQ(outcome.status, *example.status);
    }
  }
  // What --after tells after the real removal.
  testing_support::RecordingReporter reporter;
  core::UninstallState state = core::uninstallStateFor(in.programPath, system->pathStyle());
  state.ProductName = "My Airfield";
  // The real removal, for the after examples.
  core::RemovalRun(*system, state, reporter, nullptr);
  ASSERT_TRUE(testing_support::waitForFile(runRecord)) << "the run file was not started";
  ASSERT_FALSE(afterwards.empty());
  for (const Example* example : afterwards) {
    SCOPED_TRACE(example->text);
    // The after examples read the copy of the log saved before the run deleted the original.
    const Outcome outcome = command(arguments(example->text, saved));
    EXPECT_EQ(outcome.status, *example->status) << outcome.out;
  }

  // The documented forms of a finding's line and of the count line.
  writeFile(saved, "[Path]\n1=" + folder / "prodcut" + "\n#2=" + folder / "prodcut" + "\n");
  const std::string text = command({saved}).out;
  const std::size_t form = page.find("`LOG:LINE: severity: tag: message`");
  ASSERT_NE(form, std::string::npos) << "the page shows the form of a finding";
  EXPECT_TRUE(std::regex_search(
      text,
      std::regex("\n" + std::regex_replace(saved, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                 ":[0-9]+: (error|warning|info): [a-z0-9-]+: [^\n]+\n")))
      << text;
  const std::size_t counts = page.find(" changes, ");
  ASSERT_NE(counts, std::string::npos) << "the page shows the count line";
  // The documented count line is the backtick span around the first " changes, ".
  const std::size_t countsBegin = page.rfind('`', counts) + 1;
  const std::string documented = page.substr(countsBegin, page.find('`', counts) - countsBegin);
  // Numbers become N and a plural after N loses its s, so "14 changes, 0 errors" and "2 changes, 1
  // error" both read "N change, N error".
  const auto shape = [](const std::string& line) {
    return std::regex_replace(std::regex_replace(line, std::regex("[0-9]+"), "N"),
                              std::regex("(N [a-z]+)s\\b"), "$1");
  };
  // The last line of the output, found from the newline before the final one.
  const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
  EXPECT_EQ(shape(last), shape(documented) + "\n");
#endif
}

TEST(PreviewJson, StringsAreValidJson) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"plain", "\"plain\""},
      {"C:\\Sim\\\"q\"", "\"C:\\\\Sim\\\\\\\"q\\\"\""},
      {std::string("tab\tnl\ncr\r\x01", 11), "\"tab\\tnl\\ncr\\r\\u0001\""},
      {"\xC3\xA4", onWindows() ? "\"\xC3\x83\xC2\xA4\"" : "\"\xC3\xA4\""},
  };
  for (const auto& [text, json] : rows) EXPECT_EQ(preview::jsonString(text), json) << text;
  // Each byte that is not part of valid UTF-8 becomes one U+FFFD: one for the lone byte, two for
  // the cut sequence and three for the surrogate.
  if (!onWindows()) {
    // Bytes that are no UTF-8: a lone continuation byte, a cut sequence, a surrogate.
    EXPECT_EQ(preview::jsonString("a\x80"
                                  "b\xE2\x82"
                                  "c\xED\xA0\x80"),
              "\"a\\ufffdb\\ufffd\\ufffdc\\ufffd\\ufffd\\ufffd\"");
  }
}

// The report's own texts are written as they are where nothing needs
// escaping; a quote, a backslash or a tab in a log's text is escaped all
// the same, in every field that carries it.
TEST_F(PreviewTest, TheJsonReportEscapesWhatTheLogHolds) {
  // A quote, a backslash and a tab, each of which JSON must escape.
  const std::string hostile = "a\"b\\c\td";
  // The escaped form without its quotes, as it appears inside a JSON string.
  std::string escaped = preview::jsonString(hostile);
  escaped = escaped.substr(1, escaped.size() - 2);  // without its quotes
  const std::string json = preview::renderJson(preview::previewLog(
      *system, writeLog("[General]\nName=" + hostile + "\n[File]\n1=<folder>" + hostile + "\n")));
  EXPECT_NE(json.find("\"product\": \"" + escaped + "\""), std::string::npos) << json;
  // The entry's line in its step, and the finding that names nothing there.
  std::size_t found = 0;
  // Each occurrence of the escaped text followed by a closing quote ends a JSON string: the
  // product, the entry's value and the absent finding's value give at least three.
  for (std::size_t at = json.find(escaped + "\""); at != std::string::npos;
       at = json.find(escaped + "\"", at + 1))
    ++found;
  EXPECT_GE(found, 3u) << json;
  // The raw text never appears unescaped.
  EXPECT_EQ(json.find(hostile), std::string::npos) << json;
}

// The program itself: the exit statuses reach the shell.
TEST_F(PreviewTest, TheProgram) {
  const demo::Installation in = example();
  // The built program from the test program's folder.
  const std::string program =
      besideTestProgram(onWindows() ? "uninstall-preview.exe" : "uninstall-preview");
  const std::string output = folder / "output.json";
  // Runs the program through the shell, its standard output going to a file; on Windows the status
  // is the exit code itself, elsewhere the wait status is decoded.
  auto run = [&](const std::string& arguments) {
    const std::string line = "\"" + program + "\" " + arguments + " > \"" + output + "\"";
#ifdef _WIN32
    // The whole line gets another pair of quotes, which the command shell removes from a command
    // line that starts with a quote.
    return std::system(("\"" + line + "\"").c_str());
#else
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  };
  EXPECT_EQ(run("--json \"" + in.logPath + "\""), 0);
  std::string json = readFile(output);
  // Standard output is text: on Windows its lines end in CR LF.
  std::erase(json, '\r');
  EXPECT_EQ(json.rfind("{\n  \"format\": \"uninstall-preview\",\n  \"version\": 1,", 0), 0u);
  // The after-audit of an installation that has not been removed finds it all, so 1.
  EXPECT_EQ(run("--after \"" + in.logPath + "\""), 1);
  writeFile(folder / "garbage.log", "no log at all");
  // A file that is no log gives 2; its error line is thrown away.
  EXPECT_EQ(run("\"" + folder / "garbage.log" + "\" 2>" + (onWindows() ? "NUL" : "/dev/null")), 2);
}

// The JSON reports meet the schema the vendors are given
// (docs/preview-report.schema.json): the example installation's, before and
// after, with and without a shared-use marker, and a report full of warnings
// and of what would stay. Debian's JSON Schema validator checks them in a
// process of its own.
TEST_F(PreviewTest, TheJsonReportsMeetTheirSchema) {
#ifndef UNINSTALLER_SCHEMA_CHECK
  // Skipped without the check script.
  GTEST_SKIP() << "the Windows build's tests have no Python to check the schema with";
#else
  std::vector<std::string> reports;
  // Each report is written to its own JSON file, and all are checked in one run.
  auto save = [&](const std::string& name, const preview::Report& report) {
    reports.push_back(folder / (name + ".json"));
    writeFile(reports.back(), preview::renderJson(report));
  };
  const demo::Installation in = example();
  demo::Options options;
  options.registryKey = testing_support::uniqueRegistryKey("Marked");
  options.sharedInUse = true;
  // Before removal, with a marker, and the after-audit, each on the same schema.
  save("example", preview::previewLog(*system, in.logPath));
  save("marker",
       preview::previewLog(*system, demo::layOut(*system, folder / "marked", options).logPath));
  save("after", preview::auditAfter(*system, in.logPath));
  writeFile(folder / "read-only.txt", "x");
  // A read-only file, so the mistaken log has a would-stay entry besides the relative file.
  system->setFileAttributes(folder / "read-only.txt", platform::kAttributeReadOnly);
  // One log with many mistakes: misspelt and unknown sections, a repeated and an empty key, a hook
  // of three fields, a relative file, an area without a library and a missing run file.
  preview::Report mistaken = preview::previewLog(
      *system, writeLog("[General]\nName=X\n[Rename-File]\n1=<folder>x\n[Extras]\n1=a\n"
                        "[Path]\n1=<folder>product\n1=<folder>other\n=<folder>\n"
                        "[DLL_RUN]\n1=<folder>hook@Cleanup@a\n"
                        "[File]\n1=manual.txt\n2=<folder>read-only.txt\n"
                        "[Scenery.cfg]\n1=My Airfield\n[Run]\nRun-File=<folder>missing.exe\n"));
  system->setFileAttributes(folder / "read-only.txt", platform::kAttributeNormal);
  ASSERT_GE(mistaken.warnings.size(), 8u);
  ASSERT_GE(mistaken.wouldStay.size(), 2u);
  // One finding overridden with a reason, one without.
  preview::applyOverrides(mistaken.warnings,
                          {{"unknown-section", "", "judged", 1}, {"relative", "", "", 2}});
  save("mistaken", mistaken);
  reports.push_back(folder / "summary.json");
  // The summary form of the same report is checked against the schema as well.
  writeFile(reports.back(), preview::renderJsonSummary(mistaken));

  const std::string output = folder / "validator-output.txt";
  // All documents go to the check script at once; the result is its exit code, or -1 when it did
  // not exit normally.
  auto validate = [&](const std::vector<std::string>& documents) {
    std::string line = platform::shellQuoted(UNINSTALLER_PYTHON3) + " " +
                       platform::shellQuoted(UNINSTALLER_SCHEMA_CHECK) + " " +
                       platform::shellQuoted(UNINSTALLER_PREVIEW_SCHEMA);
    for (const std::string& document : documents) line += " " + platform::shellQuoted(document);
    const int status =
        std::system((line + " > " + platform::shellQuoted(output) + " 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(validate(reports), 0) << readFile(output);
  // Every tag a finding can carry is one the schema allows and the log page
  // tells, with its severity.
  const std::string schema = readFile(UNINSTALLER_PREVIEW_SCHEMA);
  const std::string schemaPath = UNINSTALLER_PREVIEW_SCHEMA;
  const std::string page =
      readFile(schemaPath.substr(0, schemaPath.find_last_of("/\\") + 1) + "uninstall-log.md");
  // Every tag must appear quoted in the schema and in backticks in the log page's table, after its
  // checking heading.
  for (const preview::Tag& tag : preview::allTags()) {
    const std::string code(tag.code);
    EXPECT_NE(schema.find("\"" + code + "\""), std::string::npos) << code;
    const std::size_t inRow = page.find("`" + code + "`", page.find("## Checking a log"));
    EXPECT_NE(inRow, std::string::npos) << code << " is not on the log page";
    if (inRow == std::string::npos) continue;
    // The table's row: "| `tag`, ... | severity | what |".
    const std::size_t severityAt = page.find(" | ", inRow) + 3;
    const std::string severity = page.substr(severityAt, page.find(" | ", severityAt) - severityAt);
    EXPECT_NE(severity.find(std::string(preview::severityName(tag.severity))), std::string::npos)
        << code << ": " << severity;
  }
  // Every word the run tells outcomes in is one the schema allows and the
  // log page names.
  std::vector<std::string> words;
  // Every outcome, rule and kind word, assuming each enum is numbered without gaps up to the
  // member named; rules are taken from 1.
  for (int i = 0; i <= static_cast<int>(core::Outcome::ScheduledForRestart); ++i) {
    words.emplace_back(core::outcomeWord(static_cast<core::Outcome>(i)));
  }
  for (int i = 1; i <= static_cast<int>(core::Rule::KeptForRerun); ++i) {
    words.emplace_back(core::ruleWord(static_cast<core::Rule>(i)));
  }
  for (int i = 0; i <= static_cast<int>(core::ItemKind::RunFile); ++i) {
    words.emplace_back(core::kindWord(static_cast<core::ItemKind>(i)));
  }
  for (const std::string& word : words) {
    EXPECT_FALSE(word.empty());
    // Each word must appear quoted in the schema and in backticks after the page's JSON heading.
    EXPECT_NE(schema.find("\"" + word + "\""), std::string::npos) << word;
    EXPECT_NE(page.find("`" + word + "`", page.find("### The JSON report")), std::string::npos)
        << word << " is not on the log page";
  }
  // The check can fail: a report with a count given as text does not pass.
  std::string wrong = readFile(reports[0]);
  // The example report's count of 14 changes, made a string in the copy.
  const std::string changes = "\"changes\": 14";
  ASSERT_NE(wrong.find(changes), std::string::npos);
  wrong.replace(wrong.find(changes), changes.size(), "\"changes\": \"14\"");
  writeFile(folder / "wrong.json", wrong);
  // The check must fail it, with exit code 1 and a message naming the JSON path.
  EXPECT_EQ(validate({folder / "wrong.json"}), 1) << readFile(output);
  EXPECT_NE(readFile(output).find("at /summary/changes: '14' is not of type 'integer'"),
            std::string::npos)
      << readFile(output);
#endif
}

}  // namespace
