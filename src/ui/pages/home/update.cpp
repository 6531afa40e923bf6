#include "core/overloaded.h"
#include "ui/app/update_parts.h"
#include "ui/app/watchdog_notice.h"
#include "ui/strings/strings.h"
#include "ui/pages/home/state.h"

namespace quellmark {

toolkit::Task update_home(AppState& state, const HomeMessage& message) {
  return std::visit(
      Overloaded{
          [&](const HomeMessage::OpenPage& m) {
            return dispatch(state, msg::NavigateTo{m.page});
          },
          [&](const HomeMessage::SetMetricsPaused& m) {
            state.metrics_paused = m.paused;
            return toolkit::Task::none();
          },
          [&](const HomeMessage::ExplainCrashProtection&) {
            show_crash_protection_notice(state, "home.crash_protection_off",
                                         translate_or_key("home.crash_protection_help"));
            return toolkit::Task::none();
          },
      },
      message.value);
}

}  // namespace quellmark
