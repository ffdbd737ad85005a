// The wizard window on Windows.
#include "app/win32/window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cstring>
#include <utility>

#include "app/error_report.h"
#include "app/layout.h"
#include "app/texts.h"
#include "resources/embedded.h"
#include "resources/resource_ids.h"

namespace app::win32 {
namespace {

constexpr const char* kApplicationClassName = "UninstallerApplication";
// Posted to the form to report a picture that cannot be decoded once the
// painting is over: a message box inside WM_PAINT would paint again.
constexpr UINT kReportPictureError = WM_APP + 1;
// Posted to the form by the worker thread: work ended, or a call waits.
constexpr UINT kWorkerWake = WM_APP + 2;

constexpr COLORREF kLabelColour = RGB(255, 255, 255);

struct ControlSpec {
  Control control;  // its rectangle is in app/layout.h
  int id;
  const char* className;
  DWORD style;
  std::string_view text;
};

// A Win32 child's tab position is its place from the top of the stacking
// order, and children are stacked in the order they are created, the first
// on top. "Next >" comes before "Cancel" in the tab order, so it lies above
// it; the two do not overlap, so the swap against the stacking order of the
// layout shows nowhere. The texts lie below the progress bar and the buttons.
constexpr DWORD kLabelStyle = WS_CHILD | SS_LEFT | SS_NOPREFIX | SS_NOTIFY;
const ControlSpec kControls[] = {
    {Control::BitBtn1, kNextButtonId, "BUTTON",
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_DEFPUSHBUTTON, texts::kNext},
    {Control::BitBtn2, kCancelButtonId, "BUTTON",
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, texts::kCancel},
    {Control::Label_status, kLabelStatusId, "STATIC", kLabelStyle, ""},
    {Control::ProgressBar1, kProgressBarId, PROGRESS_CLASSA, WS_CHILD, ""},
    {Control::Label_Uninstall, kLabelUninstallId, "STATIC", kLabelStyle | WS_VISIBLE,
     texts::kQuestion},
    {Control::Label_Message, kLabelMessageId, "STATIC", kLabelStyle | WS_VISIBLE, texts::kWelcome},
};

// Negative heights ask for the character height, without internal leading.
ScopedFont makeFont(int characterHeight, const char* face) {
  return ScopedFont(::CreateFontA(-characterHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                  DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                  DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face));
}

ScopedIcon loadIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
  return ScopedIcon(static_cast<HICON>(::LoadImageA(instance, MAKEINTRESOURCEA(kIconResourceId),
                                                    IMAGE_ICON, ::GetSystemMetrics(widthMetric),
                                                    ::GetSystemMetrics(heightMetric), 0)));
}

// A device-independent bitmap of the picture, rows top first.
ScopedBitmap makeBitmap(const RgbImage& image) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;  // negative: top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  ScopedBitmap bitmap(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || bits == nullptr) return {};
  // DIB rows are padded to four bytes and hold blue, green, red.
  const std::size_t stride = (static_cast<std::size_t>(image.width) * 3 + 3) & ~std::size_t{3};
  auto* rows = static_cast<std::uint8_t*>(bits);
  for (int y = 0; y < image.height; ++y) {
    std::uint8_t* out = rows + stride * static_cast<std::size_t>(y);
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* in = image.at(x, y);
      out[x * 3 + 0] = in[2];
      out[x * 3 + 1] = in[1];
      out[x * 3 + 2] = in[0];
    }
  }
  return bitmap;
}

RECT rectInParent(HWND control) {
  RECT rect{};
  ::GetWindowRect(control, &rect);
  ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

Window* windowOf(HWND window) {
  return reinterpret_cast<Window*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
}

// What the user gives, to the client area or the frame: keys, mouse buttons
// and moves (a move over the picture starts a drag), the wheel.
bool isUserInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) ||
         message == WM_NCMOUSEHOVER || message == WM_MOUSEHOVER;
}

