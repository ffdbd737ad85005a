// The checks of an uninstall log: every check of the table, run once each.
#include "tools/preview/checks.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "tools/preview/checks/context.h"
#include "tools/preview/tags.h"

namespace preview {

Findings checkLog(platform::System& system, const LogText& log, const core::LogContents& contents,
                  const std::string& uninstallerFolder, const std::vector<StepReport>& steps,
                  const std::vector<core::NotRemoved>& wouldStay, MachineLooks looks,
                  platform::System* profiles) {
  checks::CheckContext context(system, log, contents, uninstallerFolder, steps, wouldStay,
                               std::move(looks), profiles);
  std::set<void (*)(checks::CheckContext&)> run;
  for (const Tag& tag : allTags()) {
    if (tag.check != nullptr && run.insert(tag.check).second) tag.check(context);
  }
  Findings warnings = context.takeWarnings();
  // In order of their lines, a finding without one last, findings of one
  // line as they were raised: the order is sorted apart and applied by
  // swaps, so that no second copy of many thousand findings is made.
  const auto byLine = [](const Warning& w) { return w.line.value_or(1 << 30); };
  // Mostly the findings of many thousand entries come in order already.
  if (std::is_sorted(warnings.begin(), warnings.end(),
                     [&](const Warning& a, const Warning& b) { return byLine(a) < byLine(b); })) {
    return warnings;
  }
  if (warnings.size() >= UINT32_MAX) {
    std::stable_sort(warnings.begin(), warnings.end(),
                     [&](const Warning& a, const Warning& b) { return byLine(a) < byLine(b); });
    return warnings;
  }
  // Eight bytes a finding.
  constexpr std::uint32_t kPlaced = UINT32_MAX;
  std::vector<std::pair<int, std::uint32_t>> order;
  order.reserve(warnings.size());
  for (std::size_t i = 0; i < warnings.size(); ++i)
    order.emplace_back(byLine(warnings[i]), static_cast<std::uint32_t>(i));
  std::sort(order.begin(), order.end());
  // Position i takes the finding now at order[i].second; each cycle of the
  // permutation is followed once.
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::size_t from = order[i].second;
    if (from == i || order[i].second == kPlaced) continue;
    std::size_t at = i;
    Warning held = std::move(warnings[i]);
    while (from != i) {
      warnings[at] = std::move(warnings[from]);
      order[at].second = kPlaced;
      at = from;
      from = order[at].second;
    }
    warnings[at] = std::move(held);
    order[at].second = kPlaced;
  }
  return warnings;
}

}  // namespace preview
