/*
 * Turns Windows events and input into pending flags for the runner, and works out from a settings
 * snapshot which hooks and watcher it calls for. Both callbacks hold the shared lock throughout
 * and do nothing once the record is stopped or while it has no settings. Relevance is judged for
 * the settings and for their battery profile, and either one is enough. A relevant Windows event
 * wakes the runner each time, whereas input wakes it only when a flag goes from clear to set, so a
 * stream of input causes one wake until the flag is cleared.
 */
#include "runtime/event_callbacks.h"

#include <algorithm>
#include <chrono>

#include "runtime/work_predicates.h"

namespace quellmark {

namespace {

using platform::WindowsEventKind;

bool theme_follows_windows(const GeneralSettings& general) {
  return general.theme_mode == ThemeMode::System || general.accent.source == AccentSource::Windows;
}

// A rule without a power plan does not count, even when it is enabled.
bool by_time_plan_rule(const ByTimeSettings& section) {
  return section.enabled && std::any_of(section.rules.begin(), section.rules.end(),
                                        [](const ByTimeRule& rule) {
                                          return rule.enabled && rule.power_plan_guid.has_value();
                                        });
}

bool plan_set(const std::optional<std::string>& guid) { return guid.has_value(); }

bool profile_needs_hooks(const Settings& profile) {
  if (!profile.general.enabled) return false;
  // App Suspension needs the hooks whatever devices By Activity watches.
  if (profile.app_suspension.enabled) return true;
  const ByActivitySettings& activity = profile.by_activity;
  if (!activity.enabled) return false;
  const bool device = activity.input_detection.keyboard || activity.input_detection.mouse;
  // With a power save plan, one watched device is enough. Without one, input matters only for the
  // switch back: resume switching, a watched device and a performance plan must all be set, and if
  // one is missing no hook is needed.
  if (plan_set(activity.power_plans.power_save_guid)) return device;
  return activity.switch_to_performance_on_resume && device &&
         plan_set(activity.power_plans.performance_guid);
}

// Whether the device's previous input lies at least `timeout_seconds` (whole seconds) back.
bool resumes(const std::optional<Instant>& previous, Instant now, std::uint64_t timeout_seconds) {
  if (!previous) return false;
  // The cast cuts off fractions, so a gap of 59.9 s counts as 59 and does not reach a timeout of
  // 60. The check for a negative gap must come before the conversion to unsigned, which would turn
  // -1 into a huge value and report a resume.
  const auto gap = std::chrono::duration_cast<std::chrono::seconds>(now - *previous).count();
  return gap >= 0 && static_cast<std::uint64_t>(gap) >= timeout_seconds;
}

// By Activity watches a device of `flags` in `profile`, and that device comes back from idle.
bool activity_resumes(const Settings& profile, InputActivityFlags flags,
                      const std::optional<Instant>& previous_keyboard,
                      const std::optional<Instant>& previous_mouse, Instant now) {
  if (!profile.general.enabled || !profile.by_activity.enabled) return false;
  const ByActivitySettings& activity = profile.by_activity;
  const std::uint64_t timeout = activity.idle_timeout_seconds;
  // Each device is measured against its own last input: a key press after a long pause counts as a
  // resume even if the mouse moved a second ago.
  return ((flags & kKeyboardInput) && activity.input_detection.keyboard &&
          resumes(previous_keyboard, now, timeout)) ||
         ((flags & kMouseInput) && activity.input_detection.mouse &&
          resumes(previous_mouse, now, timeout));
}

bool suspension_relevant(const Settings& profile) {
  return profile.general.enabled && profile.app_suspension.enabled;
}

// Sets a pending flag; true when it was not set yet.
bool raise(bool& flag) {
  if (flag) return false;
  flag = true;
  return true;
}

}  // namespace

bool windows_event_relevant(WindowsEventKind kind, const Settings& profile) {
  const bool adaptive = profile.adaptive_engine.enabled;
  // Decided before the general switch is looked at, so a theme change can matter while that switch
  // is off. It also means the Theme case in the switch below is never reached.
  if (kind == WindowsEventKind::Theme) return !adaptive && theme_follows_windows(profile.general);
  if (!profile.general.enabled) return false;
  const bool suspension_rule = app_suspension_settings_gate(profile);
  // The adaptive engine takes process automation out of the decision, but a suspension rule still
  // makes foreground and window events relevant.
  const bool process_work = !adaptive && process_automation_configured(profile);
  switch (kind) {
    case WindowsEventKind::Foreground:
      return power_plan_automation_configured(profile) || suspension_rule || process_work;
    case WindowsEventKind::WindowCreated:
      return suspension_rule || process_work;
    case WindowsEventKind::Power:
      return automation_work_configured(profile);
    case WindowsEventKind::Session:
      // Looks into the nested battery profile itself, so a session change counts here even if only
      // that profile needs events.
      return windows_events_needed(profile) ||
             (profile.on_battery && windows_events_needed(*profile.on_battery));
    case WindowsEventKind::SettingsOrTime:
      return by_time_plan_rule(profile.by_time);
    case WindowsEventKind::Theme:
      break;
  }
  return false;
}

void record_windows_event(RuntimeShared& shared, WindowsEventKind kind) {
  std::lock_guard lock(shared.mutex);
  RuntimeSharedState& record = shared.state;
  if (record.stopped || !record.settings) return;
  const Settings& settings = *record.settings;
  // The battery profile is judged as a full profile of its own, with its own general switch.
  const bool relevant = windows_event_relevant(kind, settings) ||
                        (settings.on_battery && windows_event_relevant(kind, *settings.on_battery));
  if (!relevant) return;
  PendingFlags& pending = record.pending;
  switch (kind) {
    case WindowsEventKind::Foreground:
      pending.foreground_changed = true;
      break;
    case WindowsEventKind::WindowCreated:
      pending.window_created = true;
      break;
    case WindowsEventKind::Power:
      pending.power_changed = true;
      break;
    case WindowsEventKind::Session:
      pending.session_changed = true;
      break;
    case WindowsEventKind::SettingsOrTime:
      pending.settings_or_time_changed = true;
      break;
    case WindowsEventKind::Theme:
      pending.theme_changed = true;
      ++record.theme_generation;
      shared.bump_status_generation_locked();
      break;
  }
  shared.wake_runner_locked();
}

void record_input_activity(RuntimeShared& shared, InputActivityFlags flags) {
  std::lock_guard lock(shared.mutex);
  RuntimeSharedState& record = shared.state;
  if (record.stopped || !record.settings) return;
  const Instant now = shared.clock.now();
  // Taken before the stamps below are overwritten; read afterwards, the gap would be zero and a
  // resume would go unseen.
  const std::optional<Instant> previous_keyboard = record.last_keyboard_input;
  const std::optional<Instant> previous_mouse = record.last_mouse_input;
  // A device whose hook is not installed stays untracked.
  if ((flags & kKeyboardInput) && record.last_keyboard_input) record.last_keyboard_input = now;
  if ((flags & kMouseInput) && record.last_mouse_input) record.last_mouse_input = now;

  const Settings& settings = *record.settings;
  // Null when there is no battery profile. The pointer belongs to the record's settings and is
  // used only under the lock.
  const Settings* battery = settings.on_battery.get();
  bool wake = false;
  if (activity_resumes(settings, flags, previous_keyboard, previous_mouse, now) ||
      (battery && activity_resumes(*battery, flags, previous_keyboard, previous_mouse, now))) {
    wake |= raise(record.pending.input_activity);
  }
  if ((flags & (kSwitchShortcut | kMousePress)) &&
      (suspension_relevant(settings) || (battery && suspension_relevant(*battery)))) {
    // The |= form calls raise even when wake is already true; a short-circuiting || would skip the
    // call and leave the second flag unset.
    if (flags & kSwitchShortcut) wake |= raise(record.pending.suspension_shortcut_pressed);
    if (flags & kMousePress) wake |= raise(record.pending.suspension_mouse_pressed);
  }
  if (wake) shared.wake_runner_locked();
}

bool input_hooks_needed(const Settings& settings) {
  return profile_needs_hooks(settings) ||
         (settings.on_battery && profile_needs_hooks(*settings.on_battery));
}

// Tells which hooks, not whether to install them: neither the general switch nor By Activity's own
// is read, so a disabled section with keyboard detection on still yields keyboard = true.
// input_hooks_needed answers the other question.
InputHookPair wanted_input_hooks(const Settings& settings) {
  InputHookPair pair;
  auto add = [&pair](const Settings& profile) {
    const bool suspension = profile.app_suspension.enabled;
    pair.keyboard |= profile.by_activity.input_detection.keyboard || suspension;
    pair.mouse |= profile.by_activity.input_detection.mouse || suspension;
  };
  add(settings);
  if (settings.on_battery) add(*settings.on_battery);
  return pair;
}

bool windows_event_watcher_needed(const Settings& settings) {
  return windows_events_needed(settings) ||
         (settings.on_battery && windows_events_needed(*settings.on_battery));
}

}  // namespace quellmark
