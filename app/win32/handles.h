// Handle kinds of the Win32 window, each with the call that releases it.
#pragma once

#include "platform/scoped_handle.h"
#include "platform/win32/windows_api.h"

namespace app::win32 {

struct WindowTraits {
  using Handle = HWND;
  static HWND invalid() { return nullptr; }
  static void close(HWND window) { ::DestroyWindow(window); }
};
using ScopedWindow = platform::ScopedHandle<WindowTraits>;

// Fonts, bitmaps and brushes are all released by DeleteObject, but only while
// no device context has them selected.
template <typename GdiObject>
struct GdiObjectTraits {
  using Handle = GdiObject;
  static GdiObject invalid() { return nullptr; }
  static void close(GdiObject object) { ::DeleteObject(object); }
};
using ScopedFont = platform::ScopedHandle<GdiObjectTraits<HFONT>>;
using ScopedBitmap = platform::ScopedHandle<GdiObjectTraits<HBITMAP>>;
using ScopedBrush = platform::ScopedHandle<GdiObjectTraits<HBRUSH>>;

// An icon from LoadImageA without LR_SHARED belongs to the caller.
struct IconTraits {
  using Handle = HICON;
  static HICON invalid() { return nullptr; }
  static void close(HICON icon) { ::DestroyIcon(icon); }
};
using ScopedIcon = platform::ScopedHandle<IconTraits>;

struct MemoryDcTraits {
  using Handle = HDC;
  static HDC invalid() { return nullptr; }
  static void close(HDC dc) { ::DeleteDC(dc); }
};
using ScopedMemoryDc = platform::ScopedHandle<MemoryDcTraits>;

// Selects an object into a device context and puts the previous one back.
class ScopedSelection {
 public:
  ScopedSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
  ScopedSelection(const ScopedSelection&) = delete;
  ScopedSelection& operator=(const ScopedSelection&) = delete;
  ~ScopedSelection() { ::SelectObject(dc_, previous_); }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// BeginPaint and EndPaint.
class PaintScope {
 public:
  explicit PaintScope(HWND window) : window_(window) { dc_ = ::BeginPaint(window, &paint_); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  ~PaintScope() { ::EndPaint(window_, &paint_); }

  HDC dc() const { return dc_; }
  const RECT& area() const { return paint_.rcPaint; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_ = nullptr;
};

}  // namespace app::win32
