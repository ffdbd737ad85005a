// Fuzz target of the profile parser: any bytes must parse without reading out
// of bounds, and what the parser says must agree with itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/profile_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::profile::Document;
  const Document document(std::string(reinterpret_cast<const char*>(data), size));
  const std::vector<std::string> sections = document.sectionNames();
  for (const std::string& section : sections) {
    for (const std::string& key : document.keyNames(section)) {
      const std::optional<std::string> value = document.value(section, key);
      // A value is a piece of the file, never more; one read from UTF-16 is
      // narrowed to 8-bit text, where two bytes may take three (UTF-8 of a
      // character from U+0800 up, or of a lone surrogate's replacement).
      if (value && value->size() > size / 2 * 3) std::abort();
    }
  }
  // A section's entry lines carry, for each name, the value a lookup of that
  // name gives: its first entry's.
  for (const std::string& section : sections) {
    for (const std::string_view line : document.entryLines(section)) {
      const std::size_t equals = line.find('=');
      if (equals == std::string_view::npos) std::abort();
      const std::optional<std::string> value = document.value(section, line.substr(0, equals));
      if (line.substr(equals + 1) != value.value_or(std::string())) std::abort();
    }
  }
  if (document.withoutSections({}) != document.bytes()) std::abort();
  const std::string rest = document.withoutSections(sections);
  if (rest.size() > size) std::abort();
  // With every section erased, no section is left.
  if (!Document(rest).sectionNames().empty()) std::abort();
  return 0;
}
