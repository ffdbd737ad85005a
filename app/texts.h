// The wizard's own texts, spelt exactly as the product has always shown them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.h"

namespace app::texts {

inline constexpr std::string_view kApplicationTitle = "Uninstaller - Brenwick GmbH";
inline constexpr std::string_view kWindowCaption = "Uninstaller by brenwick";
inline constexpr std::string_view kWelcome =
    "Welcome to the Maintenace program. This program lets you modify the current installation.";
inline constexpr std::string_view kQuestion = "Remove all installed features now?";
inline constexpr std::string_view kNext = "Next >";
inline constexpr std::string_view kCancel = "Cancel";
inline constexpr std::string_view kFinish = "Finish";
inline constexpr std::string_view kMissingLog = "ERROR: Missing uninstall log file!!";
// In the question's place when the log is there but cannot be read.
inline std::string unreadableLog(const std::string& reason) {
  return "ERROR: The uninstall log file cannot be read (" + reason + ").";
}
// Shown, and nothing done, when the 8-bit Windows program cannot name its own
// folder: its name has characters outside the system's code page, and the
// volume keeps no short names to reach it by.
inline std::string unusableFolder(const std::string& shown) {
  return "The name of the uninstaller's folder has characters this program cannot use:\n\n" +
         shown +
         "\n\nNothing was removed. Give the folder a name in the system's own letters, or "
         "turn on short (8.3) names for its drive, and start the uninstaller again.";
}
inline constexpr std::string_view kConfirmation =
    "Do you want to completely remove the selected application and all of its features?";
inline constexpr std::string_view kConfirmationTitle = "Information";
inline constexpr std::string_view kWorkingStatus = "Deleting files...pleas wait";

inline std::string removeQuestion(const std::string& product) {
  return "Remove all installed features of " + product + " now?";
}
inline std::string nextHint(const std::string& product) {
  return "Uninstall the " + product + " from you system!";
}
inline std::string cancelHint(const std::string& product) {
  return "Exit program - whithout uninstalling " + product + "!";
}
inline std::string workingMessage(const std::string& product) {
  return "The Install Wizard is moving " + product + ".";
}
inline std::string finishedStatus(const std::string& product) {
  return "The " + product +
         " are removed from your system! Click Finish to exit the Uninstall wizard.";
}

// Shown instead of the closing text when some items of the log could not be
// removed: the status line says so, and the question's place above it names
// the first few and where the full list is.
inline std::string finishedWithLeftoversStatus(const std::string& product) {
  return "The " + product +
         " are removed from your system, except the items named above. Click Finish to exit "
         "the Uninstall wizard.";
}
// An item that stayed, named for the window by what it is; `name` is the
// last part of its path or key.
inline std::string stayedItem(core::ItemKind kind, const std::string& name) {
  switch (kind) {
    case core::ItemKind::Folder:
      return "the folder " + name;
    case core::ItemKind::ShortcutFolder:
      return "the shortcut folder " + name;
    case core::ItemKind::File:
      return "the file " + name;
    case core::ItemKind::RegistryKey:
      return "the registry key " + name;
    case core::ItemKind::RenamedFile:
      return "the switched-off file " + name;
    case core::ItemKind::SceneryLibrary:
    case core::ItemKind::SceneryAreas:
      return "the product's areas in " + name;
    case core::ItemKind::UninstallLog:
      return "the uninstall log " + name;
    case core::ItemKind::Hook:
      return "a cleanup routine of the product";
    case core::ItemKind::RunFile:
      return "the program " + name;
    case core::ItemKind::Marker:
      return "the shared parts (" + name + " could not be looked at)";
  }
  return name;
}
inline std::string leftovers(const std::string& firstNames, std::size_t more, bool sceneryLibrary,
                             const std::string& listPath) {
  std::string text = "Some items could not be removed: " + firstNames;
  if (more > 0) text += " and " + std::to_string(more) + " more";
  text += ".";
  // The library is the simulator's, not the product's: deleting it by hand
  // would take every other add-on's scenery with it.
  if (sceneryLibrary) text += " Do not delete the scenery library itself.";
  if (!listPath.empty()) text += " What to do with each is in " + listPath + ".";
  return text;
}

// The box shown after the confirmation when files the removal would change
// are in use: the first few are named, with the programs using them where
// the system tells them, and how many more there are. Its three buttons are
// Retry, Ignore and Cancel.
inline constexpr std::string_view kFilesInUseTitle = "Files in use";
inline constexpr std::size_t kFilesInUseNamed = 10;
// `atRestart`: the system removes what stays in use when the machine next
// starts (Windows). Elsewhere files in use are removed at once, and the
// programs that have them open go on using them until they end.
inline std::string filesInUse(const std::vector<std::string>& firstFiles, std::size_t more,
                              bool atRestart) {
  std::string text = "Some files of the product are in use by other programs:\n";
  for (const std::string& file : firstFiles) text += "\n" + file;
  if (more > 0) text += "\nand " + std::to_string(more) + " more";
  text += atRestart
              ? "\n\nClose these programs and click Retry. Click Ignore to go on: what cannot "
                "be removed now is removed at the next restart. Click Cancel to stop "
                "without removing anything."
              : "\n\nClose these programs and click Retry. Click Ignore to go on: the files "
                "are removed now, and the programs that have them open go on using them "
                "until they end. Click Cancel to stop without removing anything.";
  return text;
}

// Added when the look for files in use ended at its time bound (a file
// system that does not answer, say): it may not have seen everything.
inline constexpr std::string_view kInUseLookIncomplete =
    "The look for programs using these files did not finish in time: other files may be in use "
    "too.";

// Shown in the question's place when files other programs had in use (the
// simulator, most often) go when the machine next starts; after the names
// of what stayed, when something did.
inline std::string restartCompletes(std::size_t files, std::size_t folders) {
  std::string text =
      "Restart the computer to complete the removal: " +
      (files == 1 ? std::string("1 file is") : std::to_string(files) + " files are") +
      " in use and will be removed";
  if (folders > 0) {
    text += std::string(", with ") + (files == 1 ? "its " : "their ") +
            (folders == 1 ? std::string("folder") : std::to_string(folders) + " folders") + ",";
  }
  return text + " when the computer starts again.";
}

// Shown when a start finds its log claimed by a run whose window it cannot
// bring to the front, and when no claim could be made at all (the run then
// goes on without one).
inline constexpr std::string_view kOtherRunUnreachable =
    "Another run of the uninstaller on this installation is under way, but it could not be "
    "brought to the front.";
// Shown when a start finds another removal of the product under way that
// has no window to bring to the front (one without a window, started by a
// deployment tool, say); the start then ends and changes nothing.
inline constexpr std::string_view kAnotherRemoval =
    "Please wait: another removal of this product is in progress.";
inline std::string noClaim(const std::string& why) {
  return "The uninstaller cannot make sure that it runs only once on this installation: " + why +
         ".";
}

}  // namespace app::texts