// Keeps the object given at creation in the window's user data.
void rememberCreator(HWND window, LPARAM createStruct) {
  const auto* create = reinterpret_cast<const CREATESTRUCTA*>(createStruct);
  ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
}

}  // namespace

WindowClass::WindowClass(HINSTANCE instance, const char* name, WNDPROC procedure, HBRUSH background)
    : instance_(instance), name_(name) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = background;
  windowClass.lpszClassName = name;
  ::RegisterClassExA(&windowClass);
}

WindowClass::~WindowClass() { ::UnregisterClassA(name_, instance_); }

Window::Window(HINSTANCE instance, platform::System& system, core::UninstallState& state)
    : instance_(instance),
      flow_(*this, system, state),
      picture_(resources::backgroundJpeg()),
      windowClass_(instance, kWindowClassName, windowProcedure,
                   static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH))),
      applicationClass_(instance, kApplicationClassName, applicationProcedure, nullptr),
      labelFont_(makeFont(13, "Arial")),
      buttonFont_(makeFont(11, "MS Sans Serif")),
      bigIcon_(loadIcon(instance, SM_CXICON, SM_CYICON)),
      smallIcon_(loadIcon(instance, SM_CXSMICON, SM_CYSMICON)),
      dragCursor_(::LoadCursorA(nullptr, IDC_SIZEALL)),
      busyCursor_(::LoadCursorA(nullptr, IDC_WAIT)),
      arrowCursor_(::LoadCursorA(nullptr, IDC_ARROW)),
      // A posted message waits in the queue, so no wake is lost.
      worker_([this] { ::PostMessageA(window_.get(), kWorkerWake, 0, 0); }) {
  RECT frame{0, 0, layout::kClientWidth, layout::kClientHeight};
  const DWORD windowStyle = WS_POPUP | WS_CLIPCHILDREN;
  ::AdjustWindowRectEx(&frame, windowStyle, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const int left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;

  // The task bar shows the text of an unowned window. The wizard is owned by
  // a window without extent that carries the application title, so its own
  // caption is set but never seen.
  application_.reset(
      ::CreateWindowExA(0, kApplicationClassName, std::string(texts::kApplicationTitle).c_str(),
                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, left + width / 2,
                        top + height / 2, 0, 0, nullptr, nullptr, instance, this));
  window_.reset(::CreateWindowExA(0, kWindowClassName, std::string(texts::kWindowCaption).c_str(),
                                  windowStyle, left, top, width, height, application_.get(),
                                  nullptr, instance, this));
  if (!application_ || !window_) throw std::runtime_error("cannot create the wizard window");
  for (HWND window : {application_.get(), window_.get()}) {
    ::SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.get()));
    ::SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
  }
  createControls();
}

Window::~Window() {
  // The form first: it is owned by the application window.
  window_.reset();
  application_.reset();
}

void Window::createControls() {
  for (const ControlSpec& spec : kControls) {
    const layout::Rect rect = layout::rectOf(spec.control);
    HWND control = ::CreateWindowExA(0, spec.className, std::string(spec.text).c_str(), spec.style,
                                     rect.x, rect.y, rect.width, rect.height, window_.get(),
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.id)),
                                     instance_, nullptr);
    if (control == nullptr) throw std::runtime_error("cannot create the wizard's controls");
    const bool isButton = spec.id == kNextButtonId || spec.id == kCancelButtonId;
    ::SendMessageA(control, WM_SETFONT,
                   reinterpret_cast<WPARAM>(isButton ? buttonFont_.get() : labelFont_.get()),
                   FALSE);
    switch (spec.id) {
      case kLabelMessageId:
        labelMessage_ = control;
        break;
      case kLabelUninstallId:
        labelUninstall_ = control;
        break;
      case kProgressBarId:
        progressBar_ = control;
        break;
      case kLabelStatusId:
        labelStatus_ = control;
        break;
      case kNextButtonId:
        nextButton_ = control;
        break;
      case kCancelButtonId:
        cancelButton_ = control;
        break;
      default:
        break;
    }
  }
  ::SendMessageA(progressBar_, PBM_SETRANGE32, 0, 100);
  ::SendMessageA(progressBar_, PBM_SETPOS, 0, 0);

  tooltip_ =
      ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, window_.get(), nullptr, instance_, nullptr);
  if (tooltip_ == nullptr) throw std::runtime_error("cannot create the wizard's tooltips");
  addTooltip(nextButton_, kNextButtonId);
  addTooltip(cancelButton_, kCancelButtonId);
}

