// What the fixtures of both end-to-end suites share: the wizard's window
// under test, where its screenshots go, screenshots numbered in the order
// they are taken, and clicks in the middle of a control.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/screen.h"
#include "tests/support/temp_folder.h"

namespace e2e {

class WindowTest : public testing::Test {
 protected:
  // Every screenshot's name starts with the prefix ("wine-" for the
  // Windows program), then the test's name.
  explicit WindowTest(std::string prefix);

  Geometry geometry() const { return geometryOf(window_); }
  // A screenshot of the window, the mouse parked off it first, named after
  // the test, its number and the state.
  Shot shoot(const std::string& state);
  void clickControl(const Rect& rect) const;
  // The name a screenshot of the test gets: the prefix, the test's name and
  // what follows.
  std::string artefact(const std::string& what) const;

  WindowId window_ = 0;
  // $UNINSTALLER_E2E_ARTEFACTS, or a folder of the test's own.
  std::string artefacts_;

 private:
  testing_support::TempFolder ownFolder_;
  std::string prefix_;
  int shots_ = 0;
};

}  // namespace e2e
