// Desktop access through xdotool and ImageMagick, and the layout checks.
#include "tests/e2e/screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <pango/pangocairo.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/paths.h"
#include "tests/e2e/process.h"

namespace e2e {
namespace {

// Deleters that let unique_ptr release popen pipes, Cairo contexts, Pango layouts and font
// descriptions whenever a function returns.
struct PipeCloser {
  void operator()(std::FILE* pipe) const { pclose(pipe); }
};
struct CairoDestroyer {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct LayoutUnref {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
struct FontFree {
  void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};

// A mask of the pixels of a rectangle, and the box around its set pixels.
struct Mask {
  int width = 0, height = 0;
  std::vector<bool> ink;
  // fitBox gives an empty mask right = -1 and left = width, so every check for an empty box is
  // right < left.
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left

  // Pixels are stored row by row, so (x, y) is at y * width + x. Callers must keep x and y inside
  // the mask.
  bool at(int x, int y) const { return ink[static_cast<std::size_t>(y * width + x)]; }
  int count() const { return static_cast<int>(std::count(ink.begin(), ink.end(), true)); }
  // Recomputes the inclusive box around every set pixel by scanning the whole mask.
  void fitBox() {
    left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (!at(x, y)) continue;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  }
};

// The text as the window's toolkit renders it with Pango: the coverage of
// each pixel, set where it is at least half.
Mask renderText(const std::string& text, const char* family, int pixelSize, int width, int height,
                bool wrap) {
  // An A8 surface holds one coverage byte per pixel and starts at zero, so only the drawn text has
  // ink.
  const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
  const std::unique_ptr<cairo_t, CairoDestroyer> cr(cairo_create(surface.get()));
  const std::unique_ptr<PangoLayout, LayoutUnref> layout(pango_cairo_create_layout(cr.get()));
  const std::unique_ptr<PangoFontDescription, FontFree> font(pango_font_description_new());
  pango_font_description_set_family(font.get(), family);
  // Sizes are given in Pango units, PANGO_SCALE per pixel, so 13 means a 13-pixel font whatever
  // the screen's resolution.
  pango_font_description_set_absolute_size(font.get(), pixelSize * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  // With wrap, the layout is limited to the mask's width and breaks between words. Without it, the
  // text stays on one line and may run past the right edge.
  if (wrap) {
    pango_layout_set_width(layout.get(), width * PANGO_SCALE);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD);
  }
  pango_layout_set_text(layout.get(), text.c_str(), -1);
  pango_cairo_show_layout(cr.get(), layout.get());
  cairo_surface_flush(surface.get());

  Mask mask{width, height, std::vector<bool>(static_cast<std::size_t>(width * height)), 0, 0,
            -1,    -1};
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  // Rows of a Cairo surface can be padded, so a row starts at y * stride rather than at y * width.
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A coverage of 128 or more out of 255 is at least half.
      mask.ink[static_cast<std::size_t>(y * width + x)] = data[y * stride + x] >= 128;
    }
  }
  mask.fitBox();
  return mask;
}

// Intersection over union of two masks laid over each other with their
// boxes' top left corners together.
double overlap(const Mask& a, const Mask& b) {
  // When either box is empty, two masks without any ink match fully, and one with ink against one
  // without match not at all.
  if (a.right < a.left || b.right < b.left) return (a.count() == 0 && b.count() == 0) ? 1.0 : 0.0;
  // The compared area spans the wider and the taller of the two boxes. For example, a box 10 wide
  // (left 2, right 11) against one 8 wide gives w = 10.
  const int w = std::max(a.right - a.left, b.right - b.left) + 1;
  const int h = std::max(a.bottom - a.top, b.bottom - b.top) + 1;
  int both = 0, either = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int ax = a.left + x, ay = a.top + y, bx = b.left + x, by = b.top + y;
      // The larger span can reach past the edge of the smaller mask; such pixels count as unset
      // rather than being read out of range.
      const bool inA = ax < a.width && ay < a.height && a.at(ax, ay);
      const bool inB = bx < b.width && by < b.height && b.at(bx, by);
      both += inA && inB;
      either += inA || inB;
    }
  }
  // Intersection over union: for example, 40 pixels set in both and 50 in either give 0.8.
  return either == 0 ? 1.0 : static_cast<double>(both) / either;
}

