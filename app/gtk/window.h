// The wizard window on GTK 3: the borderless 690 x 498 window with the
// background picture, the three texts, the progress bar and the two buttons,
// laid out pixel for pixel as on Windows. It implements the flow's View and
// holds none of the flow's behaviour: every event goes to TForm2.
#pragma once

#include <chrono>

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "app/install.h"
#include "app/layout.h"
#include "app/picture.h"
#include "app/window_worker.h"

namespace app::gtk {

struct WidgetDestroyer {
  void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct SurfaceDestroyer {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using OwnedWidget = std::unique_ptr<GtkWidget, WidgetDestroyer>;
template <typename T>
using OwnedObject = std::unique_ptr<T, ObjectUnref>;
using OwnedSurface = std::unique_ptr<cairo_surface_t, SurfaceDestroyer>;

// Timer1: a GLib timeout that fires once, 1000 milliseconds after it is
// armed, unless it is disarmed first.
class OneShotTimer {
 public:
  OneShotTimer() = default;
  OneShotTimer(const OneShotTimer&) = delete;
  OneShotTimer& operator=(const OneShotTimer&) = delete;
  ~OneShotTimer() { disarm(); }

  void arm(guint milliseconds, GSourceFunc tick, gpointer data);
  void disarm();
  // Called first thing in the tick: the source is gone once it has fired.
  void fired() { source_ = 0; }

 private:
  guint source_ = 0;
};

class Window final : public View {
 public:
  Window(platform::System& system, core::UninstallState& state);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() override;

  // Runs FormShow, shows the window centred on the screen and runs the
  // message loop until the window is closed; returns the exit code.
  int run();
  // Brings the shown window to the front with the keyboard focus, and with
  // it the box it shows, if any; a window not (or no longer) shown stays as
  // it is.
  void present();

  // View
  void setText(Control control, const std::string& text) override;
  void setCaption(Control control, const std::string& text) override;
  void setHint(Control control, const std::string& text) override;
  void setVisible(Control control, bool visible) override;
  void setEnabled(Control control, bool enabled) override;
  void repaintNow(Control control) override;
  void setProgress(int position) override;
  bool confirm(const std::string& text, const std::string& title) override;
  InUseAnswer askInUse(const std::string& text, const std::string& title) override;
  void setBusyCursor(bool busy) override;
  void startDrag() override;
  void close() override;
  platform::WindowHandle handle() override { return window_.get(); }
  void whileResponsive(const std::function<void()>& work) override;
  void onWindowThread(const std::function<void()>& call) override;
  void postToWindowThread(std::function<void()> call) override;

 private:
  GtkWidget* controlOf(Control control) const;
  void build();
  void applyStyle();
  void applyIcons();
  void paintPicture(cairo_t* cr);
  void paintNow();
  void dropQueuedInput();
  void applyCursors();
  void showError(const std::string& text);
  // Runs a handler of the flow; an error escaping it reaches the default
  // error report and the window stays as it is.
  template <typename Handler>
  void guarded(Handler handler);

  static gboolean onDrawPicture(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean onPictureMotion(GtkWidget*, GdkEventMotion* motion, gpointer self);
  static gboolean onGetChildPosition(GtkOverlay*, GtkWidget* child, GdkRectangle* rect,
                                     gpointer self);
  static void onNextClicked(GtkButton*, gpointer self);
  static void onCancelClicked(GtkButton*, gpointer self);
  static gboolean onTimer(gpointer self);
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void onEvent(GdkEvent* event, gpointer self);

  TForm2 flow_;
  Picture picture_;
  OwnedSurface pictureSurface_;
  OwnedObject<GtkCssProvider> style_;
  OwnedObject<GdkCursor> dragCursor_;
  OwnedObject<GdkCursor> busyCursor_;
  OwnedObject<GdkCursor> arrowCursor_;
  OneShotTimer timer_;
  WindowWorker worker_;
  bool busy_ = false;
  bool working_ = false;  // work runs on the worker; the user's input is dropped
  static constexpr std::chrono::milliseconds kFrame = layout::kFrame;
  std::chrono::steady_clock::time_point lastPainted_{};
  bool overControl_ = false;  // the mouse is over a control lying on the picture
  bool pictureFailed_ = false;
  bool loopRunning_ = false;

  OwnedWidget window_;
  // Owned by the window. Named as in the Win32 window; the flow knows them
  // by their historical names (Control, in app/install.h).
  GtkWidget* overlay_ = nullptr;
  GtkWidget* image_ = nullptr;
  GtkWidget* labelMessage_ = nullptr;
  GtkWidget* labelUninstall_ = nullptr;
  GtkWidget* progressBar_ = nullptr;
  GtkWidget* labelStatus_ = nullptr;
  GtkWidget* nextButton_ = nullptr;
  GtkWidget* cancelButton_ = nullptr;
};

}  // namespace app::gtk
