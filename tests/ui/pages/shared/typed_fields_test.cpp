// Every typed number field of the pages that used to store each keystroke, typed one key at a
// time as the text input sends it (each key hands on the whole new text) through the shell: the
// setting ends at the whole text's value or where it was, never at a prefix's; a text that is
// not a number in range stays on screen and holds Save back, naming the field.

#include <functional>

#include "ui/pages/shared/power_plan_fixture.h"
#include "ui/app/update_parts.h"
#include "ui/pages/adaptive_engine/model.h"
#include "ui/laid_out_regions.h"
#include "ui/drawn_text.h"

namespace quellmark {
namespace {

using Tuning = AdvancedPowerPlanTuningMessage;
using Send = std::function<void(testing::UiFixture&, std::string)>;
using Read = std::function<std::uint64_t(AppState&)>;

// How a field's text reaches its page, and the field's input among the widgets.
struct Typist {
  Send send;
  std::string key;
};

struct TypedField;

// What is typed and the stored value it must end at: none for "where it was".
struct Typing {
  std::string text;
  std::function<std::optional<std::uint64_t>(const TypedField&)> expect;
};

struct TypedField {
  const char* name;
  Page page;
  std::uint64_t min;
  std::uint64_t max;
  // "Label: range" as Save names the field.
  const char* refusal;
  Typist type;
  Read stored;
  // A rate typed in kilobytes: "1.5" is 1500 bytes.
  bool kilobytes = false;
  // What else the page must show for the field: a tab, a section, an editor open on it.
  std::function<void(testing::UiFixture&, AppState&)> reveal = {};
  // An editor's own Save, sent: true when the editor stayed open (it is closed after).
  std::function<bool(testing::UiFixture&, AppState&)> editor_save = {};
  // For a field whose text is not a whole decimal number (a time, a colour, milliseconds): what
  // is typed into it and what each text leaves stored, instead of the common typings.
  std::vector<Typing> own = {};
};

Typist memory_trim(int which) {
  return {[which](testing::UiFixture& ui, std::string text) {
            if (which == 0)
              ui.send(msg::MemoryTrim{{MemoryTrimMessage::MemoryLoadThreshold{text}}});
            if (which == 1)
              ui.send(msg::MemoryTrim{{MemoryTrimMessage::WorkingSetThreshold{text}}});
            if (which == 2) ui.send(msg::MemoryTrim{{MemoryTrimMessage::IdleTime{text}}});
          },
          memory_trim_number_field(static_cast<std::uint8_t>(which)).key};
}

Typist timing(std::uint8_t field) {
  return {[field](testing::UiFixture& ui, std::string text) {
            ui.send(msg::AppSuspension{
                {AppSuspensionMessage::TimingChanged{field, std::move(text)}}});
          },
          app_suspension_timing_field(field).key};
}

Typist threshold(bool upload) {
  return {[upload](testing::UiFixture& ui, std::string text) {
            ui.send(msg::AppSuspension{
                {AppSuspensionMessage::ThresholdChanged{std::move(text), 0, upload}}});
          },
          app_suspension_threshold_field(0, upload, NetworkThresholdUnit::Kilobytes).key};
}

// A plan section's field, or the preset editor's.
enum class PercentIn : std::uint8_t { Section, Editor };

Typist percentage(PercentIn where, bool battery, ProcessorPowerField field) {
  return {[=](testing::UiFixture& ui, std::string text) {
            if (where == PercentIn::Editor)
              ui.send(msg::AdvancedPowerPlanTuning{
                  {Tuning::PresetEditorValueTextChanged{field, std::move(text)}}});
            else
              ui.send(msg::AdvancedPowerPlanTuning{
                  {Tuning::ValueTextChanged{battery, field, std::move(text)}}});
          },
          processor_power_draft_field(where == PercentIn::Editor, battery, field).key};
}

Typist by_activity(bool check_interval) {
  return {[check_interval](testing::UiFixture& ui, std::string text) {
            if (check_interval)
              ui.send(msg::ByActivity{{ByActivityMessage::CheckIntervalChanged{std::move(text)}}});
            else
              ui.send(msg::ByActivity{{ByActivityMessage::IdleTimeoutChanged{std::move(text)}}});
          },
          by_activity_timing_field(check_interval).key};
}

// --- The CPU Limiter's percentages: the section's defaults, and a rule's in its editor.
using LimiterMessage = CpuLimiterMessage;
constexpr const char* kLimitedApp = "C:\\Apps\\Limited.exe";
constexpr const char* kLimiterRefusal = "Enter a CPU time value from 1 to 100.";

void send_limiter(testing::UiFixture& ui, LimiterMessage m) {
  ui.send(msg::CpuLimiter{std::move(m)});
}

Typist limiter(bool rule, std::uint8_t tier) {
  return {[rule, tier](testing::UiFixture& ui, std::string text) {
            const std::optional<std::size_t> index =
                rule ? std::optional<std::size_t>(0) : std::nullopt;
            send_limiter(ui, {LimiterMessage::PercentDraftChanged{index, std::move(text), tier}});
          },
          cpu_limiter_percent_field(rule ? kLimitedApp : "", tier).key};
}

std::uint64_t tier_percent(std::uint8_t tier, std::uint8_t focus, std::uint8_t visible,
                           std::uint8_t background) {
  return tier == 0 ? focus : tier == 1 ? visible : background;
}

Read limiter_default(std::uint8_t tier) {
  return [tier](AppState& s) {
    const CpuLimiterSettings& c = s.settings.draft().cpu_limiter;
    return tier_percent(tier, c.focus_allowed_cpu_time_percent,
                        c.visible_window_allowed_cpu_time_percent,
                        c.background_allowed_cpu_time_percent);
  };
}

// The editor's working copy: nothing reaches the settings before its Save.
Read limiter_rule(std::uint8_t tier) {
  return [tier](AppState& s) {
    const CpuLimiterRule& r = s.cpu_limiter_page.editor_copy.value().at(0);
    return tier_percent(tier, r.focus_allowed_cpu_time_percent,
                        r.visible_window_allowed_cpu_time_percent,
                        r.background_allowed_cpu_time_percent);
  };
}

void limiter_defaults_shown(testing::UiFixture& ui, AppState& s) {
  if (!s.cpu_limiter_page.defaults_expanded)
    send_limiter(ui, {LimiterMessage::ToggleDefaultsExpanded{}});
}

// A rule of its own, its editor open and the tier on a custom share: only then is it typed.
std::function<void(testing::UiFixture&, AppState&)> limiter_editor_shown(std::uint8_t tier) {
  return [tier](testing::UiFixture& ui, AppState& s) {
    if (s.settings.draft().cpu_limiter.rules.empty()) {
      send_limiter(ui, {LimiterMessage::SearchChanged{kLimitedApp}});
      send_limiter(ui, {LimiterMessage::AddRule{}});
    }
    send_limiter(ui, {LimiterMessage::OpenRuleEditor{0}});
    send_limiter(ui, {LimiterMessage::SetRuleTierMode{0, tier, TriState::Enabled}});
  };
}

bool limiter_editor_saved(testing::UiFixture& ui, AppState& s) {
  send_limiter(ui, {LimiterMessage::SaveRuleEditor{}});
  const bool open = s.cpu_limiter_page.editor_open();
  if (open) send_limiter(ui, {LimiterMessage::CancelRuleEditor{}});
  return open;
}

// --- The Adaptive Engine's numbers, on the tab (and in the section) that shows each.
Typist engine(const adaptive_page::StepperRow& row) {
  return {[&row](testing::UiFixture& ui, std::string text) {
            ui.send(msg::AdaptiveEngine{
                {AdaptiveEngineMessage::NumberEdited{row.field, std::move(text)}}});
          },
          number_draft_field(row.field).key};
}

std::function<void(testing::UiFixture&, AppState&)> engine_tab(
    std::uint64_t tab, std::optional<std::uint64_t> section = std::nullopt) {
  using M = AdaptiveEngineMessage;
  return [tab, section](testing::UiFixture& ui, AppState& s) {
    ui.send(msg::AdaptiveEngine{{M::SelectTab{tab}}});
    if (section && !s.adaptive_engine_page.cpu_sections_expanded[kPageContext][*section])
      ui.send(msg::AdaptiveEngine{{M::ToggleCpuSection{*section}}});
  };
}

const AdaptiveEngineSettings& engine_of(AppState& s) { return s.settings.draft().adaptive_engine; }
const AdaptiveEngineProcessSettings& process_of(AppState& s) {
  return s.settings.draft().adaptive_engine_process;
}

// The rule editor's fields: its rule is the list's first, whose row key is 0 on a fresh page.
Typist power_rule(PowerRuleDraftField field) {
  const bool by_cpu_load = field != PowerRuleDraftField::StartTime &&
                           field != PowerRuleDraftField::EndTime;
  return {[=](testing::UiFixture& ui, std::string text) {
            ui.send(msg::PowerRules{
                by_cpu_load, {PowerRulesMessage::FieldTextChanged{field, 0, std::move(text)}}});
          },
          power_rule_draft_field(0, field).key};
}

Typist timer_value() {
  return {[](testing::UiFixture& ui, std::string text) {
            ui.send(msg::TimerResolution{
                {TimerResolutionMessage::RuleValueChanged{std::move(text), 0}}});
          },
          timer_resolution_value_id(0)};
}

// `Typed` is the settings message that carries a field's text.
template <class Typed>
Typist settings_text(std::string key) {
  return {[](testing::UiFixture& ui, std::string text) {
            ui.send(msg::Settings{{Typed{std::move(text)}}});
          },
          std::move(key)};
}

const ByCpuLoadRule& editing_load_rule(AppState& s) {
  return s.by_cpu_load_page.editor->by_cpu_load.rules.at(0);
}

// A stored time "HH:MM" as the number HHMM; any other text (also "7:05") as kNotClockText.
constexpr std::uint64_t kNotClockText = 99999;
std::uint64_t clock_number(const std::string& text) {
  auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  if (text.size() != 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4))
    return kNotClockText;
  return std::stoull(text.substr(0, 2)) * 100 + std::stoull(text.substr(3));
}

Read clock_value(bool start) {
  return [start](AppState& s) -> std::uint64_t {
    const ByTimeRule& rule = s.by_time_page.editor->by_time.rules.at(0);
    return clock_number(start ? rule.start_time : rule.end_time);
  };
}

// The accent colour with its source: a colour typed makes the source custom.
constexpr std::uint64_t kCustomAccent = std::uint64_t{1} << 32;
std::uint64_t accent_value(AppState& s) {
  const AccentSettings& accent = s.settings.draft().general.accent;
  return (accent.source == AccentSource::Custom ? kCustomAccent : 0) | accent.custom_color;
}

std::function<std::optional<std::uint64_t>(const TypedField&)> stores(
    std::optional<std::uint64_t> value) {
  return [value](const TypedField&) { return value; };
}

std::vector<Typing> clock_typings() {
  const auto refused = stores(std::nullopt);
  return {{"23:59", stores(2359)}, {"24:00", refused},        {"99999", refused},
          {"+20", refused},        {"1.5", refused},          {"", refused},
          {"abc", refused},        {"07:05", stores(705)},    {"23:59x", refused},
          {"12:345", refused},     {"06:60", refused}};
}

// Milliseconds typed, 100-ns units stored: rounded up to whole milliseconds and kept within
// 0.1 ms..1 s, so only a text that is not a positive number is refused.
std::vector<Typing> timer_typings() {
  const auto refused = stores(std::nullopt);
  return {{"1000", stores(10000000)}, {"1001", stores(10000000)}, {"99999", stores(10000000)},
          {"+20", stores(200000)},    {"1.5", stores(20000)},     {"", refused},
          {"abc", refused},           {"0020", stores(200000)},   {"1000x", refused},
          {"0.5", stores(10000)},     {"2 ms", stores(20000)},    {"0", refused}};
}

std::vector<Typing> colour_typings() {
  const auto refused = stores(std::nullopt);
  return {{"#FFFFFF", stores(kCustomAccent | 0xFFFFFF)},
          {"#1000000", refused},
          {"99999", refused},
          {"+20", refused},
          {"1.5", refused},
          {"", refused},
          {"abc", refused},
          {"00a0ff", stores(kCustomAccent | 0x00A0FF)},
          {"#FFFFFFx", refused},
          {"#4cc2fe", stores(kCustomAccent | 0x4CC2FE)},
          {"##123456", refused}};
}

Read side_value(bool battery, ProcessorPowerField field) {
  return [=](AppState& s) -> std::uint64_t {
    const ProcessorPowerPair& pair = *s.plan_tuning_page.values;
    return processor_power_field(battery ? pair.battery : pair.ac, field);
  };
}

Read editor_value(ProcessorPowerField field) {
  return [=](AppState& s) -> std::uint64_t {
    return processor_power_field(s.plan_tuning_page.preset_editor->values, field);
  };
}

const AppSuspensionRule& first_rule(AppState& s) {
  return s.settings.draft().app_suspension.suspendable_apps.at(0);
}

// By Activity's Save names both of its fields in one sentence.
// The pages whose drafts hold Save back without naming the field.
constexpr const char* kUnsaved = "Save these changes before leaving them in draft state.";

constexpr const char* kByActivityRefusal =
    "Enter an idle timeout from 1 to 3600 seconds and a check interval from 250 to 60000 "
    "milliseconds.";

std::vector<TypedField> typed_fields() {
  using F = ProcessorPowerField;
  const PercentIn side = PercentIn::Section;
  const PercentIn editor = PercentIn::Editor;
  return {
      {"Memory Trim load threshold", Page::MemoryTrim, 1, 100,
       "System Memory Load Threshold: 1..100",
       memory_trim(0),
       [](AppState& s) -> std::uint64_t {
         return s.settings.draft().memory_trim.system_memory_load_threshold_percent;
       }},
      {"Memory Trim working set", Page::MemoryTrim, 1, 1048576,
       "Process Working Set Threshold: 1..1048576",
       memory_trim(1),
       [](AppState& s) { return s.settings.draft().memory_trim.process_working_set_threshold_mb; }},
      {"Memory Trim idle time", Page::MemoryTrim, 1, 86400, "Idle Time: 1..86400", memory_trim(2),
       [](AppState& s) { return s.settings.draft().memory_trim.process_idle_seconds; }},
      {"App Suspension delay", Page::AppSuspension, 1, 86400,
       "Background Suspension Delay: 1..86400", timing(0),
       [](AppState& s) { return s.settings.draft().app_suspension.background_delay_seconds; }},
      {"App Suspension thaw every", Page::AppSuspension, 1, 86400, "Thaw every: 1..86400",
       timing(1),
       [](AppState& s) {
         return s.settings.draft().app_suspension.temporary_thaw_interval_seconds;
       }},
      {"App Suspension thaw duration", Page::AppSuspension, 1, 3600, "Thaw duration: 1..3600",
       timing(2),
       [](AppState& s) {
         return s.settings.draft().app_suspension.temporary_thaw_duration_seconds;
       }},
      {"App Suspension audio refreeze", Page::AppSuspension, 1, 3600,
       "Audio refreeze after: 1..3600", timing(3),
       [](AppState& s) { return s.settings.draft().app_suspension.audio_wake_duration_seconds; }},
      {"App Suspension network refreeze", Page::AppSuspension, 1, 3600,
       "Network refreeze after: 1..3600", timing(4),
       [](AppState& s) { return s.settings.draft().app_suspension.network_wake_duration_seconds; }},
      {"App Suspension download threshold", Page::AppSuspension, 0, UINT64_MAX,
       "Download Threshold: >= 0 KB", threshold(false),
       [](AppState& s) { return first_rule(s).network_download_threshold_bytes; }, true},
      {"App Suspension upload threshold", Page::AppSuspension, 0, UINT64_MAX,
       "Upload Threshold: >= 0 KB", threshold(true),
       [](AppState& s) { return first_rule(s).network_upload_threshold_bytes; }, true},
      {"By Activity idle timeout", Page::ByActivity, 1, 3600, kByActivityRefusal,
       by_activity(false),
       [](AppState& s) { return s.settings.draft().by_activity.idle_timeout_seconds; }},
      {"By Activity check interval", Page::ByActivity, 250, 60000, kByActivityRefusal,
       by_activity(true),
       [](AppState& s) { return s.settings.draft().general.check_interval_ms; }},
      {"Tuning A/C core parking min", Page::AdvancedPowerPlanTuning, 0, 100,
       "Core parking min: 0..100", percentage(side, false, F::CoreParkingMin),
       side_value(false, F::CoreParkingMin)},
      {"Tuning A/C processor min", Page::AdvancedPowerPlanTuning, 0, 100, "Processor min: 0..100",
       percentage(side, false, F::PerformanceMin), side_value(false, F::PerformanceMin)},
      {"Tuning A/C processor max", Page::AdvancedPowerPlanTuning, 0, 100, "Processor max: 0..100",
       percentage(side, false, F::PerformanceMax), side_value(false, F::PerformanceMax)},
      {"Tuning A/C boost policy", Page::AdvancedPowerPlanTuning, 0, 100, "Boost policy: 0..100",
       percentage(side, false, F::BoostPolicy), side_value(false, F::BoostPolicy)},
      {"Tuning battery core parking min", Page::AdvancedPowerPlanTuning, 0, 100,
       "Core parking min: 0..100", percentage(side, true, F::CoreParkingMin),
       side_value(true, F::CoreParkingMin)},
      {"Tuning battery processor min", Page::AdvancedPowerPlanTuning, 0, 100,
       "Processor min: 0..100", percentage(side, true, F::PerformanceMin),
       side_value(true, F::PerformanceMin)},
      {"Tuning battery processor max", Page::AdvancedPowerPlanTuning, 0, 100,
       "Processor max: 0..100", percentage(side, true, F::PerformanceMax),
       side_value(true, F::PerformanceMax)},
      {"Tuning battery boost policy", Page::AdvancedPowerPlanTuning, 0, 100,
       "Boost policy: 0..100", percentage(side, true, F::BoostPolicy),
       side_value(true, F::BoostPolicy)},
      {"Tuning preset editor core parking min", Page::AdvancedPowerPlanTuning, 0, 100, nullptr,
       percentage(editor, false, F::CoreParkingMin), editor_value(F::CoreParkingMin)},
      {"Tuning preset editor processor min", Page::AdvancedPowerPlanTuning, 0, 100, nullptr,
       percentage(editor, false, F::PerformanceMin), editor_value(F::PerformanceMin)},
      {"Tuning preset editor processor max", Page::AdvancedPowerPlanTuning, 0, 100, nullptr,
       percentage(editor, false, F::PerformanceMax), editor_value(F::PerformanceMax)},
      {"Tuning preset editor boost policy", Page::AdvancedPowerPlanTuning, 0, 100, nullptr,
       percentage(editor, false, F::BoostPolicy), editor_value(F::BoostPolicy)},
      // The CPU Limiter's and the Adaptive Engine's fields.
      {"CPU Limiter default focus", Page::CpuLimiter, 1, 100, kLimiterRefusal, limiter(false, 0),
       limiter_default(0), false, limiter_defaults_shown},
      {"CPU Limiter default visible window", Page::CpuLimiter, 1, 100, kLimiterRefusal,
       limiter(false, 1), limiter_default(1), false, limiter_defaults_shown},
      {"CPU Limiter default background", Page::CpuLimiter, 1, 100, kLimiterRefusal,
       limiter(false, 2), limiter_default(2), false, limiter_defaults_shown},
      {"CPU Limiter editor focus", Page::CpuLimiter, 1, 100, nullptr, limiter(true, 0),
       limiter_rule(0), false, limiter_editor_shown(0), limiter_editor_saved},
      {"CPU Limiter editor visible window", Page::CpuLimiter, 1, 100, nullptr, limiter(true, 1),
       limiter_rule(1), false, limiter_editor_shown(1), limiter_editor_saved},
      {"CPU Limiter editor background", Page::CpuLimiter, 1, 100, nullptr, limiter(true, 2),
       limiter_rule(2), false, limiter_editor_shown(2), limiter_editor_saved},
      {"Adaptive core parking min", Page::AdaptiveEngine, 0, 100, "Core parking min: 0..100",
       engine(adaptive_page::kCoreParkingMin),
       [](AppState& s) -> std::uint64_t {
         return engine_of(s).base_processor_policy.core_parking_min;
       },
       false, engine_tab(1)},
      {"Adaptive processor min", Page::AdaptiveEngine, 0, 100, "Processor min: 0..100",
       engine(adaptive_page::kProcessorMin),
       [](AppState& s) -> std::uint64_t {
         return engine_of(s).base_processor_policy.performance_min;
       },
       false, engine_tab(1)},
      {"Adaptive processor max", Page::AdaptiveEngine, 0, 100, "Processor max: 0..100",
       engine(adaptive_page::kProcessorMax),
       [](AppState& s) -> std::uint64_t {
         return engine_of(s).base_processor_policy.performance_max;
       },
       false, engine_tab(1)},
      {"Adaptive boost policy", Page::AdaptiveEngine, 0, 100, "Boost policy: 0..100",
       engine(adaptive_page::kBaseBoostPolicy),
       [](AppState& s) -> std::uint64_t { return engine_of(s).base_processor_policy.boost_policy; },
       false, engine_tab(1)},
      {"Adaptive background pressure A/C", Page::AdaptiveEngine, 0, 100,
       "A/C boost policy: 0..100", engine(adaptive_page::kBackgroundPressureAcPolicy),
       [](AppState& s) -> std::uint64_t {
         return engine_of(s).background_pressure_profile.ac_policy;
       },
       false, engine_tab(1)},
      {"Adaptive background pressure battery", Page::AdaptiveEngine, 0, 100,
       "Battery boost policy: 0..100", engine(adaptive_page::kBackgroundPressureBatteryPolicy),
       [](AppState& s) -> std::uint64_t {
         return engine_of(s).background_pressure_profile.battery_policy;
       },
       false, engine_tab(1)},
      {"Adaptive focus and launch A/C", Page::AdaptiveEngine, 0, 100, "A/C boost policy: 0..100",
       engine(adaptive_page::kFocusAndLaunchAcPolicy),
       [](AppState& s) -> std::uint64_t { return engine_of(s).focus_and_launch_profile.ac_policy; },
       false, engine_tab(1)},
      {"Adaptive focus and launch battery", Page::AdaptiveEngine, 0, 100,
       "Battery boost policy: 0..100", engine(adaptive_page::kFocusAndLaunchBatteryPolicy),
       [](AppState& s) -> std::uint64_t {
         return engine_of(s).focus_and_launch_profile.battery_policy;
       },
       false, engine_tab(1)},
      {"Adaptive background app CPU threshold", Page::AdaptiveEngine, 1, 100,
       "Background app CPU threshold: 1..100", engine(adaptive_page::kBackgroundAppCpuThreshold),
       [](AppState& s) -> std::uint64_t {
         return process_of(s).background_app_cpu_threshold_percent;
       },
       false, engine_tab(0)},
      {"Adaptive maximum restrained apps", Page::AdaptiveEngine, 1, 64,
       "Maximum restrained apps: 1..64", engine(adaptive_page::kMaximumRestrainedApps),
       [](AppState& s) -> std::uint64_t { return process_of(s).maximum_restrained_apps; }, false,
       engine_tab(0)},
      {"Adaptive reaction time", Page::AdaptiveEngine, 250, 5000, "Reaction time: 250..5000",
       engine(adaptive_page::kReactionTime),
       [](AppState& s) -> std::uint64_t { return process_of(s).reaction_time_ms; }, false,
       engine_tab(0)},
      {"Adaptive foreground or system CPU threshold", Page::AdaptiveEngine, 1, 100,
       "Foreground or system CPU threshold: 1..100",
       engine(adaptive_page::kForegroundOrSystemCpuThreshold),
       [](AppState& s) -> std::uint64_t {
         return process_of(s).foreground_or_system_cpu_threshold_percent;
       },
       false, engine_tab(0)},
      {"Adaptive CPU restraint time", Page::AdaptiveEngine, 1, 3600, "CPU restraint time: 1..3600",
       engine(adaptive_page::kCpuRestraintTime),
       [](AppState& s) -> std::uint64_t { return process_of(s).cpu_restraint_time_seconds; },
       false, engine_tab(0)},
      {"Adaptive CPU recovery threshold", Page::AdaptiveEngine, 1, 100,
       "CPU recovery threshold: 1..100", engine(adaptive_page::kCpuRecoveryThreshold),
       [](AppState& s) -> std::uint64_t { return process_of(s).cpu_recovery_threshold_percent; },
       false, engine_tab(0)},
      {"Adaptive CPU recovery time", Page::AdaptiveEngine, 1, 3600, "CPU recovery time: 1..3600",
       engine(adaptive_page::kCpuRecoveryTime),
       [](AppState& s) -> std::uint64_t { return process_of(s).cpu_recovery_time_seconds; },
       false, engine_tab(0)},
      {"Adaptive processor limit", Page::AdaptiveEngine, 1, 100, "Processor limit: 1..100",
       engine(adaptive_page::kProcessorLimit),
       [](AppState& s) -> std::uint64_t { return process_of(s).processor_limit_percent; }, false,
       engine_tab(0, 1)},
      {"Adaptive foreground zone share", Page::AdaptiveEngine, 1, 99,
       "Foreground zone share: 1..99", engine(adaptive_page::kForegroundZoneShare),
       [](AppState& s) -> std::uint64_t {
         return process_of(s).dynamic_resource_zone_settings.foreground_share_percent;
       },
       false, engine_tab(0, 2)},
      // The power rule editor (its own Save), Timer Resolution and the settings pages.
      {"By CPU Load threshold", Page::ByCpuLoad, 0, 100, nullptr,
       power_rule(PowerRuleDraftField::Threshold),
       [](AppState& s) -> std::uint64_t { return editing_load_rule(s).threshold_percent; }},
      {"By CPU Load upper threshold", Page::ByCpuLoad, 0, 100, nullptr,
       power_rule(PowerRuleDraftField::UpperThreshold),
       [](AppState& s) -> std::uint64_t {
         return editing_load_rule(s).upper_threshold_percent.value_or(1000);
       }},
      {"By CPU Load duration", Page::ByCpuLoad, 0, 86400, nullptr,
       power_rule(PowerRuleDraftField::Duration),
       [](AppState& s) { return editing_load_rule(s).duration_seconds; }},
      {"By Time start", Page::ByTime, 0, 0, nullptr, power_rule(PowerRuleDraftField::StartTime),
       clock_value(true), false, {}, {}, clock_typings()},
      {"By Time end", Page::ByTime, 0, 0, nullptr, power_rule(PowerRuleDraftField::EndTime),
       clock_value(false), false, {}, {}, clock_typings()},
      {"Timer Resolution rule value", Page::TimerResolution, 0, 0, kUnsaved, timer_value(),
       [](AppState& s) -> std::uint64_t {
         return s.settings.draft().timer_resolution.rules.at(0).desired_100ns;
       },
       false, {}, {}, timer_typings()},
      {"Settings failure threshold", Page::QuellmarkBehaviour, 1, 100, kUnsaved,
       settings_text<SettingsMessage::SuppressionThresholdChanged>(
           suppression_threshold_field().key),
       [](AppState& s) -> std::uint64_t {
         return s.settings.draft().advanced.execution_failure_suppression_threshold;
       }},
      {"Settings custom accent colour", Page::LanguageAndAppearance, 0, 0, kUnsaved,
       settings_text<SettingsMessage::AccentColorTextChanged>(accent_color_field().key),
       accent_value, false, {}, {}, colour_typings()},
  };
}

// A text the field takes and what it stores: its own first such typing, or 20 in its range.
std::pair<std::string, std::uint64_t> accepted(const TypedField& field) {
  for (const Typing& typing : field.own) {
    if (auto value = typing.expect(field)) return {typing.text, *value};
  }
  const std::uint64_t value = std::max<std::uint64_t>(field.min, 20);
  return {std::to_string(value), field.kilobytes ? value * 1000 : value};
}

TypedField typed_field(std::string_view name) {
  for (TypedField& field : typed_fields()) {
    if (name == field.name) return field;
  }
  ADD_FAILURE() << "no field " << name;
  return typed_fields().front();
}

std::vector<Typing> typings() {
  auto whole = [](std::uint64_t v) {
    return [v](const TypedField& f) -> std::optional<std::uint64_t> {
      if (f.kilobytes) return v * 1000;
      if (v < f.min || v > f.max) return std::nullopt;
      return v;
    };
  };
  auto refused = [](const TypedField&) -> std::optional<std::uint64_t> { return std::nullopt; };
  return {
      // The top of the range, and one more: every prefix of these is a number in range.
      {"<max>", [](const TypedField& f) -> std::optional<std::uint64_t> {
         return f.kilobytes ? std::optional<std::uint64_t>(86400000) : f.max;
       }},
      {"<max+1>", [](const TypedField& f) -> std::optional<std::uint64_t> {
         if (f.kilobytes) return 86401000;
         return std::nullopt;
       }},
      {"99999", [](const TypedField& f) -> std::optional<std::uint64_t> {
         if (f.kilobytes) return 99999000;
         if (f.max >= 99999) return 99999;
         return std::nullopt;
       }},
      {"+20", whole(20)},
      {"1.5", [](const TypedField& f) -> std::optional<std::uint64_t> {
         if (f.kilobytes) return 1500;
         return std::nullopt;
       }},
      {"", refused},
      {"abc", refused},
      {"0020", whole(20)},
      // The top of the range and then a letter: every key but the last leaves a number in range.
      {"<max>x", refused},
  };
}

std::string text_for(const Typing& typing, const TypedField& field) {
  const std::uint64_t top = field.kilobytes ? 86400 : field.max;
  if (typing.text == "<max>") return std::to_string(top);
  if (typing.text == "<max+1>") return std::to_string(top + 1);
  if (typing.text == "<max>x") return std::to_string(top) + "x";
  return typing.text;
}

class TypedFields : public testing::PowerPlanPages {
 protected:
  void SetUp() override {
    PowerPlanPages::SetUp();
    state().settings.edit_draft([](Settings& s) {
      AppSuspensionRule rule;
      rule.enabled = true;
      rule.executable_path = "C:\\Apps\\Tool.exe";
      rule.network_download_threshold_bytes = 1;
      rule.network_upload_threshold_bytes = 7;
      s.app_suspension.suspendable_apps.push_back(rule);
      s.timer_resolution.rules.push_back({true, "C:\\Apps\\Tool.exe", 10000});
    });
    ASSERT_TRUE(state().settings.save_settings_draft());
    ui.harness().send({toolkit::WindowResized{{2400, 4000}}});
  }

