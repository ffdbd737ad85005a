// The checks of an uninstall log, one function a finding, by family. The
// table (table.cpp) registers each with its tag, severity and explanation;
// a new check is a function in its family's file and a row of the table.
#pragma once

#include "tools/preview/checks/context.h"

namespace preview::checks {

// The log's text: its encoding, sections and lines (log_text.cpp).
void utf16(CheckContext& c);
void nulByte(CheckContext& c);
void sectionNames(CheckContext& c);  // misspelt-section, unknown-section
void repeatedSection(CheckContext& c);
void repeatedKey(CheckContext& c);
void noName(CheckContext& c);
void hashComments(CheckContext& c);  // hash-comment-deletes, hash-comment
void removesNothing(CheckContext& c);

// Paths of files and folders (paths.cpp).
void rootPath(CheckContext& c);
void relative(CheckContext& c);
void dotsInPath(CheckContext& c);
void badCharacters(CheckContext& c);
void unexpanded(CheckContext& c);
void doubledSeparator(CheckContext& c);
void absentPath(CheckContext& c);
void wellKnownFolder(CheckContext& c);
void uninstallerFolder(CheckContext& c);
void duplicatePlace(CheckContext& c);
void insideListedFolder(CheckContext& c);
void leavesProductFolders(CheckContext& c);
void pathKindMismatch(CheckContext& c);  // path-is-file, file-is-folder
void wouldStay(CheckContext& c);

// Registry keys (registry.cpp).
void rootKey(CheckContext& c);
void dotsInKey(CheckContext& c);
void hivePrefix(CheckContext& c);
void keySlash(CheckContext& c);
void absentKey(CheckContext& c);
void sharedKey(CheckContext& c);
void simulatorKey(CheckContext& c);
void duplicateKey(CheckContext& c);
void makerKey(CheckContext& c);
void uninstallEntry(CheckContext& c);  // uninstall-entry-kept, no-quiet-uninstall

// Hooks and the run file (hooks.cpp).
void hookFields(CheckContext& c);
void absentHookLibrary(CheckContext& c);
void hookLibraryFails(CheckContext& c);  // hook-library-fails, hook-routine-missing
void runFile(CheckContext& c);           // run-file-missing, run-file-not-program

// The scenery library (scenery.cpp).
void sceneryPath(CheckContext& c);     // path-not-library, path-key-case
void areaBeforePath(CheckContext& c);  // area-before-path, no-scenery-path
void areas(CheckContext& c);           // area-outside, area-erases-nothing
void absentLibrary(CheckContext& c);
void simulatorFolder(CheckContext& c);  // simulator-folder, shared-scenery-folder
void areaTextRepeated(CheckContext& c);
void areaTextCase(CheckContext& c);

}  // namespace preview::checks
