#pragma once

// What a page's update hands back to the shell: a task whose outputs are the page's own messages,
// and, as plain data, the requests only the shell can carry out (a file dialog, the runner, the
// window, another page). A page never reaches the application state; the router carries these
// out after the update.

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "toolkit/task.h"
#include "ui/page.h"

namespace quellmark {

namespace shell_request {

// Opens the executable dialog; the chosen file comes back to `page` as a pick.
struct PickExecutable {
  Page page = Page::Home;
};
struct RelaunchAsAdministrator {};
struct Navigate {
  Page page = Page::Home;
};
// Asks the runner and awaits its reply off the interface thread; the reply's text shows in the
// status line.
struct TrimMemoryNow {};
struct FreezeOrThaw {
  std::string executable_path;
  bool freeze = true;
};
using RunnerJob = std::variant<TrimMemoryNow, FreezeOrThaw>;
struct AwaitRunner {
  RunnerJob job;
};
struct LoadPowerPlans {};
struct ShowStatus {
  std::string text;
};
// A notice about crash protection under a title of its own (a translation key), shown unless
// another message is showing.
struct ShowCrashProtectionNotice {
  std::string title_key;
  std::string text;
};
// The runner forgets its action log; the shell's copy empties at once.
struct ClearActionLog {};
struct ChooseActionLogExportPath {};
struct ExportActionLog {
  std::string path;
};
struct ChooseSettingsFile {
  bool export_file = false;
};
struct ImportOrExportSettings {
  std::string path;
  bool export_file = false;
};
// The appearance or the tray settings changed in the draft: the theme, or the notification-area
// icon, follows at once.
struct RebuildTheme {};
struct RefreshTray {};

}  // namespace shell_request

using ShellRequest =
    std::variant<shell_request::PickExecutable, shell_request::RelaunchAsAdministrator,
                 shell_request::Navigate, shell_request::AwaitRunner, shell_request::LoadPowerPlans,
                 shell_request::ShowStatus, shell_request::ShowCrashProtectionNotice,
                 shell_request::ClearActionLog, shell_request::ChooseActionLogExportPath,
                 shell_request::ExportActionLog, shell_request::ChooseSettingsFile,
                 shell_request::ImportOrExportSettings, shell_request::RebuildTheme,
                 shell_request::RefreshTray>;

struct PageOutcome {
  // Its outputs are the page's own messages; the router maps them into the application's.
  toolkit::Task task;
  std::vector<ShellRequest> requests;

  static PageOutcome none() { return {}; }
  static PageOutcome of(toolkit::Task task) {
    PageOutcome outcome;
    outcome.task = std::move(task);
    return outcome;
  }
  static PageOutcome ask(ShellRequest request) {
    PageOutcome outcome;
    outcome.requests.push_back(std::move(request));
    return outcome;
  }
  PageOutcome& and_ask(ShellRequest request) & {
    requests.push_back(std::move(request));
    return *this;
  }
  PageOutcome&& and_ask(ShellRequest request) && {
    requests.push_back(std::move(request));
    return std::move(*this);
  }
};

// A periodic job's failure is shown once: the same text again since the job's last success is
// not. True when `text` is to be shown; it becomes the last failure.
inline bool first_report_of(std::optional<std::string>& last_failure, const std::string& text) {
  if (last_failure && *last_failure == text) return false;
  last_failure = text;
  return true;
}

}  // namespace quellmark
