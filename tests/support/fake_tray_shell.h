#pragma once

// The notification area simulated: scripted refusals per step, the installed handler kept so a
// test can send the window messages, and the chosen menu id given by the test.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/appearance.h"
#include "platform/tray_shell.h"

namespace quellmark::testing {

class FakeTrayShell final : public platform::TrayShell {
 public:
  bool on_battery() override { return battery; }
  std::uint32_t register_taskbar_created() override {
    calls.push_back("register");
    return register_answer;
  }
  bool allow_message(void*, std::uint32_t) override { return allow_answer; }
  platform::OsResult<void*> subclass(void*, platform::TrayMessageHandler next) override {
    calls.push_back("subclass");
    if (subclass_error != 0) {
      return platform::os_error(platform::win32_error_kind(subclass_error), subclass_error,
                                "the window procedure was not replaced");
    }
    handler = std::move(next);
    return static_cast<void*>(&previous_proc);
  }
  platform::OsResult<void> unsubclass(void*, void* previous) override {
    calls.push_back(previous == &previous_proc ? "unsubclass" : "unsubclass other");
    handler = nullptr;
    return {};
  }
  bool add_icon(void*) override {
    calls.push_back("add");
    icon_shown = add_answer;
    return add_answer;
  }
  void delete_icon(void*) override {
    calls.push_back("delete");
    icon_shown = false;
  }
  bool is_foreground(void*) override { return foreground; }
  void clear_show_flag(std::int64_t window_pos) override { cleared.push_back(window_pos); }
  std::optional<std::string> set_window_icon(void*) override { return std::nullopt; }
  bool install_mixed_dpi_handling(void*) override { return true; }
  std::uint32_t track_menu(void*, const std::vector<platform::MenuEntry>& entries) override {
    menus.push_back(entries);
    return chosen;
  }

  // Sends a message through the installed handler: none when there is no handler or it passes
  // the message on.
  std::optional<std::int64_t> send(std::uint32_t message, std::uint64_t wparam = 0,
                                   std::int64_t lparam = 0) {
    if (!handler) return std::nullopt;
    return handler(platform::WindowMessage{window, message, wparam, lparam});
  }

  bool battery = false;
  std::uint32_t register_answer = 0xC123;
  bool allow_answer = true;
  std::uint32_t subclass_error = 0;
  bool add_answer = true;
  bool foreground = true;
  std::uint32_t chosen = 0;
  void* window = nullptr;

  bool icon_shown = false;
  int previous_proc = 0;  // its address stands for the replaced procedure
  platform::TrayMessageHandler handler;
  std::vector<std::string> calls;
  std::vector<std::int64_t> cleared;
  std::vector<std::vector<platform::MenuEntry>> menus;
};

// Windows' appearance as a test sets it: light mode with the fallback blue as its accent until a
// test changes it; none makes it unreadable, as under Wine.
class FakeAppearance final : public platform::AppearanceSource {
 public:
  Result<platform::SystemAppearance, std::string> read_appearance() override {
    ++reads;
    if (!appearance) return Err<std::string>{"Class not registered"};
    return *appearance;
  }
  std::optional<platform::SystemAppearance> appearance =
      platform::SystemAppearance{true, 0x35BFFF, false};
  int reads = 0;
};

}  // namespace quellmark::testing