// Each button is a tool twice. An enabled button gets the mouse itself; a
// disabled one does not, the form gets it, and the tooltip looks the tool up
// by the form and the point, so the button's area on the form is a tool as
// well. The size of the Windows 2000 record: the common controls of a program
// without a manifest reject the larger one.
void Window::addTooltip(HWND button, int id) {
  TOOLINFOA byWindow{};
  byWindow.cbSize = TTTOOLINFOA_V2_SIZE;
  byWindow.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  byWindow.hwnd = window_.get();
  byWindow.uId = reinterpret_cast<UINT_PTR>(button);
  byWindow.lpszText = const_cast<char*>("");
  ::SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&byWindow));

  TOOLINFOA byArea{};
  byArea.cbSize = TTTOOLINFOA_V2_SIZE;
  byArea.uFlags = TTF_SUBCLASS;
  byArea.hwnd = window_.get();
  byArea.uId = static_cast<UINT_PTR>(id);
  byArea.rect = rectInParent(button);
  byArea.lpszText = const_cast<char*>("");
  ::SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&byArea));
}

HWND Window::controlOf(Control control) const {
  switch (control) {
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
    case Control::Image1:
    case Control::Timer1:
      return nullptr;
  }
  return nullptr;
}

int Window::run() {
  show();
  return runMessageLoop();
}

