#pragma once

// The notification-area menu: its model, rebuilt from the settings at every tray refresh, the
// entries it shows, and the command a chosen entry stands for.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/tray_shell.h"
#include "settings/settings.h"
#include "ui/shell/tray.h"

namespace quellmark {

namespace tray_menu_id {
inline constexpr std::uint32_t kShow = 1001;
inline constexpr std::uint32_t kExit = 1002;
inline constexpr std::uint32_t kMasterSwitch = 1003;
inline constexpr std::uint32_t kFeatureBase = 2000;  // plus the page id
}  // namespace tray_menu_id

struct TrayMenuItem {
  std::string label;
  std::uint64_t page = 0;
  bool enabled = false;
  friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

struct TrayMenuGroup {
  std::string label;
  std::vector<TrayMenuItem> items;
  friend bool operator==(const TrayMenuGroup&, const TrayMenuGroup&) = default;
};

struct TrayMenuModel {
  std::vector<TrayMenuGroup> groups;
  bool master_enabled = false;
  bool on_battery = false;
};

// One submenu per navigation group holding feature pages, labels in the current locale; the
// Advanced Controls group only with the advanced controls shown. Switches are read from
// `profile`, the visibility of the advanced group from `persisted`.
std::vector<TrayMenuGroup> tray_menu_groups(const Settings& persisted, const Settings& profile);

// The model a refresh stores: the battery profile's switches while on battery and one exists.
TrayMenuModel build_tray_menu_model(const Settings& persisted, bool on_battery);

void store_tray_menu_model(TrayMenuModel model);
// A copy of the last refresh's model, none before the first.
std::optional<TrayMenuModel> tray_menu_model();

// What the popup menu shows, in order.
using TrayMenuEntry = platform::MenuEntry;

// The entries for a model; without one, no groups, master switch off and plugged in.
std::vector<TrayMenuEntry> tray_menu_entries(const std::optional<TrayMenuModel>& model);

// The settings change a chosen id stands for; none for show, exit, 0 and unknown ids.
std::optional<TrayCommand> map_tray_menu_command(std::uint32_t id, const TrayMenuModel& model);

}  // namespace quellmark
