// The GTK 3 wizard window. The picture is an event box, the overlay's main
// child, that paints the picture and holds the buttons and the progress bar at
// their places; the texts lie above it as overlays, each in an input area of
// its own, so that a mouse move over a text never reaches the picture. The
// overlay places each text at exactly its rectangle, whatever size the text
// would ask for. Only the picture starts a drag: not a text, a button or the
// progress bar.
#include "app/gtk/window.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <array>
#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/error_report.h"
#include "app/gtk/display_text.h"
#include "app/icon.h"
#include "app/layout.h"
#include "app/texts.h"
#include "resources/embedded.h"

namespace app::gtk {
namespace {

// The texts, above the picture.
constexpr std::array<Control, 3> kTexts{Control::Label_Message, Control::Label_Uninstall,
                                        Control::Label_status};
// The controls on the picture, bottom to top; their contents never ask for
// more room than their rectangles give.
constexpr std::array<Control, 3> kControls{Control::ProgressBar1, Control::BitBtn1,
                                           Control::BitBtn2};

bool contains(const layout::Rect& rect, double x, double y) {
  return x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height;
}

// The texts are white 13-pixel Arial over the picture (Liberation Sans has the
// same metrics where Arial is absent); the buttons use the window's 11-pixel
// base font. Buttons and progress bar are styled here rather than by the
// theme, so that they fit their rectangles and look the same everywhere; a
// state shows at once, without the theme's fading, as a painting during the
// removal run cannot wait for an animation.
constexpr const char* kStyle = R"css(
window.wizard { background-color: #ffffff; padding: 0; border: none; }
label.wizard-text {
  color: #ffffff;
  font-family: "Arial", "Liberation Sans", sans-serif;
  font-size: 13px; font-weight: normal; font-style: normal;
  padding: 0; margin: 0; background: none;
}
button.wizard-button {
  min-height: 0; min-width: 0; padding: 0 4px; margin: 0;
  border: 1px solid #707070; border-radius: 3px;
  background-image: linear-gradient(to bottom, #f6f6f6, #dcdcdc);
  box-shadow: none; text-shadow: none; outline-offset: -4px;
  transition: none;
}
button.wizard-button:hover { background-image: linear-gradient(to bottom, #eaf6fd, #bee6fd);
  border-color: #3c7fb1; }
button.wizard-button:active { background-image: linear-gradient(to bottom, #c4e5f6, #98d1ef); }
button.wizard-button:disabled { background-image: none; background-color: #f4f4f4;
  border-color: #adb2b5; }
button.wizard-button label {
  color: #000000;
  font-family: "MS Sans Serif", "Liberation Sans", sans-serif;
  font-size: 11px; font-weight: normal;
}
button.wizard-button:disabled label { color: #838383; }
progressbar.wizard-progress { min-height: 0; min-width: 0; padding: 0; margin: 0; }
progressbar.wizard-progress trough {
  min-height: 14px; min-width: 0; padding: 0; margin: 0;
  border: 1px solid #bcbcbc; border-radius: 0; background-image: none; background-color: #e6e6e6;
}
progressbar.wizard-progress progress {
  min-height: 14px; min-width: 0; margin: 0;
  border: none; border-radius: 0; background-image: none; background-color: #06b025;
}
)css";

GtkWidget* makeText(const std::string_view text) {
  GtkWidget* label = gtk_label_new(std::string(text).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0F);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_LEFT);
  gtk_style_context_add_class(gtk_widget_get_style_context(label), "wizard-text");
  return label;
}

GtkWidget* makeButton(const std::string_view caption) {
  GtkWidget* button = gtk_button_new_with_label(std::string(caption).c_str());
  gtk_style_context_add_class(gtk_widget_get_style_context(button), "wizard-button");
  return button;
}

struct EventFree {
  void operator()(GdkEvent* event) const { gdk_event_free(event); }
};

// What the user gives: clicks, keys, wheel and touch, the mouse moves that
// would drag the window, and a close asked of the window manager.
bool isUserInput(GdkEventType type) {
  switch (type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_SCROLL:
    case GDK_MOTION_NOTIFY:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
    case GDK_DELETE:
      return true;
    default:
      return false;
  }
}

// GTK's own event handler, as gtk_init installs it.
void passToGtk(GdkEvent* event, gpointer) { gtk_main_do_event(event); }

}  // namespace

void OneShotTimer::arm(guint milliseconds, GSourceFunc tick, gpointer data) {
  if (source_ == 0) source_ = g_timeout_add(milliseconds, tick, data);
}

void OneShotTimer::disarm() {
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
}

Window::Window(platform::System& system, core::UninstallState& state)
    : flow_(*this, system, state),
      picture_(resources::backgroundJpeg()),
      // The wake stays pending until the loop next polls, so none is lost.
      worker_([] { g_main_context_wakeup(nullptr); }) {
  build();
  // Every event passes here first, so that the user's input can be dropped
  // while work runs and the loop goes on.
  gdk_event_handler_set(onEvent, this, nullptr);
}

Window::~Window() { gdk_event_handler_set(passToGtk, nullptr, nullptr); }

void Window::build() {
  applyStyle();
  window_.reset(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* window = GTK_WINDOW(window_.get());
  gtk_style_context_add_class(gtk_widget_get_style_context(window_.get()), "wizard");
  gtk_window_set_title(window, std::string(texts::kWindowCaption).c_str());
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  applyIcons();

  overlay_ = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(window), overlay_);

  image_ = gtk_event_box_new();
  gtk_widget_set_size_request(image_, layout::kClientWidth, layout::kClientHeight);
  gtk_widget_add_events(image_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
  gtk_container_add(GTK_CONTAINER(overlay_), image_);
  GtkWidget* controls = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(image_), controls);

  labelMessage_ = makeText(texts::kWelcome);
  labelUninstall_ = makeText(texts::kQuestion);
  labelStatus_ = makeText("");
  progressBar_ = gtk_progress_bar_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(progressBar_), "wizard-progress");
  nextButton_ = makeButton(texts::kNext);
  cancelButton_ = makeButton(texts::kCancel);
  for (const Control placed : kControls) {
    const layout::Rect rect = layout::rectOf(placed);
    GtkWidget* control = controlOf(placed);
    gtk_widget_set_size_request(control, rect.width, rect.height);
    gtk_fixed_put(GTK_FIXED(controls), control, rect.x, rect.y);
  }
  for (const Control text : kTexts) {
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), controlOf(text));
  }

  gtk_widget_set_sensitive(nextButton_, FALSE);
  gtk_widget_set_can_default(nextButton_, TRUE);
  gtk_window_set_default(window, nextButton_);

  g_signal_connect(overlay_, "get-child-position", G_CALLBACK(onGetChildPosition), this);
  g_signal_connect(image_, "draw", G_CALLBACK(onDrawPicture), this);
  g_signal_connect(image_, "motion-notify-event", G_CALLBACK(onPictureMotion), this);
  g_signal_connect(nextButton_, "clicked", G_CALLBACK(onNextClicked), this);
  g_signal_connect(cancelButton_, "clicked", G_CALLBACK(onCancelClicked), this);
  g_signal_connect(window_.get(), "delete-event", G_CALLBACK(onDelete), this);

  gtk_widget_show_all(overlay_);
  gtk_widget_hide(progressBar_);
  gtk_widget_hide(labelStatus_);

  GdkDisplay* display = gtk_widget_get_display(window_.get());
  dragCursor_.reset(gdk_cursor_new_from_name(display, "move"));
  busyCursor_.reset(gdk_cursor_new_from_name(display, "wait"));
  arrowCursor_.reset(gdk_cursor_new_from_name(display, "default"));
}

void Window::applyStyle() {
  style_.reset(gtk_css_provider_new());
  gtk_css_provider_load_from_data(style_.get(), kStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                            GTK_STYLE_PROVIDER(style_.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void Window::applyIcons() {
  std::vector<IconImage> images;
  try {
    images = readIcon(resources::icon());
  } catch (const IconError&) {
    return;  // a window without an icon still works
  }
  GList* list = nullptr;
  for (const IconImage& image : images) {
    GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                                  image.height, image.width * 4);
    g_bytes_unref(bytes);
    list = g_list_append(list, pixbuf);
  }
  gtk_window_set_default_icon_list(list);
  gtk_window_set_icon_list(GTK_WINDOW(window_.get()), list);
  g_list_free_full(list, g_object_unref);
}

int Window::run() {
  guarded([this] { flow_.FormShow(); });
  gtk_widget_show(window_.get());
  // The controls' windows exist from here on.
  applyCursors();
  loopRunning_ = true;
  gtk_main();
  loopRunning_ = false;
  return 0;
}

void Window::present() {
  GtkWindow* window = GTK_WINDOW(window_.get());
  if (!gtk_widget_get_visible(window_.get())) return;
  // The request is the user's: starting the program again. On X the focus
  // goes only with a time no older than the last focus change, and the time
  // of this window's last input is older than whatever took the focus since;
  // the server's time now stands for the start.
  guint32 now = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  if (GdkWindow* surface = gtk_widget_get_window(window_.get()); GDK_IS_X11_WINDOW(surface)) {
    now = gdk_x11_get_server_time(surface);
  }
#endif
  gtk_window_present_with_time(window, now);
  // A box the window shows (the confirmation, an error report) stays above
  // it and keeps the focus it is modal for.
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    GtkWindow* other = GTK_WINDOW(item->data);
    if (gtk_window_get_transient_for(other) == window &&
        gtk_widget_get_visible(GTK_WIDGET(other))) {
      gtk_window_present_with_time(other, now);
    }
  }
  g_list_free(toplevels);
}

GtkWidget* Window::controlOf(Control control) const {
  switch (control) {
    case Control::Image1:
      return image_;
    case Control::Label_Message:
      return labelMessage_;
    case Control::Label_Uninstall:
      return labelUninstall_;
    case Control::ProgressBar1:
      return progressBar_;
    case Control::Label_status:
      return labelStatus_;
    case Control::BitBtn1:
      return nextButton_;
    case Control::BitBtn2:
      return cancelButton_;
    case Control::Timer1:
      return nullptr;
  }
  return nullptr;
}

template <typename Handler>
void Window::guarded(Handler handler) {
  withErrorReport(handler, [this](const std::string& text) { showError(text); });
}

void Window::showError(const std::string& text) {
  OwnedWidget box(gtk_message_dialog_new(GTK_WINDOW(window_.get()), GTK_DIALOG_MODAL,
                                         GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                         displayText(text).c_str()));
  gtk_window_set_title(GTK_WINDOW(box.get()), std::string(texts::kApplicationTitle).c_str());
  gtk_window_set_position(GTK_WINDOW(box.get()), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_dialog_run(GTK_DIALOG(box.get()));
}

// --- View -------------------------------------------------------------------

void Window::setText(Control control, const std::string& text) {
  if (GtkWidget* widget = controlOf(control); widget != nullptr && GTK_IS_LABEL(widget)) {
    gtk_label_set_text(GTK_LABEL(widget), displayText(text).c_str());
  }
}

void Window::setCaption(Control control, const std::string& text) {
  if (GtkWidget* widget = controlOf(control); widget != nullptr && GTK_IS_BUTTON(widget)) {
    gtk_button_set_label(GTK_BUTTON(widget), displayText(text).c_str());
  }
}

void Window::setHint(Control control, const std::string& text) {
  if (GtkWidget* widget = controlOf(control)) {
    gtk_widget_set_tooltip_text(widget, displayText(text).c_str());
  }
}

void Window::setVisible(Control control, bool visible) {
  if (GtkWidget* widget = controlOf(control)) gtk_widget_set_visible(widget, visible);
}

void Window::setEnabled(Control control, bool enabled) {
  if (control == Control::Timer1) {
    if (enabled) {
      timer_.arm(layout::kTimer1IntervalMs, onTimer, this);
    } else {
      timer_.disarm();
    }
    return;
  }
  if (GtkWidget* widget = controlOf(control)) gtk_widget_set_sensitive(widget, enabled);
}

void Window::repaintNow(Control control) {
  if (GtkWidget* widget = controlOf(control)) gtk_widget_queue_draw(widget);
  paintNow();
}

// A progress bar shows its new position within a frame, also while the
// removal run works.
void Window::setProgress(int position) {
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progressBar_), position / 100.0);
  gtk_widget_queue_draw(progressBar_);
  paintNow();
}

// The loop keeps running while the work does: the window manager's pings are
// answered (GDK does it as it reads the event), uncovered parts repainted, and
// the user's input dropped by onEvent.
void Window::whileResponsive(const std::function<void()>& work) {
  working_ = true;
  try {
    worker_.run(work, [] { g_main_context_iteration(nullptr, TRUE); });
  } catch (...) {
    working_ = false;
    throw;
  }
  working_ = false;
}

void Window::onWindowThread(const std::function<void()>& call) { worker_.call(call); }
void Window::postToWindowThread(std::function<void()> call) { worker_.post(std::move(call)); }

// Paints what is due now, without waiting for the frame clock, which paints
// only when the loop next comes round: the flow's texts and a step's last
// status are on the screen before it goes on. Pending size changes (a new
// text, a control just shown) are settled first, as the frame clock's layout
// phase would do.
void Window::paintNow() {
  GdkWindow* surface = gtk_widget_get_window(window_.get());
  if (surface == nullptr || !gtk_widget_get_mapped(window_.get())) return;
  // While the work runs the loop paints on its own frame clock: a change
  // within one frame of the last painted one waits for that, so that a run
  // of thousands of short steps is not held up painting texts nobody could
  // read. What was asked for last is painted within a frame all the same.
  const auto now = std::chrono::steady_clock::now();
  if (working_ && now - lastPainted_ < kFrame) return;
  lastPainted_ = now;
  gtk_container_check_resize(GTK_CONTAINER(window_.get()));
  // Deprecated in favour of the frame clock, which paints only from the
  // message loop; still the one way to paint synchronously in GTK 3.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_process_updates(surface, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  // The server must have drawn it before the run goes on.
  gdk_display_sync(gdk_window_get_display(surface));
}

bool Window::confirm(const std::string& text, const std::string& title) {
  // MB_OKCANCEL without an icon; OK is the default answer, Escape cancels.
  OwnedWidget box(gtk_message_dialog_new(GTK_WINDOW(window_.get()), GTK_DIALOG_MODAL,
                                         GTK_MESSAGE_OTHER, GTK_BUTTONS_OK_CANCEL, "%s",
                                         displayText(text).c_str()));
  gtk_window_set_title(GTK_WINDOW(box.get()), displayText(title).c_str());
  gtk_window_set_position(GTK_WINDOW(box.get()), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_dialog_set_default_response(GTK_DIALOG(box.get()), GTK_RESPONSE_OK);
  return gtk_dialog_run(GTK_DIALOG(box.get())) == GTK_RESPONSE_OK;
}

InUseAnswer Window::askInUse(const std::string& text, const std::string& title) {
  constexpr int kRetry = 1;
  constexpr int kIgnore = 2;
  OwnedWidget box(gtk_message_dialog_new(GTK_WINDOW(window_.get()), GTK_DIALOG_MODAL,
                                         GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                         displayText(text).c_str()));
  gtk_dialog_add_buttons(GTK_DIALOG(box.get()), "_Retry", kRetry, "_Ignore", kIgnore, "_Cancel",
                         GTK_RESPONSE_CANCEL, nullptr);
  gtk_window_set_title(GTK_WINDOW(box.get()), displayText(title).c_str());
  gtk_window_set_position(GTK_WINDOW(box.get()), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_dialog_set_default_response(GTK_DIALOG(box.get()), kRetry);
  // Closing the box or Escape answers as Cancel does.
  switch (gtk_dialog_run(GTK_DIALOG(box.get()))) {
    case kRetry:
      return InUseAnswer::Retry;
    case kIgnore:
      return InUseAnswer::Ignore;
    default:
      return InUseAnswer::Cancel;
  }
}

void Window::setBusyCursor(bool busy) {
  busy_ = busy;
  applyCursors();
  paintNow();
}

// The hourglass, while busy, everywhere; otherwise the drag cursor over the
// picture and the arrow over the controls on it. The buttons have windows of
// their own, which would take the picture's cursor.
void Window::applyCursors() {
  if (GdkWindow* surface = gtk_widget_get_window(window_.get())) {
    gdk_window_set_cursor(surface, busy_ ? busyCursor_.get() : nullptr);
  }
  if (GdkWindow* surface = gtk_widget_get_window(image_)) {
    GdkCursor* picture = overControl_ ? arrowCursor_.get() : dragCursor_.get();
    gdk_window_set_cursor(surface, busy_ ? busyCursor_.get() : picture);
  }
  for (GtkWidget* button : {nextButton_, cancelButton_}) {
    if (GdkWindow* surface = gtk_button_get_event_window(GTK_BUTTON(button))) {
      gdk_window_set_cursor(surface, busy_ ? busyCursor_.get() : arrowCursor_.get());
    }
  }
}

// The flow asks for a drag on every mouse move over the picture; the window
// follows the mouse only while the left button is held, as a title bar would.
void Window::startDrag() {
  const std::unique_ptr<GdkEvent, EventFree> event(gtk_get_current_event());
  if (!event || event->type != GDK_MOTION_NOTIFY) return;
  const GdkEventMotion& motion = event->motion;
  if ((motion.state & GDK_BUTTON1_MASK) == 0) return;
  gtk_window_begin_move_drag(GTK_WINDOW(window_.get()), 1, static_cast<gint>(motion.x_root),
                             static_cast<gint>(motion.y_root), motion.time);
}

void Window::close() {
  timer_.disarm();
  gtk_widget_hide(window_.get());
  if (loopRunning_) gtk_main_quit();
}

// --- events -----------------------------------------------------------------

void Window::paintPicture(cairo_t* cr) {
  if (!pictureSurface_) {
    const RgbImage& image = picture_.image();
    pictureSurface_.reset(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height));
    cairo_surface_flush(pictureSurface_.get());
    unsigned char* data = cairo_image_surface_get_data(pictureSurface_.get());
    const int stride = cairo_image_surface_get_stride(pictureSurface_.get());
    for (int y = 0; y < image.height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < image.width; ++x) {
        const std::uint8_t* rgb = image.at(x, y);
        row[x] = (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
      }
    }
    cairo_surface_mark_dirty(pictureSurface_.get());
  }
  cairo_set_source_surface(cr, pictureSurface_.get(), 0, 0);
  cairo_paint(cr);
}

gboolean Window::onDrawPicture(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* window = static_cast<Window*>(self);
  // A picture that cannot be decoded leaves the white background; the reason
  // is told once.
  if (window->pictureFailed_) return FALSE;
  try {
    window->paintPicture(cr);
  } catch (const std::exception& error) {
    window->pictureFailed_ = true;
    g_printerr("%s\n", error.what());
  }
  return FALSE;
}

// The buttons and the progress bar lie on the picture: a move over them
// reaches the picture too, but it is not the picture's.
gboolean Window::onPictureMotion(GtkWidget*, GdkEventMotion* motion, gpointer self) {
  auto* window = static_cast<Window*>(self);
  bool overControl = false;
  for (const Control control : kControls) {
    if (gtk_widget_get_visible(window->controlOf(control)) &&
        contains(layout::rectOf(control), motion->x, motion->y)) {
      overControl = true;
    }
  }
  if (overControl != window->overControl_) {
    window->overControl_ = overControl;
    window->applyCursors();
  }
  if (!overControl) window->guarded([window] { window->flow_.Image1MouseMove(); });
  return TRUE;
}

gboolean Window::onGetChildPosition(GtkOverlay*, GtkWidget* child, GdkRectangle* rect,
                                    gpointer self) {
  const auto* window = static_cast<const Window*>(self);
  for (const Control text : kTexts) {
    if (window->controlOf(text) == child) {
      const layout::Rect place = layout::rectOf(text);
      *rect = GdkRectangle{place.x, place.y, place.width, place.height};
      return TRUE;
    }
  }
  return FALSE;
}

void Window::onNextClicked(GtkButton*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  window->guarded([window] { window->flow_.BitBtn1Click(); });
}

void Window::onCancelClicked(GtkButton*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  window->guarded([window] { window->flow_.BitBtn2Click(); });
}

gboolean Window::onTimer(gpointer self) {
  auto* window = static_cast<Window*>(self);
  window->timer_.fired();
  window->guarded([window] { window->flow_.Timer1Timer(); });
  window->dropQueuedInput();
  return G_SOURCE_REMOVE;
}

// Input given while the timer's handler held the thread, in the moments it
// paints before and after the run, was queued by the X server; it is dropped,
// not handed to the state the run has left behind (a click on "Cancel" must
// not land on "Finish"). Everything else keeps its place in the queue.
void Window::dropQueuedInput() {
  using Event = std::unique_ptr<GdkEvent, EventFree>;
  GdkDisplay* display = gtk_widget_get_display(window_.get());
  gdk_display_sync(display);
  std::vector<Event> kept;
  while (Event event{gdk_display_get_event(display)}) {
    if (!isUserInput(event->type)) kept.push_back(std::move(event));
  }
  // The queue takes copies.
  for (const Event& event : kept) gdk_display_put_event(display, event.get());
}

// Closing by the window manager (there is no close box, but a keyboard
// shortcut of the desktop may ask) ends the program as "Cancel" would without
// its removal; the window itself is destroyed by its owner.
gboolean Window::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<Window*>(self)->close();
  return TRUE;
}

void Window::onEvent(GdkEvent* event, gpointer self) {
  if (static_cast<Window*>(self)->working_ && isUserInput(event->type)) return;
  gtk_main_do_event(event);
}

}  // namespace app::gtk
