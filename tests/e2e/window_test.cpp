// What the fixtures of both end-to-end suites share.
#include "tests/e2e/window_test.h"

#include <cstdlib>
#include <filesystem>

namespace e2e {

WindowTest::WindowTest(std::string prefix) : prefix_(std::move(prefix)) {
  const char* artefacts = std::getenv("UNINSTALLER_E2E_ARTEFACTS");
  artefacts_ =
      artefacts != nullptr && *artefacts != 0 ? std::string(artefacts) : ownFolder_ / "artefacts";
  std::filesystem::create_directories(artefacts_);
}

std::string WindowTest::artefact(const std::string& what) const {
  return artefacts_ + "/" + prefix_ +
         testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + what;
}

Shot WindowTest::shoot(const std::string& state) {
  parkMouse();
  // Two digits at least, so the artefacts sort in the order they were taken.
  std::string number = std::to_string(++shots_);
  if (number.size() < 2) number.insert(0, "0");
  return Shot::take(geometry(), artefact(number + "-" + state + ".png"));
}

void WindowTest::clickControl(const Rect& rect) const {
  click(window_, rect.x + rect.w / 2, rect.y + rect.h / 2);
}

}  // namespace e2e
