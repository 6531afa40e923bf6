// The content of the current page, as its face builds it. A page that keeps no state shows an
// empty column, so the frame around it (header, introduction, side panel) is already the real
// one.

#include "toolkit/widgets.h"
#include "ui/app/page_list.h"
#include "ui/shell/frame.h"

namespace quellmark {

using namespace toolkit;

namespace {

Element page_stub(Page page) {
  return Container(Column().width(Length::fill()))
      .id(WidgetId{"page." + std::to_string(page_id(page))})
      .width(Length::fill());
}

}  // namespace

std::uint8_t windows_power_mode_index(const AppState& state) {
  // 0 covers both a missing power mode source and one that reports nothing. Adding 1 keeps a
  // reported mode 0 apart from that: it becomes 1.
  if (!state.power_mode) return 0;
  const auto mode = state.power_mode->mode();
  return mode ? static_cast<std::uint8_t>(*mode + 1) : 0;
}

// The status, power plan status and action log pointers in the snapshot are dereferenced here, so
// they must be set before a view pass. The result also holds pointers into `state` and must not
// outlive it.
PageViewInputs page_view_inputs(const AppState& state) {
  // Without services, the local time and system paths are null, and pages have to check for that.
  const bool served = state.services != nullptr;
  return PageViewInputs{
      .shown = shown_settings(state),
      .running_apps = state.running_apps,
      .paths = state.paths,
      .status = *state.snapshot.status,
      .power_plans = state.power_plans,
      .processors = state.cpu_processors,
      .page = state.current_page,
      .draft = state.settings.draft(),
      .power_plan_status = *state.snapshot.power_plan_status,
      .power_plans_loading = state.power_plans_loading,
      .power_plans_loaded = state.power_plans_loaded,
      .action_log_entries = *state.snapshot.action_log_entries,
      .non_interactive_app_paths = state.non_interactive_app_paths,
      .windows_power_mode = windows_power_mode_index(state),
      .local_time = served ? &state.services->local_time : nullptr,
      .system_paths = served ? &state.services->paths : nullptr,
      .settings_store = &state.settings,
      .status_kept = state.snapshot.status,
      .action_log_kept = state.snapshot.action_log_entries,
      .running_apps_held = &state.running_apps,
  };
}

std::optional<PageDialog> page_dialog_view(const AppState& state) {
  const PageViewInputs inputs = page_view_inputs(state);
  std::optional<PageDialog> dialog;
  on_current_page(state, [&](const auto& face, const auto& page) {
    using Face = std::remove_cvref_t<decltype(face)>;
    // Decided at compile time, so a face without a dialog needs no dialog_card or
    // dialog_dismissed. An empty card leaves `dialog` empty too.
    if constexpr (FaceWithDialog<Face>) {
      if (auto card = face.dialog_card(page, inputs)) {
        dialog = PageDialog{carried_element(face, inputs.page, std::move(*card)),
                            carried(face, inputs.page, face.dialog_dismissed())};
      }
    }
    return true;
  });
  return dialog;
}

Element page_content_view(const AppState& state) {
  const PageViewInputs inputs = page_view_inputs(state);
  std::optional<Element> content;
  on_current_page(state, [&](const auto& face, const auto& page) {
    // carried_element wraps the view with its face and page, as page_dialog_view does for the
    // card.
    content = carried_element(face, inputs.page, face.view(page, inputs));
    return true;
  });
  // Still empty when on_current_page did not call the visitor; the stub then takes its place.
  if (content) return std::move(*content);
  return page_stub(state.current_page);
}

}  // namespace quellmark
