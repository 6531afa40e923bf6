/*
 * Translates raw Windows notifications into event kinds, keeping no state between calls. Window
 * messages go through one switch that raises none, one or two kinds; window-event hook calls go
 * through a separate test that yields at most one. Whatever neither recognises comes back empty,
 * not as an error.
 */
#include "platform/message_loops.h"

namespace quellmark::platform {

namespace {

// Window messages and power broadcasts, by their Win32 numbers.
constexpr std::uint32_t kSettingChange = 0x1A;
constexpr std::uint32_t kTimeChange = 0x1E;
constexpr std::uint32_t kPowerBroadcast = 0x218;
constexpr std::uint32_t kSessionChange = 0x2B1;
constexpr std::uint32_t kThemeChanged = 0x31A;
constexpr std::uint32_t kColorizationChanged = 0x320;

constexpr std::uint32_t kEventSystemForeground = 3;
constexpr std::uint32_t kEventObjectCreate = 0x8000;

// Suspend, the three resumes, automatic resume and a registered power setting; a plain status
// change (PBT_APMPOWERSTATUSCHANGE) reaches the watcher as a power-setting change instead.
bool power_broadcast_counts(std::uint64_t wparam) {
  switch (wparam) {
    case 4:       // PBT_APMSUSPEND
    case 6:       // PBT_APMRESUMECRITICAL
    case 7:       // PBT_APMRESUMESUSPEND
    case 8:       // PBT_APMRESUMESTANDBY
    case 18:      // PBT_APMRESUMEAUTOMATIC
    case 0x8013:  // PBT_POWERSETTINGCHANGE
      return true;
    default:
      return false;
  }
}

// Fills both slots because the array has a fixed size; the count of 1 keeps the second from being
// taken as another event.
WindowsEventKinds one(WindowsEventKind kind) { return WindowsEventKinds{{kind, kind}, 1}; }

}  // namespace

WindowsEventKinds windows_event_kinds_for_message(std::uint32_t message, std::uint64_t wparam) {
  switch (message) {
    case kSettingChange:
      return WindowsEventKinds{{WindowsEventKind::SettingsOrTime, WindowsEventKind::Theme}, 2};
    case kTimeChange:
      return one(WindowsEventKind::SettingsOrTime);
    case kPowerBroadcast:
      // The message alone does not decide: wparam 18 raises Power, while 10, the plain status
      // change, raises nothing.
      return power_broadcast_counts(wparam) ? one(WindowsEventKind::Power) : WindowsEventKinds{};
    case kSessionChange:
      return one(WindowsEventKind::Session);
    case kThemeChanged:
    case kColorizationChanged:
      return one(WindowsEventKind::Theme);
    default:
      // The slots of an empty result still read as Foreground, whose value is 0, so only the count
      // of 0 says that nothing was raised.
      return {};
  }
}

std::optional<WindowsEventKind> windows_event_kind_for_hook(std::uint32_t event, bool has_window,
                                                            std::int32_t object_id,
                                                            std::int32_t child_id) {
  if (event == kEventSystemForeground) return WindowsEventKind::Foreground;
  // Object id 0 is the window itself and child id 0 means no child element.
  if (event == kEventObjectCreate && has_window && object_id == 0 && child_id == 0)
    return WindowsEventKind::WindowCreated;
  return std::nullopt;
}

}  // namespace quellmark::platform
