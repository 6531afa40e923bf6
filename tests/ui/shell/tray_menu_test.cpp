/*
 * Follows a tray menu from settings to command. Settings become groups of feature switches,
 * tray_menu_groups and build_tray_menu_model are checked on that step, tray_menu_entries turns the
 * resulting model into menu lines with ids, and map_tray_menu_command turns a chosen id back into
 * a command against the same kind of model. The later tests fill the model by hand, so they do not
 * depend on how settings are read.
 */
#include "ui/shell/tray_menu.h"

#include <gtest/gtest.h>

#include "settings/settings_compare.h"

namespace quellmark {
namespace {

// Each group as "Group: item, item*" with a star on the switched-on features.
std::vector<std::string> outline(const std::vector<TrayMenuGroup>& groups) {
  std::vector<std::string> lines;
  for (const TrayMenuGroup& group : groups) {
    std::string line = group.label + ":";
    // Each item adds its own leading space, so a group without items gives just "Label:".
    for (const TrayMenuItem& item : group.items)
      line += " " + item.label + (item.enabled ? "*" : "");
    lines.push_back(line);
  }
  return lines;
}

TEST(TrayMenu, GroupsFollowTheAdvancedControlsAndTheProfileSwitches) {
  Settings settings = default_settings();
  settings.memory_trim.enabled = true;
  settings.timer_resolution.enabled = true;
  const std::vector<std::string> common = {
      "Quellmark Features: Adaptive Engine Background Efficiency Memory Trim*",
      "Power Plan Control: By Foreground By Running App By CPU Load By Activity By Time",
      "Priority Control: Process Priority Thread Priority Dynamic Priority Boost I/O Priority "
      "GPU Priority Memory Priority",
      "CPU Control: CPU Limiter CPU Sets (Soft) Processor Affinity (Hard)",
  };
  struct Case {
    bool advanced;
    std::vector<std::string> extra;
  };
  // The four common groups come first in both cases, and the advanced group is added after them.
  // Timer Resolution is switched on in both, yet appears only when the advanced controls are
  // shown.
  const Case cases[] = {
      {false, {}},
      // Win32PrioritySeparation has no switch and never shows.
      {true, {"Advanced Controls: App Suspension Timer Resolution*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.advanced);
    settings.advanced.show_advanced_controls = c.advanced;
    std::vector<std::string> expected = common;
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    // The same settings fill both parameters, so the result cannot depend on which of the two a
    // value is read from.
    EXPECT_EQ(outline(tray_menu_groups(settings, settings)), expected);
  }
}

TEST(TrayMenu, TheBatteryProfileGivesTheSwitchesOnBattery) {
  Settings settings = default_settings();
  Settings battery = default_settings();
  battery.cpu_limiter.enabled = true;
  settings.on_battery.emplace(battery);
  struct Case {
    bool on_battery;
    bool with_profile;
    bool limiter_checked;
  };
  // The limiter is on only in the battery profile. It shows as checked only when running on
  // battery with a profile present; on battery without one, the base settings apply and it is off.
  for (const Case c : {Case{false, true, false}, Case{true, true, true}, Case{true, false, false}}) {
    SCOPED_TRACE(c.on_battery * 10 + c.with_profile);
    Settings persisted = settings;
    // Only the copy loses its profile, so the next case starts with it again.
    if (!c.with_profile) persisted.on_battery.reset();
    const TrayMenuModel model = build_tray_menu_model(persisted, c.on_battery);
    EXPECT_EQ(model.on_battery, c.on_battery);
    EXPECT_EQ(model.master_enabled, persisted.general.enabled);
    // Group 3 is CPU Control and its item 0 the CPU Limiter, by the order listed in the first
    // test.
    EXPECT_EQ(model.groups[3].items[0].enabled, c.limiter_checked);
  }
}

TEST(TrayMenu, EntriesBeforeTheFirstRefreshAndAfterOne) {
  const std::vector<TrayMenuEntry> before = tray_menu_entries(std::nullopt);
  using namespace platform;
  const std::vector<TrayMenuEntry> expected = {
      menu_item("Show Quellmark", 1001), menu_separator(),
      menu_item("Quellmark master switch", 1003, false), menu_separator(),
      menu_grayed("Plugged In"), menu_separator(), menu_item("Exit", 1002),
  };
  EXPECT_EQ(before, expected);

  TrayMenuModel model;
  model.master_enabled = true;
  model.on_battery = true;
  model.groups = {{"CPU Control", {{"CPU Limiter", 13, true}, {"CPU Sets (Soft)", 14, false}}}};
  const std::vector<TrayMenuEntry> after = tray_menu_entries(model);
  // The seven fixed entries plus one submenu for the single group.
  ASSERT_EQ(after.size(), 8u);
  EXPECT_TRUE(after[2].checked);
  EXPECT_EQ(after[4].text, "On Battery");
  // A feature's menu id is 2000 plus its item id, so 13 becomes 2013.
  const TrayMenuEntry submenu = menu_submenu(
      "CPU Control", {menu_item("CPU Limiter", 2013, true), menu_item("CPU Sets (Soft)", 2014)});
  EXPECT_EQ(after[5], submenu);
}

TEST(TrayMenu, ChosenIdsMapToCommands) {
  TrayMenuModel model;
  model.master_enabled = true;
  model.on_battery = true;
  model.groups = {{"A", {{"CPU Limiter", 13, true}}},
                  {"B", {{"Timer", 31, false}, {"Limiter again", 13, false}}}};
  struct Case {
    std::uint32_t id;
    std::optional<TrayCommand> command;
  };
  // A command asks for the opposite of the state in the model: the master switch is on, so 1003
  // gives false. Id 13 occurs twice with different states, and the first, which is on, decides:
  // 2013 gives false. Both feature commands end in true, as model.on_battery is.
  const Case cases[] = {
      {0, std::nullopt},
      {1001, std::nullopt},
      {1002, std::nullopt},
      {1003, TrayCommand{tray_command::SetMasterSwitch{false}}},
      {2013,
       TrayCommand{tray_command::SetFeature{Page::CpuLimiter, false, true}}},  // the first match
      {2031, TrayCommand{tray_command::SetFeature{Page::TimerResolution, true, true}}},
      {2007, std::nullopt},  // a feature page the model does not hold
      {1999, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::optional<TrayCommand> command = map_tray_menu_command(c.id, model);
    ASSERT_EQ(command.has_value(), c.command.has_value());
    if (!command) continue;
    EXPECT_EQ(*command, *c.command);
  }
  model.master_enabled = false;
  EXPECT_EQ(map_tray_menu_command(1003, model), TrayCommand{tray_command::SetMasterSwitch{true}});
}

}  // namespace
}  // namespace quellmark
