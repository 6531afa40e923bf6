#pragma once

// The interface on the simulated machine with one feature page shown and the real page updates
// behind the routing: messages go through the shell's top-level update as the page's controls
// send them.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/shell/frame.h"
#include "ui/app/page_states.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"

namespace quellmark::testing {

class FeaturePage : public ::testing::Test {
 protected:
  void TearDown() override { set_current_locale("en"); }

  void start(Page page, UiOptions options = quiet_ui_options()) {
    set_current_locale("en");
    ui.start(options);
    ui.send(msg::NavigateTo{page});
    // Tall and wide enough that every row of a page's tables is built and drawn.
    ui.harness().send({toolkit::WindowResized{{1800, 2400}}});
  }

  AppState& state() { return ui.state(); }
  const Settings& draft() { return state().settings.draft(); }
  // What the pages edit: the battery profile while it is the edited one.
  const Settings& edited() { return shown_settings(state()); }

  // A running app of the simulated machine, interactive unless it runs in session 0; the list
  // comes to the interface through its own job.
  void run_app(std::uint32_t pid, const std::string& path, std::uint32_t session = 1) {
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    ui.machine.system.processes.add(pid, name, path).session = session;
  }
  void load_running_apps() {
    ASSERT_TRUE(ui.wait_until([&] { return !state().running_apps_loading; }));
    ui.send(msg::NavigateTo{state().current_page});
    ASSERT_TRUE(ui.wait_until([&] { return !state().running_apps_loading; }));
  }

  // State changed outside an update, as a tick or the process details panel changes it: the view
  // is built again, as the runtime builds it after every message.
  void rebuild_view() {
    toolkit::Runtime& runtime = ui.harness().runtime();
    runtime.set_view_suspended(true);
    runtime.set_view_suspended(false);
    runtime.process();
  }
  // What the runtime published last, changed by `edit`.
  void publish_status(const std::function<void(RuntimeStatus&)>& edit) {
    RuntimeStatus status = *state().snapshot.status;
    edit(status);
    state().snapshot.status = std::make_shared<const RuntimeStatus>(std::move(status));
    rebuild_view();
  }
  void edit_profile(const std::function<void(Settings&)>& edit) {
    state().settings.edit_profile(edit);
    rebuild_view();
  }

  std::size_t saves() { return ui.persistence->saved.size(); }

  std::vector<std::string> texts() { return drawn_texts(ui.draw()); }
  bool shows(const std::string& text) {
    const std::vector<std::string> drawn = texts();
    return std::find(drawn.begin(), drawn.end(), text) != drawn.end();
  }
  bool has_region(const std::string& id) { return region_of(ui, id).has_value(); }

  UiFixture ui;
};

}  // namespace quellmark::testing
