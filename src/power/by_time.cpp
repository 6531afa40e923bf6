#include "power/by_time.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quellmark {

namespace {

using namespace std::chrono;

std::optional<unsigned> read_number(std::string_view text) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

bool listed(const ByTimeRule& rule, weekday day) {
  const auto wanted = static_cast<Weekday>(day.iso_encoding() - 1);
  return std::find(rule.days.begin(), rule.days.end(), wanted) != rule.days.end();
}

struct Window {
  seconds start;
  seconds end;
  bool crosses_midnight() const { return end < start; }
};

// The rule's window when the rule takes part in the schedule at all.
std::optional<Window> schedule_window(const ByTimeRule& rule) {
  if (!rule.enabled || !rule.power_plan_guid) return std::nullopt;
  const auto start = parse_clock_time(rule.start_time);
  const auto end = parse_clock_time(rule.end_time);
  if (!start || !end) return std::nullopt;
  return Window{*start, *end};
}

std::string clock_text(nanoseconds time_of_day) {
  const hh_mm_ss<nanoseconds> t(time_of_day);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(t.hours().count()),
                static_cast<int>(t.minutes().count()));
  return text;
}

}  // namespace

std::optional<seconds> parse_clock_time(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto hours = read_number(text.substr(0, colon));
  const auto minutes = read_number(text.substr(colon + 1));
  if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  return seconds(*hours * 3600 + *minutes * 60);
}

bool by_time_rule_is_active(const ByTimeRule& rule, const platform::LocalMoment& now) {
  const auto window = schedule_window(rule);
  if (!window) return false;
  const nanoseconds t = now.local.time_of_day;
  const weekday today(sys_days(now.local.date));
  if (!window->crosses_midnight()) return listed(rule, today) && t >= window->start && t < window->end;
  // The evening of today's window, or the morning of yesterday's.
  if (listed(rule, today) && t >= window->start) return true;
  return listed(rule, today - days(1)) && t < window->end;
}

std::optional<WallTime> next_by_time_boundary(std::span<const ByTimeRule> rules,
                                              const platform::LocalTimeZone& zone, WallTime now) {
  const sys_days today(platform::to_local_moment(zone, now).local.date);
  std::optional<WallTime> earliest;
  const auto consider = [&](sys_days day, seconds time) {
    const auto at = platform::local_instant(zone, {year_month_day(day), time});
    if (at && *at > now && (!earliest || *at < *earliest)) earliest = at;
  };
  for (const ByTimeRule& rule : rules) {
    const auto window = schedule_window(rule);
    if (!window) continue;
    for (int k = -1; k <= 8; ++k) {
      const sys_days day = today + days(k);
      if (!listed(rule, weekday(day))) continue;
      consider(day, window->start);
      consider(window->crosses_midnight() ? day + days(1) : day, window->end);
    }
  }
  return earliest;
}

std::optional<WallTime> by_time_window_end(const ByTimeRule& rule,
                                           const platform::LocalTimeZone& zone, WallTime now) {
  const auto window = schedule_window(rule);
  if (!window) return std::nullopt;
  const sys_days today(platform::to_local_moment(zone, now).local.date);
  std::optional<WallTime> earliest;
  for (int k = -1; k <= 1; ++k) {
    const sys_days day = today + days(k);
    if (!listed(rule, weekday(day))) continue;
    const sys_days end_day = window->crosses_midnight() ? day + days(1) : day;
    const auto at = platform::local_instant(zone, {year_month_day(end_day), window->end});
    if (at && *at > now && (!earliest || *at < *earliest)) earliest = at;
  }
  return earliest;
}

std::optional<ByTimeStart> next_by_time_start(std::span<const ByTimeRule> rules,
                                              const platform::LocalTimeZone& zone, WallTime now) {
  const sys_days today(platform::to_local_moment(zone, now).local.date);
  std::optional<ByTimeStart> best;
  for (std::size_t index = 0; index < rules.size(); ++index) {
    const auto window = schedule_window(rules[index]);
    if (!window) continue;
    for (int k = 0; k <= 8; ++k) {
      const sys_days day = today + days(k);
      if (!listed(rules[index], weekday(day))) continue;
      const auto at = platform::local_instant(zone, {year_month_day(day), window->start});
      if (at && *at > now && (!best || *at < best->at)) best = ByTimeStart{index, *at};
    }
  }
  return best;
}

std::string format_next_start_time(WallTime start, const platform::LocalTimeZone& zone,
                                   WallTime now) {
  static constexpr std::array<const char*, 7> kNames = {"Mon", "Tue", "Wed", "Thu",
                                                        "Fri", "Sat", "Sun"};
  const platform::LocalMoment at = platform::to_local_moment(zone, start);
  const sys_days today(platform::to_local_moment(zone, now).local.date);
  const sys_days day(at.local.date);
  const std::string time = clock_text(at.local.time_of_day);
  if (day == today) return time;
  if (day == today + days(1)) return "tomorrow " + time;
  return std::string(kNames[weekday(day).iso_encoding() - 1]) + " " + time;
}

}  // namespace quellmark
