#pragma once

// The By Time schedule: whether a rule's window holds at a local moment, the next instant at
// which any rule's window starts or ends, and the short text naming a start ("22:00", "tomorrow
// 22:00", "Mon 22:00"). A window begins at the start time on each listed day and ends at the end
// time the same day, or the next day when the end is earlier than the start.

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "platform/time_zone.h"
#include "settings/power_plan_settings.h"

namespace quellmark {

// A 24-hour "HH:MM" (a single-digit hour or minute is taken too); nothing may follow the minutes.
std::optional<std::chrono::seconds> parse_clock_time(std::string_view text);

// Compares clock times, not instants: a start the clocks skipped still holds once they pass it.
bool by_time_rule_is_active(const ByTimeRule& rule, const platform::LocalMoment& now);

// The earliest window start or end after `now` over the enabled rules that name a plan and
// whose times read; none when there is none.
std::optional<WallTime> next_by_time_boundary(std::span<const ByTimeRule> rules,
                                              const platform::LocalTimeZone& zone, WallTime now);

std::string format_next_start_time(WallTime start, const platform::LocalTimeZone& zone,
                                   WallTime now);

// Where the window of `rule` that holds at `now` ends: the earliest end after `now` of the
// windows starting yesterday, today and tomorrow; none when the clocks skip each of them.
std::optional<WallTime> by_time_window_end(const ByTimeRule& rule,
                                           const platform::LocalTimeZone& zone, WallTime now);

// The earliest window start after `now` within today and the next eight days, over the enabled
// rules that name a plan and whose times read; a tie keeps the earlier rule.
struct ByTimeStart {
  std::size_t rule = 0;
  WallTime at{};
};
std::optional<ByTimeStart> next_by_time_start(std::span<const ByTimeRule> rules,
                                              const platform::LocalTimeZone& zone, WallTime now);

}  // namespace quellmark
