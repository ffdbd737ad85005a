// Identifiers of the Windows program's resources, shared by the resource
// script and the code that loads them. The resource compiler understands
// only the preprocessor, so each identifier is a macro first.
#ifndef UNINSTALLER_RESOURCES_RESOURCE_IDS_H
#define UNINSTALLER_RESOURCES_RESOURCE_IDS_H

// The program's icon, also the window's.
#define UNINSTALLER_ICON_ID 1

#ifndef RC_INVOKED
inline constexpr int kIconResourceId = UNINSTALLER_ICON_ID;
#endif

#endif