  // The page shown with every section that holds a typed field open.
  void show(const TypedField& field) {
    open(field.page);
    // The sections stay as the user left them across Discard.
    if (field.page == Page::MemoryTrim) {
      for (std::uint8_t i : {0, 1}) {
        if (state().memory_trim_page.expanded[i]) continue;
        ui.send(msg::MemoryTrim{{MemoryTrimMessage::ToggleSection{i}}});
      }
    } else if (field.page == Page::AppSuspension) {
      for (std::uint8_t i : {0, 1, 2}) {
        if (state().app_suspension_page.expanded_groups[i]) continue;
        ui.send(msg::AppSuspension{{AppSuspensionMessage::ToggleSection{i}}});
      }
      for (bool upload : {false, true}) {
        ui.send(msg::AppSuspension{
            {AppSuspensionMessage::SetThresholdUnit{0, NetworkThresholdUnit::Kilobytes, upload}}});
      }
    } else if (field.page == Page::AdvancedPowerPlanTuning) {
      for (std::uint8_t side : {0, 1}) {
        if (state().plan_tuning_page.expanded[side]) continue;
        ui.send(msg::AdvancedPowerPlanTuning{{Tuning::ToggleSection{side}}});
      }
      if (field.refusal == nullptr) {
        ui.send(msg::AdvancedPowerPlanTuning{{Tuning::OpenPresetEditor{PresetEditorKind::New}}});
        ui.send(msg::AdvancedPowerPlanTuning{{Tuning::PresetNameChanged{"Typed"}}});
      }
    } else if (field.page == Page::ByCpuLoad || field.page == Page::ByTime) {
      const bool by_cpu_load = field.page == Page::ByCpuLoad;
      ui.send(msg::PowerRules{by_cpu_load, {PowerRulesMessage::EditRule{0}}});
      if (by_cpu_load) {
        // The upper threshold's row shows only for "between".
        ui.send(msg::PowerRules{
            by_cpu_load, {PowerRulesMessage::SelectComparison{0, CpuLoadComparison::Between}}});
      }
    } else if (field.page == Page::LanguageAndAppearance) {
      // The colour field is in the accent block, which stays open across Discard.
      if (!state().settings_ui.accent_details_expanded)
        ui.send(msg::Settings{{SettingsMessage::ToggleAccentDetails{}}});
    }
    if (field.reveal) field.reveal(ui, state());
  }

