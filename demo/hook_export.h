// How a hook routine is exported: under its plain C name, in the standard
// Windows calling convention on Windows (arguments pushed right to left,
// removed by the callee), as the uninstaller looks it up and calls it.
#pragma once

#ifdef _WIN32
#define HOOK_EXPORT extern "C" __declspec(dllexport)
#define HOOK_CALL __stdcall
#else
#define HOOK_EXPORT extern "C" __attribute__((visibility("default")))
#define HOOK_CALL
#endif
