/*
 * Turns each home message into a change of the page's state or a request handed back for the
 * shell. Opening a page and explaining the crash-protection line leave the state alone.
 */
#include "core/overloaded.h"
#include "ui/pages/home/state.h"
#include "ui/strings/strings.h"

namespace quellmark {

PageOutcome update_home(HomePageState& page, const HomeMessage& message) {
  return std::visit(
      Overloaded{
          [&](const HomeMessage::OpenPage& m) {
            return PageOutcome::ask(shell_request::Navigate{m.page});
          },
          [&](const HomeMessage::SetMetricsPaused& m) {
            page.metrics_paused = m.paused;
            return PageOutcome::none();
          },
          [&](const HomeMessage::DashboardSampled& m) {
            // Cleared before the result is looked at, so a failed sample lets the tick ask again
            // just as a good one does.
            page.sample_pending = false;
            if (!m.result) {
              if (!first_report_of(page.last_sample_failure, m.result.error()))
                return PageOutcome::none();
              return PageOutcome::ask(shell_request::ShowStatus{m.result.error()});
            }
            page.last_sample_failure.reset();
            // A sample that arrives while paused is dropped, yet it has already ended the failure
            // streak above.
            if (!page.metrics_paused) push_dashboard_sample(page.dashboard, *m.result);
            return PageOutcome::none();
          },
          [&](const HomeMessage::ExplainCrashProtection&) {
            return PageOutcome::ask(shell_request::ShowCrashProtectionNotice{
                "home.crash_protection_off", translate_or_key("home.crash_protection_help")});
          },
      },
      message.value);
}

}  // namespace quellmark