// Pango takes a comma-separated list of families and uses the first one installed.
constexpr const char* kTextFamily = "Arial,Liberation Sans";
constexpr const char* kButtonFamily = "MS Sans Serif,Liberation Sans";

}  // namespace

std::optional<std::string> run(const std::string& command) {
  // Error output is dropped, so the result holds only standard output.
  std::unique_ptr<std::FILE, PipeCloser> pipe(popen((command + " 2>/dev/null").c_str(), "r"));
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  // fread returns 0 at the end of the output, which ends the loop.
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
    out.append(buffer, n);
  // pclose tells the exit status, so it is called here rather than by the
  // owner.
  if (pclose(pipe.release()) != 0) return std::nullopt;
  return out;
}

std::optional<WindowId> findWindow(const std::string& name) {
  // The name is anchored with ^ and $, so only a window named exactly this way is found. It is
  // quoted for the shell so blanks and special characters reach xdotool whole.
  const std::optional<std::string> out =
      run("xdotool search --onlyvisible --name " + platform::shellQuoted("^" + name + "$"));
  if (!out || out->empty()) return std::nullopt;
  // With several matches, stoul stops at the first newline, so only the first id is returned.
  return std::stoul(*out);
}

std::vector<WindowId> findWindows(const std::string& name) {
  std::vector<WindowId> windows;
  if (const std::optional<std::string> out =
          run("xdotool search --onlyvisible --name " + platform::shellQuoted("^" + name + "$"))) {
    std::istringstream ids(*out);
    // Ids are read until the stream fails; a failed command gives an empty list.
    for (WindowId id = 0; ids >> id;) windows.push_back(id);
  }
  return windows;
}

std::optional<WindowId> waitForWindow(const std::string& name, int milliseconds) {
  // The name is always looked for at least once, and once more after the time has run out. For
  // example, 120 ms gives checks at 0, 50, 100 and 150 ms.
  for (int waited = 0;; waited += 50) {
    if (std::optional<WindowId> window = findWindow(name)) return window;
    if (waited >= milliseconds) return std::nullopt;
    sleepMs(50);
  }
}

bool waitForNoWindow(const std::string& name, int milliseconds) {
  for (int waited = 0;; waited += 50) {
    if (!findWindow(name)) return true;
    if (waited >= milliseconds) return false;
    sleepMs(50);
  }
}

