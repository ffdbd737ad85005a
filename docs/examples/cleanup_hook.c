/* A minimal hook library for the uninstall log's [DLL_RUN] section.
 *
 * The log entry
 *     1=C:\Program Files\My Airfield\cleanup.dll@Cleanup@My Airfield@@C:\Sim\
 * makes the uninstaller load cleanup.dll, call Cleanup("My Airfield", NULL,
 * "C:\Sim\") once, and release the library. An empty field arrives as a null
 * pointer; the result is ignored.
 *
 * Windows:  i686-w64-mingw32-gcc -shared -o cleanup.dll cleanup_hook.c -Wl,--kill-at
 *           (--kill-at exports "Cleanup", not "Cleanup@12", as GetProcAddress
 *           looks it up; with MSVC use a .def file: EXPORTS Cleanup)
 * Linux:    gcc -shared -fPIC -o cleanup.so cleanup_hook.c
 */
#include <stddef.h>

#ifdef _WIN32
#define HOOK_EXPORT __declspec(dllexport)
#define HOOK_CALL __stdcall /* the callee removes the arguments */
#else
#define HOOK_EXPORT __attribute__((visibility("default")))
#define HOOK_CALL
#endif

/* Any of the three texts may be NULL. Return normally: never end the
 * process, never leave a C++ exception or a longjmp out of the routine. */
HOOK_EXPORT void HOOK_CALL Cleanup(const char* product, const char* unused, const char* folder) {
  (void)unused;
  if (product == NULL || folder == NULL) return;
  /* Undo what the installer did outside the folders the log lists, for
   * example a line the installer added to another program's settings. */
}
