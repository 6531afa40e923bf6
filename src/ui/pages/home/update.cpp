#include "core/overloaded.h"
#include "ui/app/update_parts.h"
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
      },
      message.value);
}

}  // namespace quellmark