  // A field's own typings, or the common ones written for its range.
  static std::vector<std::pair<std::string, Typing>> typed_texts(const TypedField& field) {
    std::vector<std::pair<std::string, Typing>> out;
    for (const Typing& typing : field.own.empty() ? typings() : field.own)
      out.emplace_back(field.own.empty() ? text_for(typing, field) : typing.text, typing);
    return out;
  }

  // One key at a time: each key hands on the whole text so far; an empty text is the field
  // cleared at once.
  void type(const TypedField& field, const std::string& text) {
    if (text.empty()) field.type.send(ui, std::string());
    for (std::size_t n = 1; n <= text.size(); ++n) field.type.send(ui, text.substr(0, n));
  }

  // The field pressed with the mouse and its text replaced through the keyboard: Ctrl+A, then
  // one key press per character, as the window hands them to the focused input.
  bool type_keys(const TypedField& field, const std::string& text) {
    ui.draw();
    const auto at = testing::region_of(ui, field.type.key);
    if (!at) return false;
    testing::click(ui, *at);
    std::vector<toolkit::Event> keys{
        toolkit::KeyPressed{toolkit::Key::character("a"), {false, true, false, false}, ""}};
    for (char c : text) {
      const std::string one(1, c);
      keys.push_back(toolkit::KeyPressed{toolkit::Key::character(one), {}, one});
    }
    // Each key on its own frame, so that the view is rebuilt between them as in the window.
    for (const toolkit::Event& k : keys) {
      ui.harness().send({k});
      ui.draw();
    }
    return true;
  }

