#pragma once

// Every Windows power plan operation goes through here. Plans are named by GUID text: lower-case
// 8-4-4-4-12 hexadecimal without braces. The operations keep no state.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "platform/machine_marks.h"
#include "platform/power_api.h"
#include "settings/power_plan_settings.h"

namespace quellmark {

using platform::PowerApi;
using platform::PowerGuid;

std::optional<PowerGuid> parse_power_plan_guid(std::string_view text);
std::string format_power_plan_guid(const PowerGuid& guid);
// The canonical text of whatever form a plan GUID is written in; none when it does not parse.
std::optional<std::string> canonical_power_plan_text(std::string_view text);
// The same plan: equal GUIDs when both texts parse (braces, letter case and blanks around do not
// matter), else equal ignoring ASCII letter case.
bool power_plan_texts_equal(std::string_view a, std::string_view b);

struct PowerPlanInfo {
  std::string guid;
  std::string name;
  bool active = false;
  friend bool operator==(const PowerPlanInfo&, const PowerPlanInfo&) = default;
};

enum class ProcessorPowerSetting : std::uint8_t {
  Personality,
  CoreParkingMinCores,
  ProcessorMinimumState,
  ProcessorMaximumState,
  PerformanceBoostPolicy,
  PerformanceBoostMode,
  ProcessorIdleDisable,
};

// The subgroup and setting GUIDs of a selector.
std::pair<PowerGuid, PowerGuid> processor_power_setting_guids(ProcessorPowerSetting setting);

struct ProcessorPowerPair {
  ProcessorPowerValues ac;
  ProcessorPowerValues battery;
  friend bool operator==(const ProcessorPowerPair&, const ProcessorPowerPair&) = default;
};

// Percentages clamped to at most 100, the maximum raised to the minimum when below it.
ProcessorPowerValues normalized_processor_power_values(ProcessorPowerValues values);

enum class PlanPersonality : std::uint8_t { PowerSaver, HighPerformance, Balanced, Other };

struct PowerPlanReadError {
  enum class Kind { ProcessorValues, Personality };
  Kind kind = Kind::ProcessorValues;
  std::string text;
  std::string display() const;
  friend bool operator==(const PowerPlanReadError&, const PowerPlanReadError&) = default;
};

enum class PowerValueWriteStep : std::uint8_t {
  ValidatePlan,
  AcCoreParking,
  BatteryCoreParking,
  AcProcessorMinimum,
  BatteryProcessorMinimum,
  AcProcessorMaximum,
  BatteryProcessorMaximum,
  AcBoostPolicy,
  BatteryBoostPolicy,
  AcBoostMode,
  BatteryBoostMode,
  QueryActivePlan,
  RefreshActivePlan,
};
std::string_view power_value_write_step_text(PowerValueWriteStep step);

struct PowerValueWriteError {
  std::string text;
  PowerValueWriteStep step = PowerValueWriteStep::ValidatePlan;
  // "Failed to {step}: {text}"
  std::string display() const;
  friend bool operator==(const PowerValueWriteError&, const PowerValueWriteError&) = default;
};

Result<std::string> active_power_plan_guid(PowerApi& api);
Result<std::vector<std::pair<std::string, std::string>>> enumerate_power_plans(PowerApi& api);
Result<std::vector<PowerPlanInfo>> list_power_plans(PowerApi& api);
Result<void> set_active_power_plan(PowerApi& api, std::string_view plan);
Result<void> delete_power_plan(PowerApi& api, std::string_view plan);
Result<std::uint32_t> read_ac_power_value(PowerApi& api, std::string_view plan,
                                          ProcessorPowerSetting setting);
Result<std::uint32_t> read_dc_power_value(PowerApi& api, std::string_view plan,
                                          ProcessorPowerSetting setting);
Result<void> write_ac_power_value(PowerApi& api, std::string_view plan,
                                  ProcessorPowerSetting setting, std::uint32_t value);
Result<void> write_dc_power_value(PowerApi& api, std::string_view plan,
                                  ProcessorPowerSetting setting, std::uint32_t value);
Result<void, PowerValueWriteError> write_processor_power_values(PowerApi& api,
                                                                std::string_view plan,
                                                                const ProcessorPowerPair& values);
Result<void, PowerValueWriteError> reapply_if_active_plan(PowerApi& api, std::string_view plan);
Result<ProcessorPowerPair, PowerPlanReadError> read_processor_power_values(PowerApi& api,
                                                                           std::string_view plan);
Result<PlanPersonality, PowerPlanReadError> read_plan_personality(PowerApi& api,
                                                                  std::string_view plan);

// What the advanced processor tuning page holds.
class PowerPlanBackend {
 public:
  virtual ~PowerPlanBackend() = default;
  virtual Result<ProcessorPowerPair, PowerPlanReadError> read_processor_power_values(
      std::string_view plan) = 0;
  virtual Result<PlanPersonality, PowerPlanReadError> read_plan_personality(
      std::string_view plan) = 0;
  virtual Result<void, PowerValueWriteError> write_plan_power_values(
      std::string_view plan, const ProcessorPowerPair& values) = 0;
};

// The backend over a power API; keeps nothing but the reference.
class SystemPowerPlanBackend final : public PowerPlanBackend {
 public:
  explicit SystemPowerPlanBackend(PowerApi& api) : api_(api) {}
  Result<ProcessorPowerPair, PowerPlanReadError> read_processor_power_values(
      std::string_view plan) override;
  Result<PlanPersonality, PowerPlanReadError> read_plan_personality(std::string_view plan) override;
  Result<void, PowerValueWriteError> write_plan_power_values(
      std::string_view plan, const ProcessorPowerPair& values) override;

 private:
  PowerApi& api_;
};

// UTF-16 little-endian units of the text and one NUL unit.
std::vector<std::uint8_t> text_to_utf16_buffer(std::string_view text);
// Up to size/2 units, stopping at the first NUL; unpaired surrogates become U+FFFD.
std::string utf16_buffer_to_text(const std::uint8_t* buffer, std::size_t size);

inline constexpr std::string_view kManagedPlanName = "Quellmark Adaptive";
inline constexpr std::string_view kManagedPlanDescriptionPrefix =
    "Quellmark managed adaptive plan; restore=";

// Power plans and the active plan are machine-wide while the program runs per session, so the
// owner of a live managed plan holds this machine-wide mark for as long as the plan exists.
std::string managed_plan_mark_name(std::string_view plan_guid);

// Which managed plans still have an owner. Without marks every plan counts as left behind.
struct ManagedPlanOwners {
  platform::MachineMarks* marks = nullptr;
  // This program's own plans (the watchdog's journal): their owner may still be ending, so the
  // probe waits up to `own_wait` for the mark to be given up.
  std::vector<std::string> own_plans;
  std::chrono::milliseconds own_wait{0};
};

// Switches back from and removes managed adaptive plans an earlier run left behind; a plan whose
// owner still lives (another session's, or a program still ending) is left alone.
Result<void> recover_managed_adaptive_plans(PowerApi& api, const ManagedPlanOwners& owners = {});

}  // namespace quellmark
