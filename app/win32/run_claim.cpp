// The run's claim on Windows: a named mutex, and a property on the window.
#include "app/win32/run_claim.h"

#include <cstring>

#include "app/run_key.h"
#include "app/texts.h"

namespace app::win32 {
namespace {

std::string propertyName(const std::string& key) { return "UninstallerRun-" + key; }

struct Search {
  const char* windowClass;
  std::string property;
  HWND found = nullptr;
};

BOOL CALLBACK visit(HWND window, LPARAM searchParameter) {
  auto& search = *reinterpret_cast<Search*>(searchParameter);
  char name[64] = {};
  if (::GetClassNameA(window, name, sizeof name) > 0 &&
      std::strcmp(name, search.windowClass) == 0 &&
      ::GetPropA(window, search.property.c_str()) != nullptr) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

void bringToFront(HWND window) {
  // The wizard is owned by the window that stands for the program on the
  // task bar; minimising the program minimises that one and hides the wizard.
  for (HWND minimised : {::GetWindow(window, GW_OWNER), window}) {
    if (minimised != nullptr && ::IsIconic(minimised)) ::ShowWindow(minimised, SW_RESTORE);
  }
  // A box the wizard shows (the confirmation, an error report) keeps the
  // focus it is modal for.
  HWND front = ::GetLastActivePopup(window);
  if (front == nullptr || !::IsWindowVisible(front)) front = window;
  ::SetForegroundWindow(front);
}

}  // namespace

std::string runKeyOfLog(const std::string& logPath) {
  std::string folded = logPath;
  if (!folded.empty()) ::CharUpperBuffA(folded.data(), static_cast<DWORD>(folded.size()));
  return runKey(folded, platform::PathStyle::Windows);
}

RunClaim::RunClaim(const std::string& key) {
  // "Local\" is the session's namespace; no "\" may follow it, which the
  // key's hexadecimal digits never hold. The handle is not inherited, so a
  // program the run launches does not keep the claim after it.
  const std::string name = "Local\\UninstallerRun-" + key;
  // Only an existing mutex sets the error of a call that succeeds.
  ::SetLastError(ERROR_SUCCESS);
  mutex_.reset(::CreateMutexA(nullptr, FALSE, name.c_str()));
  const DWORD error = ::GetLastError();
  if (mutex_) {
    held_ = error != ERROR_ALREADY_EXISTS;
    if (!held_) mutex_.reset();
  } else if (error == ERROR_ACCESS_DENIED) {
    // A mutex of that name that this user may not open is held by another
    // run (an elevated one, say).
    held_ = false;
  } else {
    problem_ = texts::noClaim("no named mutex " + name + " could be made (error " +
                              std::to_string(error) + ")");
  }
}

RunMark::RunMark(HWND window, const std::string& key)
    : window_(window), property_(propertyName(key)) {
  ::SetPropA(window_, property_.c_str(), reinterpret_cast<HANDLE>(1));
}

// Taken off before the window is destroyed, as Windows asks of every
// property.
RunMark::~RunMark() { ::RemovePropA(window_, property_.c_str()); }

bool presentRun(const std::string& key, const char* windowClass, DWORD milliseconds) {
  Search search{windowClass, propertyName(key)};
  const DWORD start = ::GetTickCount();
  for (;;) {
    ::EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) {
      bringToFront(search.found);
      return true;
    }
    if (::GetTickCount() - start >= milliseconds) return false;
    ::Sleep(50);
  }
}

}  // namespace app::win32
