// The App Suspension page's edits of the settings on show, and the freeze or thaw it asks for.

#include <cmath>

#include "core/text.h"
#include "core/windows_path.h"
#include "features/app_suspension_pass.h"
#include "features/gate_refusals.h"
#include "observation/process_lists.h"
#include "observation/rule_candidates.h"
#include "observation/settings_candidates.h"
#include "ui/number_text.h"
#include "ui/pages/app_suspension/state.h"
#include "ui/pages/shared/profile_edit.h"

namespace quellmark {

namespace {

using Message = AppSuspensionMessage;

std::uint64_t* timing_field(AppSuspensionSettings& section, std::uint8_t field) {
  switch (field) {
    case 0:
      return &section.background_delay_seconds;
    case 1:
      return &section.temporary_thaw_interval_seconds;
    case 2:
      return &section.temporary_thaw_duration_seconds;
    case 3:
      return &section.audio_wake_duration_seconds;
    case 4:
      return &section.network_wake_duration_seconds;
    default:
      return nullptr;
  }
}

void store_timing(AppSuspensionPageState& page, AppSuspensionSettings& section,
                  const Message::TimingChanged& m) {
  std::uint64_t* field = timing_field(section, m.field);
  if (field == nullptr) return;
  *field = page.drafts.edit(app_suspension_timing_field(m.field), m.text, *field);
}

void store_threshold(AppSuspensionPageState& page, std::size_t index, AppSuspensionRule& rule,
                     const Message::ThresholdChanged& m) {
  const NetworkThresholdUnit unit =
      m.upload ? rule.network_upload_threshold_unit : rule.network_download_threshold_unit;
  std::uint64_t& bytes =
      m.upload ? rule.network_upload_threshold_bytes : rule.network_download_threshold_bytes;
  bytes = page.drafts.edit(app_suspension_threshold_field(index, m.upload, unit), m.text, bytes);
}

constexpr std::string_view kThresholdKey = "app_suspension.threshold.";

}  // namespace

const ui::DraftField& app_suspension_timing_field(std::uint8_t field) {
  static const ui::DraftField kFields[] = {
      {"app_suspension.timing.0", "app_suspension.background_delay", 1, 86400},
      {"app_suspension.timing.1", "app_suspension.thaw_every", 1, 86400},
      {"app_suspension.timing.2", "app_suspension.thaw_duration", 1, 3600},
      {"app_suspension.timing.3", "app_suspension.audio_refreeze", 1, 3600},
      {"app_suspension.timing.4", "app_suspension.network_refreeze", 1, 3600},
  };
  return kFields[field < 5 ? field : 4];
}

ui::DraftField app_suspension_threshold_field(std::size_t index, bool upload,
                                              NetworkThresholdUnit unit) {
  ui::DraftField field;
  field.key = std::string(kThresholdKey) + std::to_string(index) + (upload ? ".up" : ".down");
  field.label_key = upload ? "app_suspension.upload_threshold" : "app_suspension.download_threshold";
  field.max = UINT64_MAX;
  field.range_text = ">= 0 " + std::string(network_threshold_unit_symbol(unit));
  field.parse = [unit](std::string_view text) -> std::optional<std::uint64_t> {
    const auto value = parse_decimal_number(text);
    // Negative zero counts as zero; a negative, infinite or not-a-number amount is no rate.
    if (!value || !std::isfinite(*value) || *value < 0) return std::nullopt;
    return rate_to_integer(unit, *value);
  };
  return field;
}

AppSuspensionIndicators app_suspension_indicators(const AppSuspensionStatus& status) {
  AppSuspensionIndicators shown;
  shown.waiting_apps = status.waiting_paths;
  shown.frozen_apps = status.suspended_paths;
  shown.thawed_apps = status.thawed_paths;
  shown.network_wake_apps = status.network_thawed_paths;
  shown.audio_wake_apps = status.audio_thawed_paths;
  shown.running_rule_apps = status.matched_paths;
  shown.refused_apps = status.refused_paths;
  shown.state_unavailable = status.kind == AppSuspensionStatusKind::Message &&
                            status.message == kSuspensionStateUnavailable;
  shown.active = !shown.state_unavailable &&
                 status.kind != AppSuspensionStatusKind::AutomationDisabled &&
                 status.kind != AppSuspensionStatusKind::Disabled;
  if (status.kind == AppSuspensionStatusKind::Message && !status.message.empty())
    shown.notice = status.message;
  return shown;
}

bool app_suspension_request_allowed(platform::PathResolver& paths, const AppSuspensionRule& rule,
                                    const AppSuspensionIndicators& indicators,
                                    std::span<const std::string> non_interactive_app_paths) {
  if (is_listed_path(paths, rule.executable_path, indicators.frozen_apps)) return true;
  return indicators.active && rule.enabled &&
         !is_listed_path(paths, rule.executable_path, non_interactive_app_paths);
}

std::optional<AppSuspensionRequest> update_app_suspension(
    AppSuspensionPageState& page, AppSuspensionSettings& section, const AppSuspensionStatus& status,
    std::span<const std::string> non_interactive_app_paths, const AppSuspensionMessage& message,
    platform::PathResolver& paths) {
  auto rule_at = [&](std::size_t index) -> AppSuspensionRule* {
    return index < section.suspendable_apps.size() ? &section.suspendable_apps[index] : nullptr;
  };
  std::optional<AppSuspensionRequest> request;
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, Message::SetEnabled>) {
          section.enabled = m.on;
        } else if constexpr (std::is_same_v<M, Message::ToggleSection>) {
          if (m.group < page.expanded_groups.size())
            page.expanded_groups[m.group] = !page.expanded_groups[m.group];
        } else if constexpr (std::is_same_v<M, Message::SearchChanged>) {
          page.search_text = m.text;
        } else if constexpr (std::is_same_v<M, Message::AddApp>) {
          if (!can_add_app_suspension_rule(paths, page.search_text,
                                           rule_paths(section.suspendable_apps),
                                           non_interactive_app_paths))
            return;
          section.suspendable_apps.push_back(
              new_app_suspension_rule(normalize_process_path(page.search_text)));
          page.search_text.clear();
        } else if constexpr (std::is_same_v<M, Message::TimingChanged>) {
          store_timing(page, section, m);
        } else if constexpr (std::is_same_v<M, Message::SetTemporaryThawEnabled>) {
          section.temporary_thaw_enabled = m.on;
        } else if constexpr (std::is_same_v<M, Message::SetAudioWakeEnabled>) {
          section.audio_wake_enabled = m.on;
        } else if constexpr (std::is_same_v<M, Message::SetNetworkWakeEnabled>) {
          section.network_wake_enabled = m.on;
        } else if constexpr (std::is_same_v<M, Message::SetRuleEnabled>) {
          if (AppSuspensionRule* rule = rule_at(m.index)) rule->enabled = m.on;
        } else if constexpr (std::is_same_v<M, Message::SetRuleAudioWake>) {
          if (AppSuspensionRule* rule = rule_at(m.index)) rule->audio_wake_enabled = m.on;
        } else if constexpr (std::is_same_v<M, Message::SetRuleNetworkWake>) {
          if (AppSuspensionRule* rule = rule_at(m.index)) rule->network_wake_enabled = m.on;
        } else if constexpr (std::is_same_v<M, Message::ThresholdChanged>) {
          if (AppSuspensionRule* rule = rule_at(m.index)) store_threshold(page, m.index, *rule, m);
        } else if constexpr (std::is_same_v<M, Message::SetThresholdUnit>) {
          AppSuspensionRule* rule = rule_at(m.index);
          if (rule == nullptr) return;
          (m.upload ? rule->network_upload_threshold_unit : rule->network_download_threshold_unit) =
              m.unit;
          // The bytes stay; the field shows them in the new unit, so text and unit agree.
          page.drafts.forget(app_suspension_threshold_field(m.index, m.upload, m.unit).key);
        } else if constexpr (std::is_same_v<M, Message::FreezeOrThaw>) {
          const AppSuspensionRule* rule = rule_at(m.index);
          if (rule == nullptr) return;
          const AppSuspensionIndicators indicators = app_suspension_indicators(status);
          if (!app_suspension_request_allowed(paths, *rule, indicators, non_interactive_app_paths))
            return;
          // A frozen app is thawed whatever else holds.
          const bool frozen = is_listed_path(paths, rule->executable_path, indicators.frozen_apps);
          request = AppSuspensionRequest{rule->executable_path, !frozen};
        } else if constexpr (std::is_same_v<M, Message::RemoveRule>) {
          if (m.index >= section.suspendable_apps.size()) return;
          section.suspendable_apps.erase(section.suspendable_apps.begin() +
                                         static_cast<std::ptrdiff_t>(m.index));
          // Threshold drafts go by row position, which the later rows just changed.
          page.drafts.forget_prefix(kThresholdKey);
        }
      },
      message.value);
  return request;
}

