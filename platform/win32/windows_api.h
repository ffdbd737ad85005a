// Win32 only: the one place that includes <windows.h>. Every file that needs
// the Windows API includes this header instead, so that all of them see the
// same declarations: WIN32_LEAN_AND_MEAN leaves out the rarely used parts
// (sockets, OLE, cryptography) and NOMINMAX keeps <windows.h> from defining
// min and max as macros, which would break std::min and std::max.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
