#pragma once

// The interface's services over the real system, for an interface state built in a test or the
// gallery and laid out or drawn there. Nothing here starts a thread until the state asks for one.

#include <cstdint>
#include <optional>

#include "platform/thread.h"
#include "platform/windows/appearance.h"
#include "platform/windows/https_client.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/power_api.h"
#include "platform/windows/processes.h"
#include "platform/windows/system_info.h"
#include "platform/windows/system_metrics.h"
#include "platform/windows/tray_shell.h"
#include "platform/windows/ui_services.h"
#include "platform/windows/windows_platform.h"
#include "ui/app/app_state.h"
#include "ui/shell/frame.h"
#include "ui/page.h"

namespace quellmark::testing {

struct RealUiServices {
  platform::windows::WindowsPlatform system;
  platform::windows::WinHttpClient https;
  platform::windows::WindowsShellServices shell;
  platform::windows::WindowsWindowControl windows;
  platform::windows::WindowsEffectivePowerModes power_modes;
  platform::windows::WindowsMemoryInformation memory;
  platform::windows::WindowsLocalTime local_time;
  platform::windows::WindowsProcesses processes;
  platform::windows::WindowsPowerApi power;
  platform::windows::WindowsPathResolver paths;
  platform::windows::WindowsTrayShell tray;
  platform::windows::WindowsAppearance appearance;
  platform::windows::WindowsSystemInfo system_info;
  // Plugged in, whatever the machine says: only the header's dot depends on it.
  PowerSourceReading power_source{platform::AcLine::Online};
  UiServices services{platform::system_thread_starter(),
                      https,
                      shell,
                      windows,
                      power_modes,
                      memory,
                      local_time,
                      processes,
                      power,
                      paths,
                      system.platform().self,
                      system_clock(),
                      nullptr,
                      nullptr,
                      tray,
                      appearance,
                      system.platform().registry,
                      &power_source,
                      &system_info};
};

// The same services reading processes through `processes` (a test's own gate, say) and process
// and thread values through `control` and `threads`.
inline UiServices reading_processes(RealUiServices& real, platform::Processes& processes,
                                    platform::ProcessControl& control,
                                    platform::ThreadControl& threads) {
  UiServices services{real.services.threads,
                      real.https,
                      real.shell,
                      real.windows,
                      real.power_modes,
                      real.memory,
                      real.local_time,
                      processes,
                      real.power,
                      real.paths,
                      real.services.self,
                      real.services.clock,
                      nullptr,
                      nullptr,
                      real.tray,
                      real.appearance,
                      real.services.registry,
                      &real.power_source,
                      &real.system_info};
  services.process_control = &control;
  services.thread_control = &threads;
  return services;
}

// The page as navigation leaves it, without the jobs navigation starts.
inline void show_page(AppState& state, Page page) {
  state.current_page = page;
  state.nav_path = page_nav_path(page);
  state.expanded_group = page_nav_group(page);
}

}  // namespace quellmark::testing
