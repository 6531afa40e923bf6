#pragma once

// The Win32 sides of the interface's seams: the shell's dialogs and launchers, the main window's
// show calls, the effective power mode and the local time zone.

#include "platform/local_time.h"
#include "platform/power_mode.h"
#include "platform/shell.h"
#include "platform/window_control.h"

namespace quellmark::platform::windows {

class WindowsShellServices final : public ShellServices {
 public:
  std::optional<std::string> show_file_dialog(const FileDialogRequest& request) override;
  Result<std::optional<std::uint32_t>, std::uint32_t> choose_color(
      void* owner, std::uint32_t initial, CustomColorSlots& slots) override;
  bool is_file(std::string_view path) override;
  PropertiesResult show_file_properties(std::string_view path) override;
  Result<void, ExplorerFailure> start_explorer(std::string_view argument) override;
  Result<void, std::int64_t> open_url(std::string_view url) override;
};

class WindowsWindowControl final : public WindowControl {
 public:
  bool is_minimized(void* window) override;
  void show(void* window, ShowCommand command) override;
  void bring_to_foreground(void* window) override;
};

// Resolved at run time: Windows before 10 1809 and Wine lack the calls.
class WindowsEffectivePowerModes final : public EffectivePowerModes {
 public:
  OsResult<std::unique_ptr<PowerModeRegistration>> register_for(
      PowerModeCell* cell) override;
};

class WindowsLocalTime final : public LocalTime {
 public:
  std::chrono::seconds utc_offset(WallTime at) const override;
};

}  // namespace quellmark::platform::windows
