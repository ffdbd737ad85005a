// A library that a hook library depends on (dependent_hook.cpp): the tests
// copy the hook without it to see the preview tell that the hook would not
// load.
#ifdef _WIN32
#define DEPENDENCY_EXPORT extern "C" __declspec(dllexport)
#else
#define DEPENDENCY_EXPORT extern "C" __attribute__((visibility("default")))
#endif

DEPENDENCY_EXPORT int DependencyAnswer() { return 42; }
