#include "recovery/power_plans.h"

#include <algorithm>
#include <cstdio>

#include "core/text.h"

namespace quellmark {

namespace {

constexpr PowerGuid guid(std::uint32_t a, std::uint16_t b, std::uint16_t c,
                         std::array<std::uint8_t, 8> d) {
  return PowerGuid{a, b, c, d};
}

constexpr PowerGuid kNoSubgroup =
    guid(0xfea3413e, 0x7e05, 0x4911, {0x9a, 0x71, 0x70, 0x03, 0x31, 0xf1, 0xc2, 0x94});
constexpr PowerGuid kPersonality =
    guid(0x245d8541, 0x3943, 0x4422, {0xb0, 0x25, 0x13, 0xa7, 0x84, 0xf6, 0x79, 0xb7});
constexpr PowerGuid kProcessorSubgroup =
    guid(0x54533251, 0x82be, 0x4824, {0x96, 0xc1, 0x47, 0xb6, 0x0b, 0x74, 0x0d, 0x00});
constexpr PowerGuid kCoreParkingMin =
    guid(0x0cc5b647, 0xc1df, 0x4637, {0x89, 0x1a, 0xde, 0xc3, 0x5c, 0x31, 0x85, 0x83});
constexpr PowerGuid kThrottleMin =
    guid(0x893dee8e, 0x2bef, 0x41e0, {0x89, 0xc6, 0xb5, 0x5d, 0x09, 0x29, 0x96, 0x4c});
constexpr PowerGuid kThrottleMax =
    guid(0xbc5038f7, 0x23e0, 0x4960, {0x96, 0xda, 0x33, 0xab, 0xaf, 0x59, 0x35, 0xec});
constexpr PowerGuid kBoostPolicy =
    guid(0x45bcc044, 0xd885, 0x43e2, {0x86, 0x05, 0xee, 0x0e, 0xc6, 0xe9, 0x6b, 0x59});
constexpr PowerGuid kBoostMode =
    guid(0xbe337238, 0x0d82, 0x4146, {0xa9, 0x60, 0x4f, 0x37, 0x49, 0xd4, 0x70, 0xc7});
constexpr PowerGuid kIdleDisable =
    guid(0x5d76a2ca, 0xe8c0, 0x402f, {0xa1, 0x33, 0x21, 0x58, 0x49, 0x2d, 0x58, 0xad});

constexpr std::string_view kInvalidGuid = "Invalid power plan GUID.";

std::string code_text(std::string_view format_head, std::uint32_t code) {
  return std::string(format_head) + std::to_string(code) + ".";
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An unsigned hexadecimal group; like the standard integer parse, a leading "+" is allowed.
std::optional<std::uint32_t> parse_hex_group(std::string_view group) {
  if (group.starts_with('+')) group.remove_prefix(1);
  if (group.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : group) {
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

bool parse_bytes(std::string_view group, std::uint8_t* out) {
  for (std::size_t i = 0; i < group.size(); i += 2) {
    const int hi = hex_digit(group[i]);
    const int lo = hex_digit(group[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return true;
}

Result<PowerGuid> parsed(std::string_view plan) {
  if (auto g = parse_power_plan_guid(plan)) return *g;
  return fail(std::string(kInvalidGuid));
}

std::string setting_error(std::string_view call, ProcessorPowerSetting setting,
                          const platform::OsError& error) {
  return std::string(call) + "(" +
         format_power_plan_guid(processor_power_setting_guids(setting).second) +
         ") failed with error code " + std::to_string(error.code) + ".";
}

}  // namespace

std::optional<PowerGuid> parse_power_plan_guid(std::string_view text) {
  text = trim_unicode_white_space(text);
  while (text.starts_with('{'))
    text.remove_prefix(1);
  while (text.ends_with('}'))
    text.remove_suffix(1);
  std::array<std::string_view, 5> groups;
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = text.find('-', start);
    if (count == groups.size()) return std::nullopt;
    groups[count++] = text.substr(start, dash == std::string_view::npos ? dash : dash - start);
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  constexpr std::array<std::size_t, 5> kLengths = {8, 4, 4, 4, 12};
  if (count != 5) return std::nullopt;
  for (std::size_t i = 0; i < 5; ++i)
    if (groups[i].size() != kLengths[i]) return std::nullopt;
  const auto a = parse_hex_group(groups[0]);
  const auto b = parse_hex_group(groups[1]);
  const auto c = parse_hex_group(groups[2]);
  if (!a || !b || !c) return std::nullopt;
  PowerGuid g;
  g.data1 = *a;
  g.data2 = static_cast<std::uint16_t>(*b);
  g.data3 = static_cast<std::uint16_t>(*c);
  if (!parse_bytes(groups[3], g.data4.data()) || !parse_bytes(groups[4], g.data4.data() + 2))
    return std::nullopt;
  return g;
}

std::string format_power_plan_guid(const PowerGuid& g) {
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned>(g.data1), static_cast<unsigned>(g.data2),
                static_cast<unsigned>(g.data3), g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return text;
}

std::optional<std::string> canonical_power_plan_text(std::string_view text) {
  const auto guid = parse_power_plan_guid(text);
  if (!guid) return std::nullopt;
  return format_power_plan_guid(*guid);
}

bool power_plan_texts_equal(std::string_view a, std::string_view b) {
  const auto x = parse_power_plan_guid(a);
  const auto y = parse_power_plan_guid(b);
  if (x && y) return *x == *y;
  return ascii_iequals(a, b);
}

std::pair<PowerGuid, PowerGuid> processor_power_setting_guids(ProcessorPowerSetting setting) {
  switch (setting) {
    case ProcessorPowerSetting::Personality:
      return {kNoSubgroup, kPersonality};
    case ProcessorPowerSetting::CoreParkingMinCores:
      return {kProcessorSubgroup, kCoreParkingMin};
    case ProcessorPowerSetting::ProcessorMinimumState:
      return {kProcessorSubgroup, kThrottleMin};
    case ProcessorPowerSetting::ProcessorMaximumState:
      return {kProcessorSubgroup, kThrottleMax};
    case ProcessorPowerSetting::PerformanceBoostPolicy:
      return {kProcessorSubgroup, kBoostPolicy};
    case ProcessorPowerSetting::PerformanceBoostMode:
      return {kProcessorSubgroup, kBoostMode};
    case ProcessorPowerSetting::ProcessorIdleDisable:
      return {kProcessorSubgroup, kIdleDisable};
  }
  return {kProcessorSubgroup, kIdleDisable};
}

std::string PowerPlanReadError::display() const {
  return (kind == Kind::ProcessorValues ? "Failed to read processor power values: "
                                        : "Failed to read power plan personality: ") +
         text;
}

ProcessorPowerValues normalized_processor_power_values(ProcessorPowerValues v) {
  v.core_parking_min = std::min(v.core_parking_min, 100u);
  v.performance_min = std::min(v.performance_min, 100u);
  v.performance_max = std::max(std::min(v.performance_max, 100u), v.performance_min);
  v.boost_policy = std::min(v.boost_policy, 100u);
  return v;
}

std::string_view power_value_write_step_text(PowerValueWriteStep step) {
  static constexpr std::array<std::string_view, 13> kTexts = {"validate plan",
                                                              "write A/C core parking minimum",
                                                              "write battery core parking minimum",
                                                              "write A/C processor minimum",
                                                              "write battery processor minimum",
                                                              "write A/C processor maximum",
                                                              "write battery processor maximum",
                                                              "write A/C boost policy",
                                                              "write battery boost policy",
                                                              "write A/C boost mode",
                                                              "write battery boost mode",
                                                              "query the active plan",
                                                              "refresh the active plan"};
  return kTexts[static_cast<std::size_t>(step)];
}

std::string PowerValueWriteError::display() const {
  return "Failed to " + std::string(power_value_write_step_text(step)) + ": " + text;
}

Result<std::string> active_power_plan_guid(PowerApi& api) {
  const auto scheme = api.active_scheme();
  if (!scheme)
    return fail(code_text("PowerGetActiveScheme failed with error code ", scheme.error().code));
  if (!*scheme) return fail("PowerGetActiveScheme returned no active plan.");
  return format_power_plan_guid(**scheme);
}

Result<std::vector<std::pair<std::string, std::string>>> enumerate_power_plans(PowerApi& api) {
  const auto schemes = api.enumerate_schemes();
  if (!schemes)
    return fail("PowerEnumerate failed at index " + std::to_string(schemes.error().index) +
                " with error code " + std::to_string(schemes.error().error.code) + ".");
  std::vector<std::pair<std::string, std::string>> plans;
  for (const PowerGuid& scheme : *schemes) {
    std::string text = format_power_plan_guid(scheme);
    // A name that cannot be read never fails the list; the GUID stands in for it.
    auto read = api.read_friendly_name(scheme);
    std::string name = read && !read->empty() ? std::move(*read) : text;
    plans.emplace_back(std::move(text), std::move(name));
  }
  return plans;
}

Result<std::vector<PowerPlanInfo>> list_power_plans(PowerApi& api) {
  const auto active = active_power_plan_guid(api);
  auto plans = enumerate_power_plans(api);
  if (!plans) return Err<Failure>{plans.error()};
  std::vector<PowerPlanInfo> list;
  for (auto& [guid_text, name] : *plans) {
    const bool is_active = active && power_plan_texts_equal(guid_text, *active);
    list.push_back(PowerPlanInfo{std::move(guid_text), std::move(name), is_active});
  }
  if (list.empty()) return fail("No Windows power plans were detected.");
  return list;
}

Result<void> set_active_power_plan(PowerApi& api, std::string_view plan) {
  auto g = parsed(plan);
  if (!g) return Err<Failure>{g.error()};
  const auto set = api.set_active_scheme(*g);
  if (!set)
    return fail(code_text("PowerSetActiveScheme failed with error code ", set.error().code));
  return {};
}

Result<void> delete_power_plan(PowerApi& api, std::string_view plan) {
  auto g = parsed(plan);
  if (!g) return Err<Failure>{g.error()};
  const auto deleted = api.delete_scheme(*g);
  if (deleted) return {};
  if (deleted.error().kind == platform::OsErrorKind::NotFound) {
    // Windows may report a plan that is already gone as not found; only a listing tells.
    const std::string text = format_power_plan_guid(*g);
    auto plans = enumerate_power_plans(api);
    if (!plans) return Err<Failure>{plans.error()};
    const bool listed = std::any_of(plans->begin(), plans->end(),
                                    [&text](const auto& p) { return p.first == text; });
    if (!listed) return {};
  }
  return fail(code_text("PowerDeleteScheme failed with error code ", deleted.error().code));
}

Result<std::uint32_t> read_ac_power_value(PowerApi& api, std::string_view plan,
                                          ProcessorPowerSetting setting) {
  auto g = parsed(plan);
  if (!g) return Err<Failure>{g.error()};
  const auto [subgroup, id] = processor_power_setting_guids(setting);
  const auto value = api.read_ac_value(*g, subgroup, id);
  if (!value) return fail(setting_error("PowerReadACValueIndex", setting, value.error()));
  return *value;
}

Result<std::uint32_t> read_dc_power_value(PowerApi& api, std::string_view plan,
                                          ProcessorPowerSetting setting) {
  auto g = parsed(plan);
  if (!g) return Err<Failure>{g.error()};
  const auto [subgroup, id] = processor_power_setting_guids(setting);
  const auto value = api.read_dc_value(*g, subgroup, id);
  if (!value) return fail(setting_error("PowerReadDCValueIndex", setting, value.error()));
  return *value;
}

Result<void> write_ac_power_value(PowerApi& api, std::string_view plan,
                                  ProcessorPowerSetting setting, std::uint32_t value) {
  auto g = parsed(plan);
  if (!g) return Err<Failure>{g.error()};
  const auto [subgroup, id] = processor_power_setting_guids(setting);
  const auto written = api.write_ac_value(*g, subgroup, id, value);
  if (!written) return fail(setting_error("PowerWriteACValueIndex", setting, written.error()));
  return {};
}

Result<void> write_dc_power_value(PowerApi& api, std::string_view plan,
                                  ProcessorPowerSetting setting, std::uint32_t value) {
  auto g = parsed(plan);
  if (!g) return Err<Failure>{g.error()};
  const auto [subgroup, id] = processor_power_setting_guids(setting);
  const auto written = api.write_dc_value(*g, subgroup, id, value);
  if (!written) return fail(setting_error("PowerWriteDCValueIndex", setting, written.error()));
  return {};
}

Result<void, PowerValueWriteError> write_processor_power_values(PowerApi& api,
                                                                std::string_view plan,
                                                                const ProcessorPowerPair& values) {
  using Step = PowerValueWriteStep;
  if (!parse_power_plan_guid(plan))
    return err(PowerValueWriteError{std::string(kInvalidGuid), Step::ValidatePlan});
  const ProcessorPowerValues ac = normalized_processor_power_values(values.ac);
  const ProcessorPowerValues dc = normalized_processor_power_values(values.battery);
  struct Write {
    bool battery;
    ProcessorPowerSetting setting;
    std::uint32_t value;
    Step step;
  };
  const Write writes[] = {
      {false, ProcessorPowerSetting::CoreParkingMinCores, ac.core_parking_min, Step::AcCoreParking},
      {true, ProcessorPowerSetting::CoreParkingMinCores, dc.core_parking_min,
       Step::BatteryCoreParking},
      {false, ProcessorPowerSetting::ProcessorMinimumState, ac.performance_min,
       Step::AcProcessorMinimum},
      {true, ProcessorPowerSetting::ProcessorMinimumState, dc.performance_min,
       Step::BatteryProcessorMinimum},
      {false, ProcessorPowerSetting::ProcessorMaximumState, ac.performance_max,
       Step::AcProcessorMaximum},
      {true, ProcessorPowerSetting::ProcessorMaximumState, dc.performance_max,
       Step::BatteryProcessorMaximum},
      {false, ProcessorPowerSetting::PerformanceBoostPolicy, ac.boost_policy, Step::AcBoostPolicy},
      {true, ProcessorPowerSetting::PerformanceBoostPolicy, dc.boost_policy,
       Step::BatteryBoostPolicy},
      {false, ProcessorPowerSetting::PerformanceBoostMode,
       static_cast<std::uint32_t>(ac.boost_mode), Step::AcBoostMode},
      {true, ProcessorPowerSetting::PerformanceBoostMode, static_cast<std::uint32_t>(dc.boost_mode),
       Step::BatteryBoostMode},
  };
  for (const Write& w : writes) {
    auto written = w.battery ? write_dc_power_value(api, plan, w.setting, w.value)
                             : write_ac_power_value(api, plan, w.setting, w.value);
    if (!written) return err(PowerValueWriteError{failure_text(written), w.step});
  }
  return reapply_if_active_plan(api, plan);
}

Result<void, PowerValueWriteError> reapply_if_active_plan(PowerApi& api, std::string_view plan) {
  auto active = active_power_plan_guid(api);
  if (!active)
    return err(PowerValueWriteError{failure_text(active), PowerValueWriteStep::QueryActivePlan});
  if (!power_plan_texts_equal(*active, plan)) return {};
  auto set = set_active_power_plan(api, plan);
  if (!set)
    return err(PowerValueWriteError{failure_text(set), PowerValueWriteStep::RefreshActivePlan});
  return {};
}

Result<ProcessorPowerPair, PowerPlanReadError> read_processor_power_values(PowerApi& api,
                                                                           std::string_view plan) {
  const auto error = [](std::string text) {
    return err(PowerPlanReadError{PowerPlanReadError::Kind::ProcessorValues, std::move(text)});
  };
  if (!parse_power_plan_guid(plan)) return error(std::string(kInvalidGuid));
  ProcessorPowerPair pair;
  for (const bool battery : {false, true}) {
    std::uint32_t read[5] = {};
    for (int i = 0; i < 5; ++i) {
      const auto setting = static_cast<ProcessorPowerSetting>(i + 1);
      auto value = battery ? read_dc_power_value(api, plan, setting)
                           : read_ac_power_value(api, plan, setting);
      if (!value) return error(failure_text(value));
      read[i] = *value;
    }
    ProcessorPowerValues v{read[0], read[1], read[2], read[3],
                           read[4] >= 7 ? BoostMode::Enabled : static_cast<BoostMode>(read[4])};
    (battery ? pair.battery : pair.ac) = normalized_processor_power_values(v);
  }
  return pair;
}

Result<PlanPersonality, PowerPlanReadError> read_plan_personality(PowerApi& api,
                                                                  std::string_view plan) {
  using Kind = PowerPlanReadError::Kind;
  if (!parse_power_plan_guid(plan))
    return err(PowerPlanReadError{Kind::Personality, std::string(kInvalidGuid)});
  auto value = read_ac_power_value(api, plan, ProcessorPowerSetting::Personality);
  if (!value) return err(PowerPlanReadError{Kind::Personality, failure_text(value)});
  return static_cast<PlanPersonality>(std::min(*value, 3u));
}

Result<ProcessorPowerPair, PowerPlanReadError> SystemPowerPlanBackend::read_processor_power_values(
    std::string_view plan) {
  return quellmark::read_processor_power_values(api_, plan);
}

Result<PlanPersonality, PowerPlanReadError> SystemPowerPlanBackend::read_plan_personality(
    std::string_view plan) {
  return quellmark::read_plan_personality(api_, plan);
}

Result<void, PowerValueWriteError> SystemPowerPlanBackend::write_plan_power_values(
    std::string_view plan, const ProcessorPowerPair& values) {
  return write_processor_power_values(api_, plan, values);
}

std::vector<std::uint8_t> text_to_utf16_buffer(std::string_view text) {
  std::vector<std::uint8_t> out;
  const auto unit = [&out](std::uint32_t u) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 >> 5) == 0x6 && i + 1 < text.size()) {
      cp = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((b0 >> 4) == 0xE && i + 2 < text.size()) {
      cp = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
      len = 3;
    } else if ((b0 >> 3) == 0x1E && i + 3 < text.size()) {
      cp = ((b0 & 0x07u) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
      len = 4;
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  unit(0);
  return out;
}

std::string utf16_buffer_to_text(const std::uint8_t* buffer, std::size_t size) {
  std::vector<std::uint16_t> units;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const std::uint16_t u = static_cast<std::uint16_t>(buffer[i] | (buffer[i + 1] << 8));
    if (u == 0) break;
    units.push_back(u);
  }
  std::string out;
  const auto put = [&out](std::uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  };
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint16_t u = units[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      put(0x10000 + ((u - 0xD800u) << 10) + (units[i + 1] - 0xDC00u));
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      put(0xFFFD);
    } else {
      put(u);
    }
  }
  return out;
}

std::string managed_plan_mark_name(std::string_view plan_guid) {
  const auto guid = parse_power_plan_guid(plan_guid);
  return "Global\\QuellmarkAdaptivePlan-" +
         (guid ? format_power_plan_guid(*guid) : ascii_lowercase(trim_ascii(plan_guid)));
}

Result<void> recover_managed_adaptive_plans(PowerApi& api, const ManagedPlanOwners& owners) {
  auto plans = list_power_plans(api);
  if (!plans) return Err<Failure>{plans.error()};
  for (const PowerPlanInfo& plan : *plans) {
    if (plan.name != kManagedPlanName) continue;
    const auto managed = parse_power_plan_guid(plan.guid);
    if (!managed) return fail("Invalid managed power plan GUID.");
    if (owners.marks) {
      const bool own = std::any_of(
          owners.own_plans.begin(), owners.own_plans.end(),
          [&managed](const std::string& p) { return parse_power_plan_guid(p) == managed; });
      const auto wait = own ? owners.own_wait : std::chrono::milliseconds(0);
      // Another session's live plan: neither switched away from nor deleted.
      if (owners.marks->probe(managed_plan_mark_name(plan.guid), wait) ==
          platform::MarkProbe::Held)
        continue;
    }
    const auto description = api.read_description(*managed);
    if (!description) {
      const bool sizing = description.error().step == platform::PowerTextError::Step::Size;
      return fail(code_text(sizing ? "PowerReadDescription failed to read buffer size with error "
                                     "code "
                                   : "PowerReadDescription failed with error code ",
                            description.error().error.code));
    }
    if (!description->starts_with(kManagedPlanDescriptionPrefix)) continue;
    const std::string_view rest =
        std::string_view(*description).substr(kManagedPlanDescriptionPrefix.size());
    if (!parse_power_plan_guid(rest)) continue;
    const bool restore_present = std::any_of(
        plans->begin(), plans->end(),
        [rest](const PowerPlanInfo& p) { return power_plan_texts_equal(p.guid, rest); });
    if (plan.active) {
      if (!restore_present) continue;
      auto switched = set_active_power_plan(api, rest);
      if (!switched) return switched;
    }
    auto deleted = delete_power_plan(api, plan.guid);
    if (!deleted) return deleted;
  }
  return {};
}

}  // namespace quellmark
