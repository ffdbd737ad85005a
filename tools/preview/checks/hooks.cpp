// Checks of the hooks the run calls and the run file it launches.
#include <algorithm>
#include <array>

#include "core/functions.h"
#include "core/rules.h"
#include "core/uninstall_log.h"
#include "tools/preview/checks/families.h"
#include "tools/preview/preview_system.h"

namespace preview::checks {

using core::LogList;
using platform::PathStyle;

void hookFields(CheckContext& c) {
  for (LogList list : core::listsNaming({core::ItemKind::Hook})) {
    const std::string section(core::sectionName(list));
    for (const std::string_view line : c.contents[list]) {
      const std::string key = core::entryKey(line);
      const std::string value = core::EntryValue(line);
      // One more field than "@" signs: "hook.dll@Run" counts 2 and an empty value still counts 1,
      // the only count the message writes as "field"; only exactly five fields pass.
      const std::size_t fields =
          static_cast<std::size_t>(std::count(value.begin(), value.end(), '@')) + 1;
      if (fields == 5) continue;
      c.warn("hook-fields",
             "a hook entry with " + std::to_string(fields) + " field" + (fields == 1 ? "" : "s") +
                 " where five belong: library@routine@first@second@third",
             section, key + "=" + value, c.lineOf(section, key));
    }
  }
}

void absentHookLibrary(CheckContext& c) {
  for (LogList list : core::listsNaming({core::ItemKind::Hook})) {
    const std::string section(core::sectionName(list));
    for (const std::string_view line : c.contents[list]) {
      const std::string key = core::entryKey(line);
      const std::string value = core::EntryValue(line);
      // A one-slot array, so only the value's first field, the library, is taken; the other fields
      // are the concern of hook-fields.
      std::array<std::string, 1> library;
      core::SplitFields(value, "@", library);
      // Relative names are skipped here because the relative check already reports every hook
      // library, and only a definite Absent answer warns, so a place whose presence is unknown
      // stays silent.
      if (!core::namesOnePlace(library[0], c.style) ||
          c.system.lookUpAttributes(core::placeOf(library[0], c.style)).presence !=
              platform::Presence::Absent) {
        continue;
      }
      c.warn("absent",
             "absent: the hook library " + library[0] +
                 " is not on this machine; a typo? The uninstaller cannot load it",
             section, key + "=" + value, c.lineOf(section, key));
    }
  }
}

// From what the run would call: hooks whose library would not load, or
// lacks the routine, as the probe found them. A library that is not there
// at all is left to the check of entries that name nothing.
void hookLibraryFails(CheckContext& c) {
  // Works from the run's report rather than the log: only the Hooks and SharedHooks steps call
  // hooks, and each CallHook action carries the probe made of its library.
  for (const StepReport& step : c.steps) {
    if (step.step != core::Step::Hooks && step.step != core::Step::SharedHooks) continue;
    for (const EntryReport& entry : step.entries) {
      for (const Event& action : entry.actions) {
        if (action.kind != EventKind::CallHook) continue;
        const HookProbe& probe = action.hookCall().probe;
        const std::string key = entry.key();
        const std::string shown = key + "=" + entry.value();
        // Looked up once for the entry and shared by whichever of the two findings follows.
        const std::optional<int> line = c.lineOf(step.section, key);
        // The load is tested first, so a library that fails to load never also gets
        // hook-routine-missing; the routine is only looked for in a library that loaded.
        if (!probe.libraryLoads) {
          if (c.system.fileAttributes(action.path) == platform::kInvalidAttributes) continue;
          c.warn("hook-library-fails",
                 "the hook library " + action.path + " does not load: " + probe.problem +
                     "; the uninstaller passes the hook over",
                 step.section, shown, line);
        } else if (!probe.routineFound) {
          c.warn("hook-routine-missing",
                 "the hook library " + action.path + " loads but exports no routine \"" +
                     action.hookCall().routine + "\"; the uninstaller passes the hook over",
                 step.section, shown, line);
        }
      }
    }
  }
}

void runFile(CheckContext& c) {
  // No Run-File entry means nothing to check, and a relative value is left to the relative check,
  // which visits the run file among its paths.
  if (!c.contents.runFile) return;
  const std::string& file = *c.contents.runFile;
  if (!core::namesOnePlace(file, c.style)) return;
  const std::optional<int> line = c.lineOf("Run", "Run-File");
  // A path with no regular file there launches nothing, and the program test below is never
  // reached for it.
  if (!c.system.isRegularFile(core::placeOf(file, c.style))) {
    c.warn("run-file-missing", "the run file \"" + file + "\" does not exist; nothing is launched",
           "Run", "Run-File=" + file, line);
  } else if (!startsAsProgram(core::placeOf(file, c.style))) {
    // The wording follows the log's path style: Windows opens a non-program by its type's
    // association, and other systems hand it to xdg-open without the parameter.
    std::string message =
        c.style == PathStyle::Windows
            ? "the run file \"" + file +
                  "\" is no program (.exe, .com, .bat, .cmd): the uninstaller has Windows open "
                  "it with the program associated with its type, which may not take the "
                  "parameter (the uninstaller's folder)"
            : "the run file \"" + file +
                  "\" is not an executable program: the uninstaller opens it with xdg-open, in "
                  "the desktop's application for its type, without the parameter (the "
                  "uninstaller's folder)";
    // Appended to whichever message was chosen when documentOpenerFound reports no opener on this
    // machine.
    if (!documentOpenerFound()) message += "; this machine has no xdg-open: nothing is opened";
    c.warn("run-file-not-program", std::move(message), "Run", "Run-File=" + file, line);
  }
}

}  // namespace preview::checks