void Window::show() {
  // The show handler runs before the window becomes visible, so that the
  // first picture already has the product's texts.
  guarded([this] { flow_.FormShow(); });
  RECT frame{};
  ::GetWindowRect(window_.get(), &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  ::SetWindowPos(window_.get(), nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(application_.get(), SW_SHOWNOACTIVATE);
  ::ShowWindow(window_.get(), SW_SHOW);
  ::SetForegroundWindow(window_.get());
  if (HWND first = ::GetNextDlgTabItem(window_.get(), nullptr, FALSE)) ::SetFocus(first);
}

int Window::runMessageLoop() {
  MSG message{};
  BOOL result = 0;
  while ((result = ::GetMessageA(&message, nullptr, 0, 0)) > 0) {
    // Tab, Enter and Escape as in a dialog box.
    if (::IsDialogMessageA(window_.get(), &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
  return result == 0 ? static_cast<int>(message.wParam) : 1;
}

// --- View -------------------------------------------------------------------

void Window::setText(Control control, const std::string& text) {
  if (HWND window = controlOf(control)) ::SetWindowTextA(window, text.c_str());
}

void Window::setCaption(Control control, const std::string& text) { setText(control, text); }

void Window::setHint(Control control, const std::string& text) {
  HWND button = controlOf(control);
  if (button == nullptr) return;
  // The tooltip keeps a copy of the text.
  std::string copy = text;
  TOOLINFOA tool{};
  tool.cbSize = TTTOOLINFOA_V2_SIZE;
  tool.hwnd = window_.get();
  tool.lpszText = copy.data();
  tool.uFlags = TTF_IDISHWND;
  tool.uId = reinterpret_cast<UINT_PTR>(button);
  ::SendMessageA(tooltip_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
  tool.uFlags = 0;
  tool.uId = static_cast<UINT_PTR>(::GetDlgCtrlID(button));
  ::SendMessageA(tooltip_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
}

void Window::setVisible(Control control, bool visible) {
  if (HWND window = controlOf(control)) ::ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

void Window::setEnabled(Control control, bool enabled) {
  if (control == Control::Timer1) {
    if (enabled) {
      ::SetTimer(window_.get(), kTimer1Id, layout::kTimer1IntervalMs, nullptr);
    } else {
      ::KillTimer(window_.get(), kTimer1Id);
    }
    return;
  }
  HWND window = controlOf(control);
  if (window == nullptr) return;
  // A disabled window keeps the keyboard focus it had, and with it every key
  // would go nowhere.
  if (!enabled && ::GetFocus() == window) {
    HWND next = ::GetNextDlgTabItem(window_.get(), window, FALSE);
    ::SetFocus(next != window ? next : window_.get());
  }
  ::EnableWindow(window, enabled);
}

void Window::repaintNow(Control control) {
  HWND window = controlOf(control);
  if (window == nullptr) return;
  // While the removal runs this thread keeps taking its messages, and a
  // control marked for painting is painted as soon as none is waiting: a
  // change within one frame of the last painted one waits for that, so that
  // a run of thousands of short steps is not held up painting texts nobody
  // could read.
  const DWORD now = ::GetTickCount();
  if (working_ && now - lastPainted_ < kFrameMs) {
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    return;
  }
  lastPainted_ = now;
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// The progress bar paints its new position at once by itself.
void Window::setProgress(int position) {
  ::SendMessageA(progressBar_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

// Windows marks a window "Not Responding" when its thread leaves its messages
// waiting for 5 seconds; the work runs on a worker, and this thread keeps
// taking them.
void Window::whileResponsive(const std::function<void()>& work) {
  struct QuitAgain {
    std::optional<int>& code;
    ~QuitAgain() {
      if (code) ::PostQuitMessage(*code);
      code.reset();
    }
  } quitAgain{quitCode_};
  struct Working {
    bool& flag;
    explicit Working(bool& f) : flag(f) { flag = true; }
    ~Working() { flag = false; }
  } working{working_};
  worker_.run(work, [this] { pumpWhileWorking(); });
}

void Window::onWindowThread(const std::function<void()>& call) { worker_.call(call); }
void Window::postToWindowThread(std::function<void()> call) { worker_.post(std::move(call)); }

// Waits for the next message and handles it, one at a time, so that a call
// of the work is never kept waiting behind many. Messages sent from other
// threads are handled inside the wait and PeekMessageA; posted input is
// dropped before anything sees it.
void Window::pumpWhileWorking() {
  ::MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  MSG message{};
  if (!::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return;
  if (message.message == WM_QUIT) {
    // Not this loop's to end: the message loop gets it once the work is done.
    quitCode_ = static_cast<int>(message.wParam);
    return;
  }
  if (isUserInput(message.message)) return;
  ::DispatchMessageA(&message);
}

bool Window::confirm(const std::string& text, const std::string& title) {
  return ::MessageBoxA(window_.get(), text.c_str(), title.c_str(), MB_OKCANCEL) == IDOK;
}

namespace {

// The message box's buttons of "Cancel, Try Again, Continue" renamed to
// Cancel, Retry and Ignore, as the box is activated: a hook on this thread's
// windows for the life of the box.
struct HookTraits {
  using Handle = HHOOK;
  static HHOOK invalid() { return nullptr; }
  static void close(HHOOK hook) { ::UnhookWindowsHookEx(hook); }
};

LRESULT CALLBACK renameInUseButtons(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    const HWND box = reinterpret_cast<HWND>(wParam);
    ::SetDlgItemTextA(box, IDTRYAGAIN, "&Retry");
    ::SetDlgItemTextA(box, IDCONTINUE, "&Ignore");
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

InUseAnswer Window::askInUse(const std::string& text, const std::string& title) {
  const platform::ScopedHandle<HookTraits> hook(
      ::SetWindowsHookExA(WH_CBT, renameInUseButtons, nullptr, ::GetCurrentThreadId()));
  // Retry is the default; Escape and closing the box answer Cancel.
  switch (::MessageBoxA(window_.get(), text.c_str(), title.c_str(),
                        MB_CANCELTRYCONTINUE | MB_ICONWARNING | MB_DEFBUTTON2)) {
    case IDTRYAGAIN:
      return InUseAnswer::Retry;
    case IDCONTINUE:
      return InUseAnswer::Ignore;
    default:
      return InUseAnswer::Cancel;
  }
}

void Window::setBusyCursor(bool busy) {
  busy_ = busy;
  if (busy) {
    ::SetCursor(busyCursor_);
    return;
  }
  POINT point{};
  ::GetCursorPos(&point);
  ::ScreenToClient(window_.get(), &point);
  RECT client{};
  ::GetClientRect(window_.get(), &client);
  ::SetCursor(::PtInRect(&client, point) && overPicture(point) ? dragCursor_ : arrowCursor_);
}

void Window::startDrag() {
  ::ReleaseCapture();
  // Windows ends the move at once when no button is down. Wine's move loop
  // instead follows the mouse until a button comes up, so a window merely
  // hovered over would stick to the mouse.
  if (::GetKeyState(VK_LBUTTON) < 0) {
    ::SendMessageA(window_.get(), WM_SYSCOMMAND, 0xF012, 0);  // SC_MOVE + HTCAPTION
  }
}

void Window::close() {
  ::ShowWindow(window_.get(), SW_HIDE);
  ::ShowWindow(application_.get(), SW_HIDE);
  ::PostQuitMessage(0);
}

// --- messages -----------------------------------------------------------------

template <typename Handler>
void Window::guarded(Handler handler) {
  withErrorReport(handler, [this](const std::string& text) { showError(text); });
}

void Window::showError(const std::string& text) {
  ::MessageBoxA(window_.get(), text.c_str(), std::string(texts::kApplicationTitle).c_str(),
                MB_OK | MB_ICONERROR);
}

HBRUSH Window::pictureBrush() {
  if (!pictureBrush_ && !pictureFailed_) {
    try {
      pictureBitmap_ = makeBitmap(picture_.image());
    } catch (const PictureError& error) {
      pictureFailed_ = true;
      ::PostMessageA(window_.get(), kReportPictureError, 0, 0);
    }
    if (pictureBitmap_) pictureBrush_.reset(::CreatePatternBrush(pictureBitmap_.get()));
  }
  return pictureBrush_.get();
}

void Window::paintPicture() {
  const PaintScope paint(window_.get());
  const RECT& area = paint.area();
  // Unscaled, at the top left; white wherever the picture does not reach.
  if (pictureBrush() != nullptr) {
    const ScopedMemoryDc source(::CreateCompatibleDC(paint.dc()));
    const ScopedSelection selection(source.get(), pictureBitmap_.get());
    const RgbImage& image = picture_.image();
    ::BitBlt(paint.dc(), 0, 0, image.width, image.height, source.get(), 0, 0, SRCCOPY);
    ::ExcludeClipRect(paint.dc(), 0, 0, image.width, image.height);
  }
  ::FillRect(paint.dc(), &area, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
}

// The picture is what the form shows where no control lies; a disabled
// control still covers it.
bool Window::overPicture(POINT clientPoint) const {
  return ::ChildWindowFromPointEx(window_.get(), clientPoint, CWP_SKIPINVISIBLE) == window_.get();
}

bool Window::setCursorFor(HWND target, UINT hitTest) {
  if (busy_) {
    ::SetCursor(busyCursor_);
    return true;
  }
  if (target != window_.get() || hitTest != HTCLIENT) return false;
  POINT point{};
  ::GetCursorPos(&point);
  ::ScreenToClient(window_.get(), &point);
  ::SetCursor(overPicture(point) ? dragCursor_ : arrowCursor_);
  return true;
}

LRESULT CALLBACK Window::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) rememberCreator(window, lParam);
  Window* self = windowOf(window);
  // window_ is not yet set while CreateWindowExA runs.
  if (self == nullptr || self->window_.get() != window) {
    return ::DefWindowProcA(window, message, wParam, lParam);
  }
  return self->handleWindowMessage(message, wParam, lParam);
}

LRESULT Window::handleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND form = window_.get();
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_PAINT:
      paintPicture();
      return 0;
    case WM_CTLCOLORSTATIC: {
      const auto dc = reinterpret_cast<HDC>(wParam);
      const auto label = reinterpret_cast<HWND>(lParam);
      // A static control fills its background with the brush it gets here
      // before it draws its text. The picture as a brush, its origin moved
      // to the form's, makes the text appear drawn on the picture, and a
      // shorter new text still erases the old one.
      ::SetTextColor(dc, kLabelColour);
      ::SetBkMode(dc, TRANSPARENT);
      HBRUSH brush = pictureBrush();
      if (brush == nullptr) return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
      const RECT where = rectInParent(label);
      ::SetBrushOrgEx(dc, -where.left, -where.top, nullptr);
      return reinterpret_cast<LRESULT>(brush);
    }
    case WM_COMMAND:
      // Clicks the user made while the run held the thread are not replayed.
      if (running_ || HIWORD(wParam) != BN_CLICKED) return 0;
      switch (LOWORD(wParam)) {
        case kNextButtonId:
          guarded([this] { flow_.BitBtn1Click(); });
          break;
        case kCancelButtonId:
          guarded([this] { flow_.BitBtn2Click(); });
          break;
        default:
          break;  // IDCANCEL from Escape among them
      }
      return 0;
    case DM_GETDEFID: {
      // Enter presses the button that has the focus, or else "Next >".
      const int id = ::GetFocus() == cancelButton_ ? kCancelButtonId : kNextButtonId;
      return MAKELRESULT(id, DC_HASDEFID);
    }
    case WM_NEXTDLGCTL: {
      HWND next = lParam != 0 ? reinterpret_cast<HWND>(wParam)
                              : ::GetNextDlgTabItem(form, ::GetFocus(), wParam != 0);
      if (next != nullptr) ::SetFocus(next);
      return 0;
    }
    case WM_TIMER:
      if (wParam != kTimer1Id || running_) return 0;
      running_ = true;
      guarded([this] { flow_.Timer1Timer(); });
      running_ = false;
      {
        // Input given while the handler painted before and after the run is
        // dropped, not handed to the state the run has left behind.
        MSG dropped{};
        while (::PeekMessageA(&dropped, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        }
        while (::PeekMessageA(&dropped, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
        }
      }
      return 0;
    case WM_MOUSEMOVE: {
      const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (overPicture(point)) guarded([this] { flow_.Image1MouseMove(); });
      return 0;
    }
    case WM_SETCURSOR:
      if (setCursorFor(reinterpret_cast<HWND>(wParam), LOWORD(lParam))) return TRUE;
      break;
    case WM_CLOSE:
      // Asked of the window manager or the task bar while the run works: the
      // user's input, dropped as any other.
      if (running_) return 0;
      close();
      return 0;
    case kWorkerWake:
      return 0;  // the wait is over; the worker's calls run after it
    case kReportPictureError:
      showError("The background picture cannot be decoded.");
      return 0;
    default:
      break;
  }
  return ::DefWindowProcA(form, message, wParam, lParam);
}

LRESULT CALLBACK Window::applicationProcedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
  if (message == WM_NCCREATE) rememberCreator(window, lParam);
  Window* self = windowOf(window);
  if (self != nullptr && self->application_.get() == window && self->window_) {
    switch (message) {
      case WM_SETFOCUS: {
        // Activated from the task bar: the wizard, or the box it shows,
        // takes over.
        HWND popup = ::GetLastActivePopup(window);
        if (popup == window) popup = self->window_.get();
        if (::IsWindowVisible(popup)) ::SetActiveWindow(popup);
        return 0;
      }
      case WM_CLOSE:
        ::SendMessageA(self->window_.get(), WM_CLOSE, 0, 0);
        return 0;
      default:
        break;
    }
  }
  return ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace app::win32