std::string app_suspension_indicator_key(platform::PathResolver& paths,
                                         const AppSuspensionRule& rule,
                                         const AppSuspensionIndicators& indicators,
                                         std::span<const std::string> non_interactive_app_paths) {
  const std::string_view path = rule.executable_path;
  auto in = [&](std::span<const std::string> list) { return is_listed_path(paths, path, list); };
  std::string_view state = "off";
  if (is_freeze_protected_process(trim_unicode_white_space(path))) {
    state = "protected";
  } else if (in(non_interactive_app_paths)) {
    state = "unavailable";
  } else if (in(indicators.network_wake_apps)) {
    state = "network";
  } else if (in(indicators.audio_wake_apps)) {
    state = "audio";
  } else if (in(indicators.frozen_apps)) {
    state = "frozen";
  } else if (in(indicators.thawed_apps)) {
    state = "thawed";
  } else if (in(indicators.waiting_apps)) {
    state = "waiting";
  } else if (indicators.state_unavailable) {
    state = "unknown";
  } else if (auto refused = refusal_key_of_executable(indicators.refused_apps, path)) {
    // Running, yet never to be suspended: the gate's reason says why.
    return std::string(*refused);
  } else if (in(indicators.running_rule_apps)) {
    state = "running";
  } else if (indicators.active) {
    state = "not_running";
  }
  return "app_suspension.indicator." + std::string(state);
}

PageOutcome update_app_suspension(AppSuspensionPageState& page, SettingsStore& store,
                                  const AppSuspensionStatus& status,
                                  std::span<const std::string> non_interactive_app_paths,
                                  const AppSuspensionMessage& message,
                                  platform::PathResolver& paths) {
  std::optional<AppSuspensionRequest> request;
  PageOutcome outcome =
      pages::pick_or_edit_profile(store, message, Page::AppSuspension, [&](Settings& edited) {
        request = update_app_suspension(page, edited.app_suspension, status,
                                        non_interactive_app_paths, message, paths);
      });
  if (request) {
    outcome.and_ask(shell_request::AwaitRunner{
        shell_request::FreezeOrThaw{std::move(request->executable_path), request->freeze}});
  }
  return outcome;
}

}  // namespace quellmark