// --shell prints KEY=value lines. Keys other than X, Y, WIDTH and HEIGHT are ignored, and a failed
// command leaves every field at its default.
Geometry geometryOf(WindowId window) {
  Geometry g;
  const std::optional<std::string> out =
      run("xdotool getwindowgeometry --shell " + std::to_string(window));
  if (!out) return g;
  std::istringstream lines(*out);
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const int value = std::atoi(line.c_str() + equals + 1);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

Geometry screenSize() {
  Geometry g;
  if (const std::optional<std::string> out = run("xdotool getdisplaygeometry")) {
    // The command prints the width and the height separated by a blank; on failure, both keep
    // their defaults.
    std::istringstream(*out) >> g.width >> g.height;
  }
  return g;
}

// Without --sync: xdotool waits for a move that never comes when the mouse
// already stands at the place.
void click(WindowId window, int x, int y) {
  run("xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
      std::to_string(y) + " sleep 0.1 click 1");
}

void pressKey(WindowId window, const std::string& key) {
  // --sync makes xdotool wait until the window holds the focus before the key is sent, so the key
  // does not go to another window.
  run("xdotool windowfocus --sync " + std::to_string(window) + " key " + key);
}

// Moves the pointer to the screen's corner at 1,1 and waits 0.15 s before returning.
void parkMouse() { run("xdotool mousemove 1 1 sleep 0.15"); }

namespace {

using DisplayPointer = std::unique_ptr<Display, decltype(&XCloseDisplay)>;
// Each caller opens its own connection to the default display, which is closed when the pointer
// goes out of scope.
DisplayPointer openDisplay() { return DisplayPointer(XOpenDisplay(nullptr), &XCloseDisplay); }

}  // namespace

bool advertisesPing(WindowId window) {
  const DisplayPointer display = openDisplay();
  if (!display) return false;
  Atom* protocols = nullptr;
  int count = 0;
  // A zero return means the window has no WM_PROTOCOLS list; nothing was allocated then, so
  // nothing is freed.
  if (XGetWMProtocols(display.get(), window, &protocols, &count) == 0) return false;
  const Atom wanted = XInternAtom(display.get(), "_NET_WM_PING", False);
  const bool found = std::find(protocols, protocols + count, wanted) != protocols + count;
  XFree(protocols);
  return found;
}

std::optional<int> ping(WindowId window, int milliseconds) {
  const DisplayPointer display = openDisplay();
  if (!display) return std::nullopt;
  Display* d = display.get();
  const Window root = DefaultRootWindow(d);
  // The answer goes to the root window's substructure, where a window
  // manager would listen.
  XSelectInput(d, root, SubstructureNotifyMask);
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom pingAtom = XInternAtom(d, "_NET_WM_PING", False);
  // A stamp of its own for every ping, so a late answer to an earlier one
  // does not count.
  static std::atomic<long> stamps{1000};
  const long stamp = ++stamps;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  // The ping layout: the _NET_WM_PING atom in l[0], the stamp in l[1] and the pinged window in
  // l[2]. An answer is recognised by the same atom and stamp.
  event.xclient.data.l[0] = static_cast<long>(pingAtom);
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = static_cast<long>(window);
  const auto start = std::chrono::steady_clock::now();
  // With NoEventMask, the event goes to the client that created the window. XFlush then sends it
  // at once rather than waiting for the queue to fill.
  XSendEvent(d, window, False, NoEventMask, &event);
  XFlush(d);
  for (;;) {
    // Every queued event is taken; anything other than this ping's answer is dropped.
    while (XPending(d) > 0) {
      XEvent answer{};
      XNextEvent(d, &answer);
      if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
          static_cast<Atom>(answer.xclient.data.l[0]) == pingAtom &&
          answer.xclient.data.l[1] == stamp) {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count());
      }
    }
    // Time left before the deadline. poll sleeps on the connection's socket until an event arrives
    // or that time passes, then the loop drains the queue again.
    const auto left = milliseconds - std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count();
    if (left <= 0) return std::nullopt;
    pollfd connection{ConnectionNumber(d), POLLIN, 0};
    ::poll(&connection, 1, static_cast<int>(left));
  }
}

// The cover is a black override-redirect window, so it is placed exactly on the area, above the
// rest, without any window manager frame. The XSync calls make sure it is on screen for the whole
// wait and gone before returning.
void coverAndUncover(const Geometry& area, int milliseconds) {
  const DisplayPointer display = openDisplay();
  if (!display) return;
  Display* d = display.get();
  const int screen = DefaultScreen(d);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(d, screen);
  const Window cover =
      XCreateWindow(d, RootWindow(d, screen), area.x, area.y, static_cast<unsigned>(area.width),
                    static_cast<unsigned>(area.height), 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(d, cover);
  XSync(d, False);
  sleepMs(milliseconds);
  XDestroyWindow(d, cover);
  XSync(d, False);
}

// Closes the display connection that the Cover holds as a plain pointer.
void Cover::DisplayCloser::operator()(void* display) const {
  XCloseDisplay(static_cast<Display*>(display));
}

// Without a display, no window is made, and the destructor then finds nothing to destroy.
Cover::Cover(const Geometry& area) : display_(XOpenDisplay(nullptr)) {
  auto* d = static_cast<Display*>(display_.get());
  if (d == nullptr) return;
  const int screen = DefaultScreen(d);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(d, screen);
  window_ =
      XCreateWindow(d, RootWindow(d, screen), area.x, area.y, static_cast<unsigned>(area.width),
                    static_cast<unsigned>(area.height), 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(d, window_);
  XSync(d, False);
  // The cover also takes the input focus, so the window under it loses focus while the cover
  // exists.
  XSetInputFocus(d, window_, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
}

Cover::~Cover() {
  if (auto* d = static_cast<Display*>(display_.get()); d != nullptr && window_ != 0) {
    XDestroyWindow(d, window_);
    XSync(d, False);
  }
}

WindowId focusedWindow() {
  const DisplayPointer display = openDisplay();
  // 0 stands for no window when the display cannot be opened.
  if (!display) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display.get(), &focus, &revert);
  return focus;
}

Cursor cursorAt(WindowId window, int x, int y) {
  // With a window, the coordinates are relative to it, otherwise to the screen. The 0.25 s sleep
  // gives the window time to set its cursor before it is read.
  run("xdotool mousemove " +
      (window != 0 ? "--window " + std::to_string(window) + " " : std::string()) +
      std::to_string(x) + " " + std::to_string(y) + " sleep 0.25");
  const std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr),
                                                                   &XCloseDisplay);
  if (!display) return {};
  const std::unique_ptr<XFixesCursorImage, decltype(&XFree)> image(
      XFixesGetCursorImage(display.get()), [](void* data) { return XFree(data); });
  if (!image) return {};
  Cursor cursor;
  cursor.name = image->name != nullptr ? image->name : "";
  cursor.width = image->width;
  cursor.height = image->height;
  std::string bytes;
  for (int i = 0; i < image->width * image->height; ++i)
    bytes += std::to_string(image->pixels[i]) + ",";
  // The pixels are reduced to one hash of their decimal text, so two cursors can be compared for
  // equality without keeping the images.
  cursor.pixels = std::hash<std::string>{}(bytes);
  return cursor;
}

