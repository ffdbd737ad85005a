// The wizard window on Windows, of native Win32 controls: a borderless popup
// whose client area is the 690 x 498 background picture, with three
// transparent texts, a progress bar and two buttons above it, and a hidden
// application window that carries the application title on the task bar. It
// implements the flow's View and holds none of the flow's behaviour: every
// event goes to TForm2.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/install.h"
#include "app/layout.h"
#include "app/picture.h"
#include "app/win32/handles.h"
#include "app/window_worker.h"

namespace app::win32 {

// Child control identifiers. None is IDOK (1) or IDCANCEL (2): the dialog
// keyboard handling sends IDCANCEL for Escape, which must press no button.
enum ControlId : int {
  kLabelMessageId = 101,
  kLabelUninstallId,
  kProgressBarId,
  kLabelStatusId,
  kNextButtonId,
  kCancelButtonId,
};

// The wizard window's class, by which a second start finds it.
inline constexpr const char* kWindowClassName = "UninstallerWizard";

inline constexpr UINT_PTR kTimer1Id = 1;

// Registers a window class for the lifetime of the object.
class WindowClass {
 public:
  WindowClass(HINSTANCE instance, const char* name, WNDPROC procedure, HBRUSH background);
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;
  ~WindowClass();

  const char* name() const { return name_; }

 private:
  HINSTANCE instance_;
  const char* name_;
};

class Window final : public View {
 public:
  Window(HINSTANCE instance, platform::System& system, core::UninstallState& state);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() override;

  // Runs FormShow, shows the window centred on the screen with the keyboard
  // focus on the first button that takes it, and runs the message loop until
  // the window is closed; returns the exit code.
  int run();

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
  HWND controlOf(Control control) const;
  void show();
  int runMessageLoop();
  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK applicationProcedure(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam);
  LRESULT handleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);

  void createControls();
  void addTooltip(HWND button, int id);
  HBRUSH pictureBrush();
  void paintPicture();
  bool overPicture(POINT clientPoint) const;
  bool setCursorFor(HWND target, UINT hitTest);
  void showError(const std::string& text);
  void pumpWhileWorking();
  // Runs a handler of the flow; an error escaping it reaches the default
  // error report and the window stays as it is.
  template <typename Handler>
  void guarded(Handler handler);

  HINSTANCE instance_;
  TForm2 flow_;
  Picture picture_;
  bool pictureFailed_ = false;
  bool busy_ = false;
  bool running_ = false;  // the timer's handler, the removal run with it, is running
  bool working_ = false;  // the removal run works on the worker
  static constexpr DWORD kFrameMs = static_cast<DWORD>(layout::kFrame.count());
  DWORD lastPainted_ = 0;
  std::optional<int> quitCode_;  // a quit that arrived while the work ran

  // Declared before the windows that use them, so that they outlive them.
  ScopedBrush white_;
  WindowClass windowClass_;
  WindowClass applicationClass_;
  ScopedFont labelFont_;
  ScopedFont buttonFont_;
  ScopedIcon bigIcon_;
  ScopedIcon smallIcon_;
  ScopedBitmap pictureBitmap_;
  ScopedBrush pictureBrush_;
  HCURSOR dragCursor_;
  HCURSOR busyCursor_;
  HCURSOR arrowCursor_;

  ScopedWindow application_;
  ScopedWindow window_;
  // Owned by the window, destroyed with it. Named as in the GTK window; the
  // flow knows them by their historical names (Control, in app/install.h).
  HWND labelMessage_ = nullptr;
  HWND labelUninstall_ = nullptr;
  HWND progressBar_ = nullptr;
  HWND labelStatus_ = nullptr;
  HWND nextButton_ = nullptr;
  HWND cancelButton_ = nullptr;
  HWND tooltip_ = nullptr;
  // Last: its wake posts to the form.
  WindowWorker worker_;
};

}  // namespace app::win32
