// A demonstration installation of the add-on "My Airfield" on real folders:
// the product's folders and files, a scenery library with the product's area
// between other areas, switched-off scenery files, a registry key with
// subkeys, a hook library entry, a run file, and the uninstall log that lists
// it all. The demo program and the tests lay it out in a temporary folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"

namespace demo {

struct Options {
  std::string productName = "My Airfield";
  std::string programName = "Uninstall.exe";  // the uninstaller's file name
  std::string hookLibrary;   // library with a Record routine; no hook entry when empty
  std::string runFile;       // program to name as the run file; none when empty
  bool sharedInUse = false;  // another product still uses the shared parts
  std::string registryKey = "SOFTWARE\\Brenwick\\My Airfield";  // below HKEY_LOCAL_MACHINE
};

struct Installation {
  std::string root;           // everything lies below; ends with the separator
  std::string programFolder;  // the uninstaller's folder; ends with the separator
  std::string programPath;    // where the uninstaller would lie (not created)
  std::string logPath;
  std::string sceneryLibrary;
  std::string sceneryBackup;           // where the removal run puts its backup
  std::string sceneryLibraryOriginal;  // the library's bytes as laid out
  std::string sceneryLibraryExpected;  // the library's bytes once the product's areas are gone
  std::string productFolder;           // "Path"
  std::string sharedFolder;            // "Shared-Folder"
  std::string sharedMarker;            // "Shared-Folder-Option"
  std::string manualFile;              // "File"
  std::string shortcutFolder;          // "ShortCut"
  std::string switchedOff;             // "Rename_File": name without extension
  std::string switchedOffDex;          // "Rename_File_DEX": name without extension
  std::string registryKey;             // "Registry", below HKEY_LOCAL_MACHINE
  std::string otherFile;               // a file of another product that must stay
};

// Lays the installation out below `root` (an existing, empty folder). Throws
// std::runtime_error when a file cannot be written.
Installation layOut(platform::System& system, const std::string& root, const Options& options);

// The installation's paths by name (ROOT, PROGRAM_FOLDER, ...), in one order,
// for the tools that hand them to scripts and tests.
std::vector<std::pair<std::string, std::string>> namedPaths(const Installation& installation);

// Writes the bytes as the whole file, making the folders it lies in; raises
// when it cannot. The demo, the tests and the benchmarks all write files so.
void writeFile(const std::string& path, const std::string& bytes);

// Creates a registry key below HKEY_LOCAL_MACHINE with all missing parents.
void createRegistryKey(const std::string& path);
bool registryKeyExists(const std::string& path);
// Sets a text value of the key, made with its parents when missing: a string
// value on Windows, a file of that name in the key's folder on POSIX.
void setRegistryText(const std::string& key, const std::string& name, const std::string& text);

}  // namespace demo
