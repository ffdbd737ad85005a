// The wizard flow: greeting, confirmation, the removal run started from a
// one-shot timer, and Finish. Written once over a narrow view of the window's
// controls, so that both windows (Win32 and GTK) share it and tests drive it
// without a display.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/removal.h"
#include "core/session.h"
#include "core/state.h"
#include "platform/system.h"

namespace app {

// Historical names: TForm2, its handlers and the controls keep the names the
// product has always given them, so that one name means one thing across its
// versions; everything around them is named in the ordinary style.

// The window's controls, by name.
enum class Control {
  Image1,
  Label_Message,
  Label_Uninstall,
  ProgressBar1,
  Label_status,
  BitBtn1,
  BitBtn2,
  Timer1,
};

// The answers of the box that names the files in use.
enum class InUseAnswer { Retry, Ignore, Cancel };

// What the flow does to the window. Each window implements it over its
// toolkit; it holds no behaviour of its own.
class View {
 public:
  virtual ~View() = default;

  virtual void setText(Control control, const std::string& text) = 0;     // a text control
  virtual void setCaption(Control control, const std::string& text) = 0;  // a button
  virtual void setHint(Control control, const std::string& text) = 0;     // a button's tooltip
  virtual void setVisible(Control control, bool visible) = 0;
  virtual void setEnabled(Control control, bool enabled) = 0;  // Timer1: armed or not
  // Repaints the control without waiting for the message loop to come
  // round; while the run works, at most once a frame (layout::kFrame), a
  // later request within the frame painted when it ends.
  virtual void repaintNow(Control control) = 0;
  virtual void setProgress(int position) = 0;  // ProgressBar1, 0 to 100
  // The modal OK/Cancel box; true when the answer is OK.
  virtual bool confirm(const std::string& text, const std::string& title) = 0;
  // The modal box with Retry, Ignore and Cancel; closing it is Cancel.
  virtual InUseAnswer askInUse(const std::string& text, const std::string& title) = 0;
  virtual void setBusyCursor(bool busy) = 0;    // the application-wide hourglass
  virtual void startDrag() = 0;                 // moves the window with the mouse
  virtual void close() = 0;                     // ends the message loop
  virtual platform::WindowHandle handle() = 0;  // owner of launched programs

  // Performs the work on a thread of its own while the window keeps taking
  // its messages: it repaints when uncovered and answers the system, but
  // drops the user's clicks, keys and drags. Returns once the work has ended;
  // an error escaping the work leaves here.
  virtual void whileResponsive(const std::function<void()>& work) = 0;
  // Runs the call on the window's thread and returns once it has run. The
  // work above touches the window only through it.
  virtual void onWindowThread(const std::function<void()>& call) = 0;
  // Hands the call to the window's thread and returns at once; it runs there
  // before whileResponsive returns.
  virtual void postToWindowThread(std::function<void()> call) = 0;
};

class TForm2 {
 public:
  // The state the program start found (its folder and log name), or an
  // empty one to be derived from the program's path; the flow keeps it up
  // to date with what the session tells.
  TForm2(View& view, platform::System& system, core::UninstallState& state)
      : view_(view), system_(system), state_(state) {}

  void FormShow();
  void BitBtn1Click();
  void Timer1Timer();
  void BitBtn2Click();
  void Image1MouseMove();

 private:
  void showLeftovers(const core::RunRecord& record);
  bool goOnDespiteFilesInUse();
  void showFinishedNotice(const core::RunRecord& record, std::string leftovers);

  View& view_;
  platform::System& system_;
  core::UninstallState& state_;
  // Begun by FormShow with the state as the program start left it.
  std::optional<core::RunSession> session_;
};

}  // namespace app
