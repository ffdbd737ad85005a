// The preview's report as text for people and as JSON for programs. The JSON
// form is a stable interface: docs/preview-report.schema.json describes it,
// and a field changes meaning only with a new "version".
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/preview/report.h"

namespace preview {

inline constexpr int kJsonVersion = 1;

std::string renderText(const Report& report, bool colour);
std::string renderJson(const Report& report);

// The counts of the changes and the warnings only (--summary); after a
// removal, the audit as renderText has it, which is no longer. The JSON
// summary is the report with an empty "steps".
std::string renderTextSummary(const Report& report, bool colour);
std::string renderJsonSummary(const Report& report);

// The same written to a stream as they are made, a block at a time, so that
// the report of a log of many thousand entries is never held as one text.
// The JSON document ends without a line end: several go into one array.
void writeText(std::ostream& out, const Report& report, bool colour);
void writeTextSummary(std::ostream& out, const Report& report, bool colour);
void writeJson(std::ostream& out, const Report& report, bool summary);

// The findings of the reports as one SARIF 2.1.0 log (the static-analysis
// format build servers show beside the code): one run, every tag a rule,
// every finding a result at its log and line; an overridden one carries a
// suppression with the override's reason.
std::string renderSarif(const std::vector<Report>& reports, std::string_view version);

// A JSON string literal of the 8-bit text: converted to UTF-8 (see toUtf8),
// any byte that is still no UTF-8 written as U+FFFD.
std::string jsonString(std::string_view text);

}  // namespace preview
