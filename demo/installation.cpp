// Lays out the demonstration installation.
#include "demo/installation.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/rules.h"

namespace demo {

// Folders come first because the stream cannot create them; create_directories throws on its own
// failure. Binary mode keeps the CR LF made by crlf byte for byte, and a stream that failed to
// open also fails the flush, so both cases raise.
void writeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

namespace {

void makeFolder(const std::string& path) { std::filesystem::create_directories(path); }

// Puts a CR before every LF, e.g. "a\nb" becomes "a\r\nb"; text already in CR LF would get a
// second CR.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

Installation layOut(platform::System& system, const std::string& rootFolder,
                    const Options& options) {
  const char sep = system.separator();
  // Adds the separator only between parts and only when the path so far does not already end with
  // it, e.g. root "/tmp/x/" and "Addon" give "/tmp/x/Addon".
  auto join = [&](std::initializer_list<std::string> parts) {
    std::string path;
    for (const std::string& part : parts) {
      if (!path.empty() && path.back() != sep) path += sep;
      path += part;
    }
    return path;
  };

  Installation in;
  in.root = rootFolder;
  // rootFolder must not be empty; with the separator appended, later joins and concatenations
  // never miss one.
  if (in.root.back() != sep) in.root += sep;
  in.programFolder = join({in.root, "Addon"}) + sep;
  in.programPath = in.programFolder + options.programName;
  in.logPath = in.programFolder + "Uninstall.log";
  const std::string sim = join({in.root, "Sim"}) + sep;
  in.sceneryLibrary = sim + "Scenery.cfg";
  in.sceneryBackup = sim + sep + core::sceneryBackupName(options.productName, system.pathStyle());
  in.productFolder = join({sim, "Addon Scenery", "My Airfield"});
  in.sharedFolder = join({sim, "Addon Scenery", "Brenwick Shared"});
  in.sharedMarker = join({sim, "Addon Scenery", "Brenwick Other Product"});
  in.manualFile = join({in.root, "Documents", "My Airfield Manual.txt"});
  in.shortcutFolder = join({in.root, "Start Menu", "Brenwick", "My Airfield"});
  // Both names are stored without extension; the files written below add ".off" and
  // ".bgl.off_dex".
  in.switchedOff = join({sim, "Scenery", "World", "scenery", "AP_MYAF"});
  in.switchedOffDex = join({sim, "Scenery", "World", "scenery", "EX_MYAF"});
  in.registryKey = options.registryKey;
  in.otherFile = join({sim, "Addon Scenery", "Other Airport.txt"});

  // The scenery library: a general section, the simulator's own areas, the
  // product's area and one of another vendor, written in CR LF without blank
  // lines, a form every profile service rewrites byte for byte.
  const std::string head =
      "[General]\nTitle=World Scenery\nDescription=Scenery data\n"
      "Clean_on_Exit=TRUE\n"
      "[Area.001]\nTitle=Default Terrain\nLocal=Scenery\\World\nLayer=1\nActive=TRUE\n"
      "Required=TRUE\n";
  // The product's area lies between the simulator's area and the shared area, so removing it must
  // close the gap between the neighbouring sections.
  const std::string product = "[Area.002]\nTitle=" + options.productName +
                              "\nLocal=" + in.productFolder +
                              "\nLayer=2\nActive=TRUE\nRequired=FALSE\n";
  const std::string shared = "[Area.003]\nTitle=Brenwick Shared Library\nLocal=" + in.sharedFolder +
                             "\nLayer=3\nActive=TRUE\nRequired=FALSE\n";
  const std::string tail =
      "[Area.004]\nTitle=Other Airport\nLocal=Addon Scenery\\Other Airport\nLayer=4\n"
      "Active=TRUE\nRequired=FALSE\n";
  in.sceneryLibraryOriginal = crlf(head + product + shared + tail);
  // The product's area always goes; the shared area stays only while another product still uses
  // it.
  in.sceneryLibraryExpected = crlf(options.sharedInUse ? head + shared + tail : head + tail);
  writeFile(in.sceneryLibrary, in.sceneryLibraryOriginal);

  writeFile(join({in.productFolder, "scenery", "MYAF.bgl"}), "BGL scenery data");
  writeFile(join({in.productFolder, "texture", "MYAF_grass.dds"}), "texture data");
  writeFile(join({in.sharedFolder, "scenery", "BW_objects.bgl"}), "shared objects");
  writeFile(in.otherFile, "another vendor's file");
  writeFile(in.manualFile, "How to fly into My Airfield.");
  writeFile(join({in.shortcutFolder, "My Airfield Manual.lnk"}), "shortcut");
  writeFile(join({in.shortcutFolder, "Uninstall My Airfield.lnk"}), "shortcut");
  writeFile(in.switchedOff + ".off", "switched-off scenery");
  writeFile(in.switchedOffDex + ".bgl.off_dex", "switched-off scenery");
  // The log's Shared-Folder-Option entry names this folder, which exists only when sharedInUse is
  // set.
  if (options.sharedInUse) makeFolder(in.sharedMarker);

  // Creating the subkeys also creates the product's key as their parent.
  createRegistryKey(in.registryKey + "\\Settings\\Display");
  createRegistryKey(in.registryKey + "\\Registration");

  // The log is built with LF, and each section ends with a blank line; crlf converts the whole
  // text just before it is written.
  std::string log = "[General]\nName=" + options.productName + "\n\n";
  if (!options.runFile.empty()) log += "[Run]\nRun-File=" + options.runFile + "\n\n";
  log += "[Path]\n1=" + in.productFolder + "\n\n";
  log += "[File]\n1=" + in.manualFile + "\n\n";
  log += "[ShortCut]\n1=" + in.shortcutFolder + "\n\n";
  log += "[Registry]\n1=" + in.registryKey + "\n\n";
  log += "[Scenery.cfg]\nPath=" + in.sceneryLibrary + "\n1=" + options.productName + "\n\n";
  log += "[Rename_File]\n1=" + in.switchedOff + "\n\n";
  log += "[Rename_File_DEX]\n1=" + in.switchedOffDex + "\n\n";
  log += "[Shared-Folder]\n1=" + in.sharedFolder + "\n\n";
  log += "[Shared-Folder-Option]\n1=" + in.sharedMarker + "\n\n";
  log += "[Shared_Scenery.cfg]\n1=Brenwick Shared Library\n\n";
  if (!options.hookLibrary.empty()) {
    // Fields are joined by "@": library, routine name, then three texts, the middle one empty.
    log += "[DLL_RUN]\n1=" + options.hookLibrary + "@Record@" + options.productName + "@@" +
           in.programFolder + "\n\n";
    log += "[DLL_RUN_SHARED]\n1=" + options.hookLibrary + "@Record@Brenwick Shared@@\n\n";
  }
  writeFile(in.logPath, crlf(log));
  return in;
}

// One fixed order; the layout tool appends HOOK_LIBRARY and RUN_FILE after these.
std::vector<std::pair<std::string, std::string>> namedPaths(const Installation& in) {
  return {
      {"ROOT", in.root},
      {"PROGRAM_FOLDER", in.programFolder},
      {"PROGRAM_PATH", in.programPath},
      {"LOG_PATH", in.logPath},
      {"SCENERY_LIBRARY", in.sceneryLibrary},
      {"SCENERY_BACKUP", in.sceneryBackup},
      {"PRODUCT_FOLDER", in.productFolder},
      {"SHARED_FOLDER", in.sharedFolder},
      {"MANUAL_FILE", in.manualFile},
      {"SHORTCUT_FOLDER", in.shortcutFolder},
      {"SWITCHED_OFF", in.switchedOff},
      {"SWITCHED_OFF_DEX", in.switchedOffDex},
      {"REGISTRY_KEY", in.registryKey},
      {"OTHER_FILE", in.otherFile},
  };
}

}  // namespace demo
