// What the end-to-end tests see of the desktop: windows found by their names
// through xdotool, screenshots taken with ImageMagick's import, and checks of
// a screenshot against the wizard's expected layout: the picture wherever no
// control lies, the texts rendered at their rectangles, the buttons and the
// progress bar at theirs.
#pragma once

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/picture.h"

namespace e2e {

struct Rect {
  int x, y, w, h;
};

// The controls' rectangles within the window's client area.
inline constexpr Rect kMessage{197, 85, 476, 44};
inline constexpr Rect kUninstall{200, 181, 412, 44};
inline constexpr Rect kProgress{200, 267, 449, 16};
inline constexpr Rect kStatus{200, 288, 448, 33};
inline constexpr Rect kNext{437, 463, 113, 25};
inline constexpr Rect kCancel{557, 463, 113, 25};

// Runs a shell command; its standard output, or nothing when it failed.
std::optional<std::string> run(const std::string& command);

using WindowId = unsigned long;
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// The visible window whose name is exactly `name`, if there is one.
std::optional<WindowId> findWindow(const std::string& name);
std::optional<WindowId> waitForWindow(const std::string& name, int milliseconds = 10000);
// Every visible window whose name is exactly `name`.
std::vector<WindowId> findWindows(const std::string& name);
bool waitForNoWindow(const std::string& name, int milliseconds = 10000);
Geometry geometryOf(WindowId window);
Geometry screenSize();

void click(WindowId window, int x, int y);
void pressKey(WindowId window, const std::string& key);
// Moves the mouse off every window, so that no hover look or tooltip shows.
void parkMouse();

// Whether the window lists _NET_WM_PING in its WM_PROTOCOLS, promising to
// answer the window manager's ping.
bool advertisesPing(WindowId window);
// Sends the window a _NET_WM_PING as a window manager does and waits for the
// answer, the same message sent back to the root window. The milliseconds it
// took, or nothing when no answer came in time.
std::optional<int> ping(WindowId window, int milliseconds);
// Lays a black window over the area for a while and takes it away again:
// what lay below it must be painted anew.
void coverAndUncover(const Geometry& area, int milliseconds);

// A black window laid over the area, on top of every other, with the keyboard
// focus, until the object goes: what lay below is hidden and has lost the
// focus.
class Cover {
 public:
  explicit Cover(const Geometry& area);
  Cover(const Cover&) = delete;
  Cover& operator=(const Cover&) = delete;
  ~Cover();

  WindowId window() const { return window_; }

 private:
  struct DisplayCloser {
    void operator()(void* display) const;
  };
  std::unique_ptr<void, DisplayCloser> display_;
  WindowId window_ = 0;
};

// The window that has the keyboard focus (0 when none).
WindowId focusedWindow();

// The mouse cursor as the X server shows it: its name when it was loaded by
// name, its size and a digest of its pixels (the same shape, the same digest).
struct Cursor {
  std::string name;
  int width = 0, height = 0;
  std::size_t pixels = 0;
  bool operator==(const Cursor& other) const {
    return width == other.width && height == other.height && pixels == other.pixels;
  }
};
// The cursor with the mouse at a point of the window (or of the screen when
// the window is 0).
Cursor cursorAt(WindowId window, int x, int y);

struct SurfaceDestroyer {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDestroyer>;

struct Rgb {
  int r = 0, g = 0, b = 0;
  int luminance() const { return (r * 299 + g * 587 + b * 114) / 1000; }
};

// A screenshot of a part of the screen, saved as a PNG artefact.
class Shot {
 public:
  static Shot take(const Geometry& area, const std::string& savePath);
  Rgb at(int x, int y) const;
  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& path() const { return path_; }

 private:
  Surface surface_;
  int width_ = 0, height_ = 0;
  std::string path_;
};

// Layout checks of a screenshot of the window against the background picture.
class Layout {
 public:
  explicit Layout(const app::RgbImage& picture) : picture_(picture) {}

  // Every pixel outside the given rectangles shows the picture unchanged.
  testing::AssertionResult pictureOutside(const Shot& shot,
                                          const std::vector<Rect>& controls) const;
  // The rectangle shows the picture unchanged: its control is hidden or empty.
  testing::AssertionResult pictureInside(const Shot& shot, const Rect& rect) const;
  // The rectangle shows exactly this text in white 13-pixel Arial, wrapped at
  // its width, from its top left corner.
  testing::AssertionResult showsText(const Shot& shot, const Rect& rect,
                                     const std::string& text) const;
  // A button with its frame on the rectangle's edges, this caption, and the
  // caption's colour telling whether it is enabled.
  testing::AssertionResult showsButton(const Shot& shot, const Rect& rect,
                                       const std::string& caption, bool enabled) const;
  // The progress bar on its rectangle, filled to the position (0 to 100).
  testing::AssertionResult showsProgress(const Shot& shot, int position) const;

  // How well the white text in the rectangle matches the text rendered
  // there: intersection over union of the two ink masks, 0 to 1.
  double textMatch(const Shot& shot, const Rect& rect, const std::string& text) const;

 private:
  Rgb pictureAt(int x, int y) const;
  const app::RgbImage& picture_;
};

}  // namespace e2e
