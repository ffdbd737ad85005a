// How both windows run the flow's handlers: an error escaping a handler goes
// to the window's default error report, and the window stays as it is.
#pragma once

#include <exception>
#include <string>

namespace app {

template <typename Handler, typename Report>
void withErrorReport(Handler&& handler, Report&& report) {
  try {
    handler();
  } catch (const std::exception& error) {
    report(std::string(error.what()));
  } catch (...) {
    report(std::string("An unexpected error occurred."));
  }
}

}  // namespace app