Shot Shot::take(const Geometry& area, const std::string& savePath) {
  Shot shot;
  shot.path_ = savePath;
  const std::string crop = std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                           std::to_string(area.x) + "+" + std::to_string(area.y);
  // The crop is WIDTHxHEIGHT+X+Y of the root window. +repage drops the page offset, so the PNG's
  // pixel 0,0 is the area's corner, and the png: prefix fixes the format whatever the file is
  // called.
  run("import -window root -crop " + crop + " +repage " + platform::shellQuoted("png:" + savePath));
  shot.surface_.reset(cairo_image_surface_create_from_png(savePath.c_str()));
  // When the PNG cannot be loaded, width_ and height_ keep their defaults, and at() then answers
  // every position with a default Rgb.
  if (cairo_surface_status(shot.surface_.get()) == CAIRO_STATUS_SUCCESS) {
    shot.width_ = cairo_image_surface_get_width(shot.surface_.get());
    shot.height_ = cairo_image_surface_get_height(shot.surface_.get());
  }
  return shot;
}

Rgb Shot::at(int x, int y) const {
  // Positions outside the shot give a default Rgb, so edge probes just beyond an image are still
  // allowed.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const unsigned char* data = cairo_image_surface_get_data(surface_.get());
  const int stride = cairo_image_surface_get_stride(surface_.get());
  std::uint32_t pixel = 0;
  // Each pixel is one native-endian 32-bit word with red in bits 16 to 23, green in 8 to 15 and
  // blue in 0 to 7, so it is copied whole and then shifted.
  std::copy_n(data + y * stride + x * 4, 4, reinterpret_cast<unsigned char*>(&pixel));
  return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
          static_cast<int>(pixel & 0xFF)};
}

Rgb Layout::pictureAt(int x, int y) const {
  const std::uint8_t* p = picture_.at(x, y);
  return {p[0], p[1], p[2]};
}

