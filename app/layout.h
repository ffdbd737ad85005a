// The wizard window's layout, which both windows draw pixel for pixel: the
// client area is the background picture, and every control has its rectangle
// on it. The one-shot timer that starts the removal run is armed for
// kTimer1IntervalMs.
#pragma once

#include <chrono>

#include "app/install.h"

namespace app::layout {

inline constexpr int kClientWidth = 690;
inline constexpr int kClientHeight = 498;
inline constexpr unsigned kTimer1IntervalMs = 1000;

// One display frame. While the run works, both ends hold back what comes
// faster than a person could read: the run's reporter hands the window at
// most one status text a frame, so that the run's thread never queues
// thousands of texts behind one another; and each window paints at most once
// a frame, since everything else the run moves (the progress bar, the flow's
// texts) asks for a paint too, and a paint waits for the display server.
// What was asked for last still reaches the screen within a frame.
inline constexpr std::chrono::milliseconds kFrame{16};

struct Rect {
  int x, y, width, height;
};

// The rectangle of a control within the client area; Image1 is the whole of it.
constexpr Rect rectOf(Control control) {
  switch (control) {
    case Control::Label_Message:
      return {197, 85, 476, 44};
    case Control::Label_Uninstall:
      return {200, 181, 412, 44};
    case Control::ProgressBar1:
      return {200, 267, 449, 16};
    case Control::Label_status:
      return {200, 288, 448, 33};
    case Control::BitBtn1:
      return {437, 463, 113, 25};
    case Control::BitBtn2:
      return {557, 463, 113, 25};
    case Control::Image1:
    case Control::Timer1:
      break;
  }
  return {0, 0, kClientWidth, kClientHeight};
}

}  // namespace app::layout
