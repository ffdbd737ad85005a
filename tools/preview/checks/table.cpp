// The table of the preview's checks: every finding's tag with its severity,
// its explanation (--explain) and the check that raises it. A check that
// raises several tags is registered with each; it runs once.
#include <array>

#include "tools/preview/checks/families.h"
#include "tools/preview/tags.h"

namespace preview {
namespace {

using checks::CheckContext;
using namespace checks;  // the check functions of the families

// Each Tag gives, in order, the finding's tag, its severity, the --explain text, the advice shown
// with it and the check that raises it. The array's element type and length are deduced from these
// initializers, so a row is added or removed without touching a count. Where one check raises two
// tags, both rows name it: areaBeforePath, for one, raises "area-before-path" when [Scenery.cfg]
// has a "Path" entry somewhere after the area text, and "no-scenery-path" when it has none at all,
// in which case every shared area text is flagged as well.
constexpr std::array kTable{
    Tag{"utf16", Severity::Info,
        "The log is UTF-16 text. The uninstaller reads it; other readers of profile files may "
        "not.",
        "Write the log as 8-bit text in the system's code page, as installers do.", utf16},
    Tag{"nul-byte", Severity::Warning,
        "The log holds a NUL byte; the name or value it stands in ends there.",
        "Remove the NUL byte from the log.", nulByte},
    Tag{"misspelt-section", Severity::Warning,
        "A section name differs from a known one only by case, hyphen or underscore.",
        "Spell the section as the format does.", sectionNames},
    Tag{"unknown-section", Severity::Warning,
        "A section the uninstaller does not know; it never reads it.",
        "Rename it to a section of the format, or remove it.", sectionNames},
    Tag{"repeated-section", Severity::Warning,
        "A second section of one name; the uninstaller reads only the first.",
        "Merge the two sections.", repeatedSection},
    Tag{"repeated-key", Severity::Warning,
        "A key appears twice in one section; the second line's value is never used.",
        "Give every entry a key of its own.", repeatedKey},
    Tag{"no-name", Severity::Warning, "A line \"=value\" without a name.",
        "Give every entry a name of its own.", noName},
    Tag{"hook-fields", Severity::Warning, "A hook entry with other than five fields.",
        "Write hook entries as library@routine@first@second@third.", hookFields},
    Tag{"root", Severity::Warning,
        "A value names a drive, share, mount point or file-system root, or HKEY_LOCAL_MACHINE "
        "or a key directly below it; the uninstaller never deletes it.",
        "Name the product's own folder or key.",
        [](CheckContext& c) {
          // The lambda runs the path check and then the key check under the one tag, so the single
          // "root" row covers both the file-system roots and the registry keys its explanation
          // lists.
          rootPath(c);
          rootKey(c);
        }},
    Tag{"relative", Severity::Warning, "A relative path; the uninstaller never acts on it.",
        "Write the full path.", relative},
    Tag{"dots", Severity::Warning, "A \".\" or \"..\" component in a path or key.",
        "Write the place itself.",
        [](CheckContext& c) {
          // As with "root", one lambda runs the path check first and the key check second, so a
          // "." or ".." component is reported under "dots" whether it sits in a path or in a
          // registry key.
          dotsInPath(c);
          dotsInKey(c);
        }},
    Tag{"bad-characters", Severity::Warning, "Characters a path cannot hold.",
        "Write the path as it is on the disk.", badCharacters},
    Tag{"area-before-path", Severity::Warning,
        "An area text before the \"Path\" entry of [Scenery.cfg]; it erases nothing.",
        "Put the \"Path\" entry first.", areaBeforePath},
    Tag{"no-scenery-path", Severity::Warning,
        "Area texts but no \"Path\" entry naming the scenery library; they erase nothing.",
        "Add the \"Path\" entry of the scenery library.", areaBeforePath},
    Tag{"path-key-case", Severity::Warning, "A \"path\" key in other case, read as an area text.",
        "Write the key as \"Path\".", sceneryPath},
    Tag{"path-not-library", Severity::Warning,
        "\"Path\" names another file than Scenery.cfg: the library in that folder is backed up "
        "and edited, the named file stays as it is.",
        "Name Scenery.cfg in the simulator's folder.", sceneryPath},
    Tag{"area-erases-nothing", Severity::Warning, "An area text that takes out no area.",
        "Check the text against the area's title in the scenery library.", areas},
    Tag{"area-outside", Severity::Error,
        "An area text takes out an area that is not the product's: its title is not the text, "
        "and its Local folder lies outside every folder the log removes and holds no file the "
        "log lists. Most likely another product's area whose title occurs in the text.",
        "Make the area text the product's own area title, long enough to occur in no other.",
        areas},
    // What names nothing, and what takes others' data.
    Tag{"absent", Severity::Warning,
        "An entry that deletes or renames, a registry key, the scenery library or a hook library "
        "names nothing on this machine: most likely a typo, and the removal leaves the real thing "
        "behind.",
        "Run the check right after a test install, and write the path or key as the installer "
        "puts it in place.",
        [](CheckContext& c) {
          // Four checks share the "absent" tag and run in this order: paths that are deleted or
          // renamed, registry keys, hook libraries, and last the scenery library named by "Path".
          absentPath(c);
          absentKey(c);
          absentHookLibrary(c);
          // Only [Scenery.cfg] entries whose key names the scenery library and whose value names
          // one place are looked at; the finding is raised only when the system reports that place
          // as Absent, so any other presence raises nothing here. Its message also says that the
          // area texts then act on no scenery library.
          absentLibrary(c);
        }},
    Tag{"well-known-folder", Severity::Error,
        "A folder to delete is or holds the user's home or one of the user's or the system's "
        "well-known folders (documents, desktop, program files, the Windows folder, /usr, /etc, "
        "...).",
        "Name the product's own folder below it.", wellKnownFolder},
    Tag{"simulator-folder", Severity::Error,
        "A folder to delete is or holds the simulator's own folder: the folder of the scenery "
        "library the log's \"Path\" names, or a folder at or above a listed path that holds a "
        "scenery library (Scenery.cfg, in any case).",
        "Name the product's own folder below the simulator's.", simulatorFolder},
    Tag{"shared-scenery-folder", Severity::Error,
        "A folder to delete holds the Local folder of a scenery area the log does not take out: "
        "most likely the add-on scenery folder other products share.",
        "Name the product's own scenery folder below it.", simulatorFolder},
    Tag{"simulator-key", Severity::Error,
        "A registry key to delete records where the simulator is (a value naming its folder or "
        "scenery library) and nothing of the product: most likely the simulator's own key.",
        "Name the product's own key.", simulatorKey},
    Tag{"shared-key", Severity::Error,
        "A registry key to delete holds the product's own key beside keys the log does not name: "
        "most likely the maker's key, shared by several products.",
        "Name the product's own key; list the maker's key only in the last product to go.",
        sharedKey},
    Tag{"hash-comment-deletes", Severity::Error,
        "A line starting with \"#\" in a section that deletes: only \";\" starts a comment, so "
        "the line is an entry and the uninstaller acts on it.",
        "Remove the line, or write \";\" in front of it to make it a comment.", hashComments},
    Tag{"hash-comment", Severity::Warning,
        "A line starting with \"#\": only \";\" starts a comment, so the line is an entry.",
        "Remove the line, or write \";\" in front of it to make it a comment.", hashComments},
    Tag{"hive-prefix", Severity::Warning,
        "A Registry value starts with HKEY_LOCAL_MACHINE\\ (or HKLM\\, or another top key): it "
        "names a key of that name below HKEY_LOCAL_MACHINE and silently matches nothing.",
        "Write the key below HKEY_LOCAL_MACHINE without it: SOFTWARE\\Maker\\Product.", hivePrefix},
    Tag{"key-slash", Severity::Warning,
        "A Registry value separates its names with \"/\": Windows takes \"/\" as part of a "
        "key's name, so there it names one key directly below HKEY_LOCAL_MACHINE, never deleted.",
        "Separate the key names with \"\\\".", keySlash},
    Tag{"unexpanded", Severity::Info,
        "A value holds \"~\", \"$NAME\" or \"%NAME%\": the uninstaller never expands them.",
        "Write the path in full, as the installer found it.", unexpanded},
    Tag{"doubled-separator", Severity::Info, "A path holds doubled separators.",
        "Write each separator once.", doubledSeparator},
    Tag{"run-file-missing", Severity::Warning, "The run file does not exist; nothing is launched.",
        "Name the program the installer puts in place, or remove [Run].", runFile},
    Tag{"uninstaller-folder", Severity::Info,
        "A folder entry is or holds the uninstaller's own folder: the removal deletes the log and "
        "the uninstaller with it.",
        "Nothing, where that is meant; the uninstaller removes itself on Finish either way.",
        uninstallerFolder},
    Tag{"hook-library-fails", Severity::Warning,
        "A hook library that would not load into the uninstaller: not a library of its kind, "
        "damaged or cut short, or a library it depends on cannot be found. The hook is not "
        "called. The library is read as a file, never loaded: what its load-time code would do "
        "is not seen.",
        "Ship the library built for the uninstaller (32-bit on Windows) with everything it "
        "depends on, where the loader finds it, and try the log again after a test install.",
        hookLibraryFails},
    Tag{"hook-routine-missing", Severity::Warning,
        "The hook library loads but exports no routine of the name the entry gives; the hook is "
        "not called.",
        "Export the routine under that plain name (undecorated, extern \"C\"), or correct the "
        "name in the log.",
        hookLibraryFails},
    Tag{"run-file-not-program", Severity::Warning,
        "The run file is no program: it is opened with the application for its type (on Linux "
        "with xdg-open), and the parameter the uninstaller passes, its own folder, does not "
        "reach it.",
        "Name a program (on Linux an executable file; on Windows .exe, .com, .bat or .cmd), or "
        "expect the file to be opened as a document.",
        runFile},
    // Repetition, overlaps and what would stay.
    Tag{"duplicate-entry", Severity::Warning,
        "An entry names a place or key that an earlier entry of its kind names already: the run "
        "finds nothing there the second time. The counts of changes count it once.",
        "List every place and key once.",
        [](CheckContext& c) {
          // Places and keys are checked one after the other under the single "duplicate-entry"
          // tag, places first.
          duplicatePlace(c);
          duplicateKey(c);
        }},
    Tag{"inside-listed-folder", Severity::Info,
        "A File entry names a file inside a folder the log removes with everything in it.",
        "Nothing, where the list of files is kept for its own sake; otherwise leave the entry out.",
        insideListedFolder},
    Tag{"leaves-product-folders", Severity::Warning,
        "A path whose \".\" or \"..\" components take it out of every folder the log removes; "
        "the finding names where it lands, often another product's folder.",
        "Write the product's own place without \".\" or \"..\".", leavesProductFolders},
    Tag{"maker-key", Severity::Warning,
        "A Registry key two levels below HKEY_LOCAL_MACHINE (SOFTWARE\\Maker) that holds another "
        "key the log lists, or keys or values the log does not name: most likely the maker's key.",
        "Name the product's own key below it; list the maker's key only in the last product to "
        "go.",
        makerKey},
    Tag{"path-is-file", Severity::Warning,
        "A folder entry (Path, Shared-Folder, ShortCut) names a file: the run deletes folders "
        "only there, and the file stays.",
        "List the file in [File].", pathKindMismatch},
    Tag{"file-is-folder", Severity::Warning,
        "A File entry names a folder: the run deletes files only there, and the folder stays.",
        "List the folder in [Path].", pathKindMismatch},
    Tag{"area-text-repeated", Severity::Info,
        "An area text given twice: the second erases nothing the first did not.",
        "Give each area text once.", areaTextRepeated},
    Tag{"area-text-case", Severity::Warning,
        "An area text holds an area's title only in another case: titles are matched case and "
        "all, so the area stays. The finding names the title.",
        "Write the title as the scenery library does.", areaTextCase},
    Tag{"removes-nothing", Severity::Warning,
        "The log lists nothing to remove, rename, erase, call or launch: the uninstaller deletes "
        "the log and nothing else.",
        "Check that the installer wrote its lists into the log.", removesNothing},
    Tag{"would-stay", Severity::Warning,
        "An item the run would not remove, as it records it: a read-only file, a rename whose "
        "working name is taken, ... The finding tells why.",
        "Make the installer leave the item removable, or expect it to stay.", wouldStay},
    Tag{"uninstall-entry-kept", Severity::Warning,
        "The product's entry in the system's list of installed programs (a key below "
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall naming the product or the "
        "uninstaller's folder) stays after the removal: the log does not list it.",
        "List the entry's key in [Registry].", uninstallEntry},
    Tag{"no-quiet-uninstall", Severity::Info,
        "The product's entry in the list of installed programs has no quiet command "
        "(QuietUninstallString) naming the uninstaller with /S: deployment tools cannot remove "
        "the product unattended.",
        "Write QuietUninstallString: the uninstaller's path in quotes, then /S.", uninstallEntry},
    // Of the vendor's overrides file, not of the log: raised where the
    // overrides are applied (applyOverrides), after every check.
    Tag{"unused-override", Severity::Info,
        "A line of the overrides file matches no finding of the log: the finding it was written "
        "for is gone, or its tag or entry is mistyped.",
        "Remove the line, or correct its tag or entry.", [](CheckContext&) {}},
};

}  // namespace

// The span views kTable, which has static storage duration, so a caller may keep it for as long as
// the program runs. Rows come in table order, and the "unused-override" row is among them even
// though its check does nothing: the row is kept so that its severity and explanation are known.
std::span<const Tag> allTags() { return kTable; }

}  // namespace preview