namespace {

bool inside(const Rect& r, int x, int y) {
  // Half-open: a rectangle at x 10 with w 5 covers columns 10 to 14.
  return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

int difference(Rgb a, Rgb b) {
  // The largest difference of any one channel. The checks below accept up to 4, so a pixel off by
  // 5 in blue alone counts as changed.
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

std::string describe(const Shot& shot) { return " (screenshot " + shot.path() + ")"; }

}  // namespace

testing::AssertionResult Layout::pictureOutside(const Shot& shot,
                                                const std::vector<Rect>& controls) const {
  // Sizes must match before any pixel is compared, since the loop walks the shot's size and reads
  // the picture at the same places.
  if (shot.width() != picture_.width || shot.height() != picture_.height) {
    return testing::AssertionFailure()
           << "the screenshot is " << shot.width() << "x" << shot.height() << describe(shot);
  }
  int changed = 0;
  std::string first;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      if (std::any_of(controls.begin(), controls.end(),
                      [&](const Rect& r) { return inside(r, x, y); })) {
        continue;
      }
      if (difference(shot.at(x, y), pictureAt(x, y)) > 4) {
        // Only the first changed pixel's position is kept for the message; the rest are only
        // counted.
        if (changed++ == 0) first = std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  if (changed == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << changed << " pixels outside the controls differ from the "
                                     << "picture, the first at " << first << describe(shot);
}

testing::AssertionResult Layout::pictureInside(const Shot& shot, const Rect& rect) const {
  int changed = 0;
  // Shot pixels outside the image read as a default Rgb, so a rectangle past the shot's edge shows
  // up as changed pixels.
  for (int y = rect.y; y < rect.y + rect.h; ++y) {
    for (int x = rect.x; x < rect.x + rect.w; ++x) {
      if (difference(shot.at(x, y), pictureAt(x, y)) > 4) ++changed;
    }
  }
  if (changed == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << changed << " pixels of the rectangle at " << rect.x << ","
                                     << rect.y << " differ from the picture" << describe(shot);
}

double Layout::textMatch(const Shot& shot, const Rect& rect, const std::string& text) const {
  // White text over the picture: a pixel at least half covered has gained
  // half the way from the picture to white.
  Mask seen{rect.w, rect.h, std::vector<bool>(static_cast<std::size_t>(rect.w * rect.h)), 0, 0,
            -1,     -1};
  for (int y = 0; y < rect.h; ++y) {
    for (int x = 0; x < rect.w; ++x) {
      const int under = pictureAt(rect.x + x, rect.y + y).luminance();
      const int now = shot.at(rect.x + x, rect.y + y).luminance();
      // For example, under a picture pixel of luminance 100, the threshold is (255 - 100) / 2 =
      // 77, so the pixel counts as ink once it reads 178 or more.
      seen.ink[static_cast<std::size_t>(y * rect.w + x)] = now - under > (255 - under) / 2;
    }
  }
  seen.fitBox();
  // Anchored at the rectangle's corner, not at the ink: a text drawn in the
  // wrong place must not match.
  Mask expected = renderText(text, kTextFamily, 13, rect.w, rect.h, true);
  // Both boxes are set to the whole rectangle, so overlap compares pixel for pixel at the same
  // place rather than aligning the inks.
  seen.left = seen.top = expected.left = expected.top = 0;
  seen.right = expected.right = rect.w - 1;
  seen.bottom = expected.bottom = rect.h - 1;
  return overlap(seen, expected);
}

testing::AssertionResult Layout::showsText(const Shot& shot, const Rect& rect,
                                           const std::string& text) const {
  const double match = textMatch(shot, rect, text);
  // At least 80% of the ink pixels must agree.
  if (match >= 0.8) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the text at " << rect.x << "," << rect.y << " matches \""
                                     << text << "\" only to " << match << describe(shot);
}

testing::AssertionResult Layout::showsButton(const Shot& shot, const Rect& rect,
                                             const std::string& caption, bool enabled) const {
  const int midY = rect.y + rect.h / 2;
  const int midX = rect.x + rect.w / 2;
  // The frame lies on the rectangle's edges: the picture just outside, a
  // frame line on the edge, the button's face just inside.
  const struct {
    int outsideX, outsideY, edgeX, edgeY, insideX, insideY;
  } edges[] = {
      {rect.x - 1, midY, rect.x, midY, rect.x + 2, midY},
      {rect.x + rect.w, midY, rect.x + rect.w - 1, midY, rect.x + rect.w - 3, midY},
      {midX, rect.y - 1, midX, rect.y, midX, rect.y + 2},
      {midX, rect.y + rect.h, midX, rect.y + rect.h - 1, midX, rect.y + rect.h - 3},
  };
  for (const auto& e : edges) {
    const Rgb outside = shot.at(e.outsideX, e.outsideY);
    const Rgb edge = shot.at(e.edgeX, e.edgeY);
    const Rgb face = shot.at(e.insideX, e.insideY);
    // Outside must still be the picture, the frame line must be a mid grey (luminance 60 to 200),
    // and the face must be light (200 or more).
    if (difference(outside, pictureAt(e.outsideX, e.outsideY)) > 4 || edge.luminance() < 60 ||
        edge.luminance() > 200 || face.luminance() < 200) {
      return testing::AssertionFailure()
             << "no button frame on the edge at " << e.edgeX << "," << e.edgeY
             << " of the button at " << rect.x << "," << rect.y << describe(shot);
    }
  }
  // The caption: dark on the face, within the frame and its focus ring.
  const Rect face{rect.x + 5, rect.y + 5, rect.w - 10, rect.h - 10};
  int darkest = 255;
  for (int y = face.y; y < face.y + face.h; ++y) {
    for (int x = face.x; x < face.x + face.w; ++x)
      darkest = std::min(darkest, shot.at(x, y).luminance());
  }
  // The face's luminance is read at its left edge, at mid height, where the centred caption is not
  // expected to reach.
  const int background = shot.at(face.x, midY).luminance();
  // A caption darker than 70 reads as enabled and a lighter one as greyed out. Nothing darker than
  // 200 means no caption at all.
  const bool looksEnabled = darkest < 70;
  if (looksEnabled != enabled || darkest > 200) {
    return testing::AssertionFailure()
           << "the button at " << rect.x << "," << rect.y << " looks "
           << (looksEnabled ? "enabled" : "disabled") << " (darkest caption pixel " << darkest
           << ")" << describe(shot);
  }
  Mask seen{face.w, face.h, std::vector<bool>(static_cast<std::size_t>(face.w * face.h)), 0, 0,
            -1,     -1};
  for (int y = 0; y < face.h; ++y) {
    for (int x = 0; x < face.w; ++x) {
      seen.ink[static_cast<std::size_t>(y * face.w + x)] =
          shot.at(face.x + x, face.y + y).luminance() < (background + darkest) / 2;
    }
  }
  seen.fitBox();
  // Rendered in an 11-pixel button font without wrapping. overlap aligns the two boxes, so the
  // caption's position is checked separately below.
  const Mask expected = renderText(caption, kButtonFamily, 11, face.w, face.h, false);
  const double match = overlap(seen, expected);
  // Centred: as much room on the left of the caption as on the right.
  const int leftRoom = seen.left, rightRoom = face.w - 1 - seen.right;
  if (match < 0.75 || std::abs(leftRoom - rightRoom) > 3) {
    return testing::AssertionFailure()
           << "the button at " << rect.x << "," << rect.y << " does not read \"" << caption
           << "\" (match " << match << ", room " << leftRoom << "/" << rightRoom << ")"
           << describe(shot);
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult Layout::showsProgress(const Shot& shot, int position) const {
  const Rect& r = kProgress;
  const int midY = r.y + r.h / 2;
  // At both ends, the pixel just outside must be unchanged picture and the edge pixel must differ
  // from it.
  for (const auto& [outsideX, edgeX] : {std::pair{r.x - 1, r.x}, {r.x + r.w, r.x + r.w - 1}}) {
    if (difference(shot.at(outsideX, midY), pictureAt(outsideX, midY)) > 4 ||
        difference(shot.at(edgeX, midY), pictureAt(edgeX, midY)) <= 4) {
      return testing::AssertionFailure()
             << "no progress bar edge at " << edgeX << "," << midY << describe(shot);
    }
  }
  int filled = 0;
  for (int x = r.x + 1; x < r.x + r.w - 1; ++x) {
    const Rgb c = shot.at(x, midY);
    // A fill pixel is clearly green: green above 120 and more than 60 above both red and blue.
    if (c.g > 120 && c.g > c.r + 60 && c.g > c.b + 60) ++filled;
  }
  // The interior leaves out the two edge columns, and integer division rounds down. For example,
  // r.w 302 at position 50 expects 150 filled pixels, give or take 3.
  const int expected = (r.w - 2) * position / 100;
  if (std::abs(filled - expected) <= 3) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the progress bar is filled " << filled << " pixels, "
                                     << expected << " expected for " << position << describe(shot);
}

}  // namespace e2e