  bool drawn(const std::string& text) {
    const auto texts = testing::drawn_texts(ui.draw());
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  void reset() {
    ui.send(msg::Discard{});
    state().status.clear();
  }
};

TEST_F(TypedFields, TheWholeTextIsStoredOrNothingAndAHalfTypedNumberHoldsSaveBack) {
  for (const TypedField& field : typed_fields()) {
    for (const auto& [text, typing] : typed_texts(field)) {
      SCOPED_TRACE(std::string(field.name) + " <- \"" + text + "\"");
      show(field);
      const std::uint64_t before = field.stored(state());
      type(field, text);
      const std::optional<std::uint64_t> expected = typing.expect(field);
      EXPECT_EQ(field.stored(state()), expected.value_or(before));
      if (!text.empty()) {
        EXPECT_TRUE(drawn(text)) << "the field shows the text as typed";
      }

      if (field.editor_save) {
        // The editor's own Save stays off while its value is half-typed.
        EXPECT_EQ(field.editor_save(ui, state()), !expected.has_value());
      } else if (field.refusal == nullptr && field.page != Page::AdvancedPowerPlanTuning) {
        // The rule editor's own Save keeps it open while a draft is invalid.
        const bool by_cpu_load = field.page == Page::ByCpuLoad;
        ui.send(msg::PowerRules{by_cpu_load, {PowerRulesMessage::SaveRule{}}});
        const PowerRulesPageState& rules =
            by_cpu_load ? state().by_cpu_load_page : state().by_time_page;
        EXPECT_EQ(rules.editor.has_value(), !expected.has_value());
        if (rules.editor) {
          ui.send(msg::PowerRules{by_cpu_load, {PowerRulesMessage::CancelRule{}}});
        }
      } else if (field.refusal == nullptr) {
        // The preset editor's own Save keeps the editor open while a value is half-typed.
        ui.send(msg::AdvancedPowerPlanTuning{{Tuning::SavePreset{}}});
        EXPECT_EQ(state().plan_tuning_page.preset_editor.has_value(), !expected.has_value());
        if (state().plan_tuning_page.preset_editor) {
          ui.send(msg::AdvancedPowerPlanTuning{{Tuning::ClosePresetEditor{}}});
        }
      } else {
        const std::size_t saves = ui.persistence->saved.size();
        ui.send(msg::Save{});
        if (expected) {
          EXPECT_NE(state().status, field.refusal);
        } else {
          EXPECT_EQ(state().status, field.refusal) << "Save names the field";
          EXPECT_EQ(ui.persistence->saved.size(), saves) << "nothing is saved";
        }
      }
      reset();
    }
  }
}

// Put right from a refused text, key by key into the focused field: the field keeps the keyboard
// when its range mark goes away, so every key after the first still arrives.
TEST_F(TypedFields, AFieldPutRightFromARefusedTextKeepsTheKeyboard) {
  for (const TypedField& field : typed_fields()) {
    SCOPED_TRACE(field.name);
    show(field);
    ASSERT_TRUE(type_keys(field, "abc")) << "no " << field.type.key;
    EXPECT_TRUE(drawn("abc"));
    const auto [text, value] = accepted(field);
    ASSERT_TRUE(type_keys(field, text));
    EXPECT_EQ(field.stored(state()), value);
    EXPECT_TRUE(drawn(text));
    reset();
  }
}

// Nothing a user types into moves: the field's box is where it was before typing, with a refused
// text and with a valid one, and nothing above it (a notice, a section) shifts it down.
TEST_F(TypedFields, AFieldKeepsItsBoxAndWhatLiesAboveItWhateverItsText) {
  for (const TypedField& field : typed_fields()) {
    SCOPED_TRACE(field.name);
    show(field);
    const auto before = testing::laid_out_regions(ui);
    ASSERT_TRUE(before.contains(field.type.key)) << "no " << field.type.key;
    const toolkit::Rectangle box = before.at(field.type.key);
    // Everything with an id that ends above the field, as it lay before the first key.
    std::map<std::string, toolkit::Rectangle> above;
    for (const auto& [id, bounds] : before)
      if (bounds.bottom() <= box.y) above.emplace(id, bounds);

    // "abc" is refused by every field, whatever it reads.
    for (const std::string& text : {std::string("abc"), accepted(field).first}) {
      SCOPED_TRACE(text);
      type(field, text);
      const auto after = testing::laid_out_regions(ui);
      ASSERT_TRUE(after.contains(field.type.key));
      EXPECT_EQ(after.at(field.type.key), box);
      for (const auto& [id, bounds] : above) {
        const auto now = after.find(id);
        if (now != after.end()) {
          EXPECT_EQ(now->second, bounds) << id << " moved";
        }
      }
    }
    reset();
  }
}

// In the rule editors and on Timer Resolution a refused value names its range right under its
// field, with the pointer nowhere near it: inside the editor's dialog (whose Save it holds back),
// or on the page inside the page's column across and clear of the unsaved-changes bar, at the
// least window.
TEST_F(TypedFields, ARefusedValueNamesItsRangeUnderItsFieldInsideItsDialog) {
  struct Case {
    const char* field;
    const char* text;
    const char* range;
    const char* within;
  };
  const Case cases[] = {
      {"By CPU Load threshold", "150", "0..100", kEditorModalId},
      {"By CPU Load upper threshold", "101", "0..100", kEditorModalId},
      {"By CPU Load duration", "86401", "0..86400", kEditorModalId},
      {"By Time start", "25:00", "00:00..23:59", kEditorModalId},
      {"By Time end", "7", "00:00..23:59", kEditorModalId},
      {"Timer Resolution rule value", "0", "> 0 ms", "page_content"},
  };
  ui.harness().send({toolkit::WindowResized{{900, 620}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const TypedField field = typed_field(c.field);
    show(field);
    ui.harness().send({toolkit::CursorMoved{{1, 1}}});
    ui.draw();
    EXPECT_TRUE(testing::drawn_text_boxes(ui.draw(), c.range).empty()) << "no range while the value is valid";
    type(field, c.text);
    const auto calls = ui.draw();
    const auto box = testing::region_of(ui, field.type.key);
    const auto within = testing::region_of(ui, c.within);
    ASSERT_TRUE(box && within);
    const auto ranges = testing::drawn_text_boxes(calls, c.range);
    ASSERT_EQ(ranges.size(), 1u) << "the range is pinned under the field";
    const toolkit::Rectangle& range = ranges.front();
    EXPECT_GE(range.y, box->bottom());
    EXPECT_LE(range.y, box->bottom() + 12) << "right under the field";
    EXPECT_GE(range.x, box->x);
    EXPECT_LE(range.right(), box->right() + 0.01f);
    EXPECT_GE(range.x, within->x);
    EXPECT_LE(range.right(), within->right() + 0.01f);
    if (std::string(c.within) == kEditorModalId) {
      EXPECT_LE(range.bottom(), within->bottom() + 0.01f);
    } else if (const auto bar = testing::region_of(ui, kUnsavedBarId)) {
      EXPECT_FALSE(range.intersects(*bar)) << "the range stands clear of the unsaved bar";
    }
    reset();
  }
}

TEST_F(TypedFields, AUnitChangeKeepsTheBytesAndShowsThemInTheNewUnit) {
  const TypedField field = typed_field("App Suspension download threshold");
  show(field);
  type(field, "1.5");
  EXPECT_EQ(field.stored(state()), 1500u);
  ui.send(msg::AppSuspension{
      {AppSuspensionMessage::SetThresholdUnit{0, NetworkThresholdUnit::Bytes, false}}});
  EXPECT_EQ(field.stored(state()), 1500u);
  EXPECT_TRUE(drawn("1500")) << "the text follows the unit";
  EXPECT_FALSE(drawn("1.5"));

  type(field, "1.");
  type(field, "abc");
  ui.send(msg::AppSuspension{
      {AppSuspensionMessage::SetThresholdUnit{0, NetworkThresholdUnit::Megabytes, false}}});
  EXPECT_EQ(field.stored(state()), 1500u);
  EXPECT_TRUE(drawn("0.0015")) << "the stored bytes in MB, not the refused text";
  ui.send(msg::Save{});
  EXPECT_TRUE(state().status.empty()) << state().status;
}

TEST_F(TypedFields, ADraftEndsWhenTheValueChangesFromElsewhere) {
  const TypedField field = typed_field("Tuning A/C core parking min");
  show(field);
  type(field, "101");
  EXPECT_TRUE(drawn("101"));
  ui.send(msg::AdvancedPowerPlanTuning{
      {Tuning::PresetPicked{false, {"Saver", BUILTIN_TUNING_PRESETS[2].values}}}});
  EXPECT_EQ(field.stored(state()), 0u);
  EXPECT_FALSE(drawn("101")) << "the picked preset's value shows";
  EXPECT_FALSE(has_invalid_page_draft(state()));
}

}  // namespace
}  // namespace quellmark
