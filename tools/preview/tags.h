// The tags of the preview's findings: each has a stable code, a severity and
// a text that tells what it means and what to do (--explain).
#pragma once

#include <span>
#include <cstdint>
#include <string_view>

namespace preview {

namespace checks {
class CheckContext;
}

// Error: data outside the product can be lost. Warning: the removal will be
// incomplete or not what the log seems to say. Info: worth a look.
enum class Severity : std::uint8_t { Error, Warning, Info };

struct Tag {
  std::string_view code;
  Severity severity;
  std::string_view meaning;  // what the finding means
  std::string_view advice;   // what to do about it
  // The check that raises it (and perhaps other tags of its family).
  void (*check)(checks::CheckContext&) = nullptr;
};

// Every tag, in the order the checks run (tools/preview/checks/table.cpp).
std::span<const Tag> allTags();

// Null for a code no finding carries.
const Tag* findTag(std::string_view code);

// "error", "warning", "info".
std::string_view severityName(Severity severity);

}  // namespace preview
