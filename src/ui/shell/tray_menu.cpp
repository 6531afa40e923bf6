/*
 * Turns the settings into a snapshot of the tray menu, the snapshot into popup entries, and a
 * chosen entry id back into a settings command. The snapshot sits in one guarded slot that starts
 * empty; storing replaces it and reading hands out a copy. Feature ids are a base number plus the
 * page id, so a choice has to be read against the same model the menu was drawn from.
 */
#include "ui/shell/tray_menu.h"

#include "core/guarded_slot.h"
#include "settings/settings_compare.h"
#include "ui/strings/strings.h"
#include "ui/widgets/page_nav.h"

namespace quellmark {

namespace {

GuardedSlot<std::optional<TrayMenuModel>>& model_slot() {
  static GuardedSlot<std::optional<TrayMenuModel>> slot;
  return slot;
}

}  // namespace

std::vector<TrayMenuGroup> tray_menu_groups(const Settings& persisted, const Settings& profile) {
  // The accessors hand out writable references; they are only read here.
  Settings& switches = const_cast<Settings&>(profile);
  std::vector<TrayMenuGroup> groups;
  for (const ui::NavSection& section : ui::NAV_SECTIONS) {
    if (section.page == Page::Advanced && !persisted.advanced.show_advanced_controls) continue;
    TrayMenuGroup group;
    for (Page page : section.pages) {
      if (!is_feature_page(page)) continue;
      const bool* enabled = feature_enabled_flag(switches, page_id(page));
      // A page without a switch gives a null pointer and gets no entry.
      if (enabled == nullptr) continue;
      group.items.push_back({ui::nav_label(page), page_id(page), *enabled});
    }
    // With all of its pages skipped, a section would otherwise show up as an empty submenu.
    if (group.items.empty()) continue;
    group.label = ui::nav_label(section.page);
    groups.push_back(std::move(group));
  }
  return groups;
}

TrayMenuModel build_tray_menu_model(const Settings& persisted, bool on_battery) {
  // The battery profile replaces the feature switches alone. The master switch still comes from
  // the main settings, and on_battery is recorded even when no battery profile exists.
  const Settings& profile =
      on_battery && persisted.on_battery ? *persisted.on_battery : persisted;
  return TrayMenuModel{tray_menu_groups(persisted, profile), persisted.general.enabled, on_battery};
}

void store_tray_menu_model(TrayMenuModel model) { model_slot().set(std::move(model)); }

std::optional<TrayMenuModel> tray_menu_model() { return model_slot().get(); }

std::vector<TrayMenuEntry> tray_menu_entries(const std::optional<TrayMenuModel>& model) {
  using namespace platform;
  const TrayMenuModel empty;
  const TrayMenuModel& shown = model ? *model : empty;
  std::vector<TrayMenuEntry> entries;
  entries.push_back(menu_item(translate_or_key("tray.show_quellmark"), tray_menu_id::kShow));
  entries.push_back(menu_separator());
  entries.push_back(menu_item(translate_or_key("settings.master_switch"),
                              tray_menu_id::kMasterSwitch, shown.master_enabled));
  entries.push_back(menu_separator());
  entries.push_back(menu_grayed(
      translate_or_key(shown.on_battery ? "power_source.on_battery" : "power_source.plugged_in")));
  for (const TrayMenuGroup& group : shown.groups) {
    std::vector<TrayMenuEntry> items;
    for (const TrayMenuItem& item : group.items) {
      // Page 7, for example, gets id 2007, from which map_tray_menu_command subtracts the base to
      // reach page 7 again.
      items.push_back(menu_item(
          item.label, tray_menu_id::kFeatureBase + static_cast<std::uint32_t>(item.page),
          item.enabled));
    }
    entries.push_back(menu_submenu(group.label, std::move(items)));
  }
  entries.push_back(menu_separator());
  entries.push_back(menu_item(translate_or_key("tray.exit"), tray_menu_id::kExit));
  return entries;
}

std::optional<TrayCommand> map_tray_menu_command(std::uint32_t id, const TrayMenuModel& model) {
  if (id == tray_menu_id::kMasterSwitch)
    return TrayCommand{tray_command::SetMasterSwitch{!model.master_enabled}};
  // Show, exit and 0 lie below the base; without this return the unsigned subtraction would wrap
  // to a huge page number.
  if (id < tray_menu_id::kFeatureBase) return std::nullopt;
  const std::uint64_t page = id - tray_menu_id::kFeatureBase;
  for (const TrayMenuGroup& group : model.groups) {
    for (const TrayMenuItem& item : group.items) {
      if (item.page != page) continue;
      const std::optional<Page> known = page_from_id(static_cast<std::uint8_t>(page));
      // The cast keeps only the low 8 bits, so 259 would pass as page 3; the uncut number is
      // therefore checked as well.
      if (!known || page >= kPageCount) return std::nullopt;
      // The new value is the opposite of what the menu displayed, not of what the settings hold by
      // now.
      return TrayCommand{tray_command::SetFeature{*known, !item.enabled, model.on_battery}};
    }
  }
  return std::nullopt;
}

}  // namespace quellmark
