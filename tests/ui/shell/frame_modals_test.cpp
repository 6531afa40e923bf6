// The main window's frame: the settings comparison behind the unsaved bar, the editor modal and
// the update notice.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "settings/settings_compare.h"
#include "support/toolkit/harness.h"
#include "toolkit/operation.h"
#include "ui/pages/adaptive_engine/model.h"
#include "ui/pages/app_suspension/state.h"
#include "ui/pages/by_activity/state.h"
#include "ui/pages/cpu_limiter/state.h"
#include "ui/pages/memory_trim/state.h"
#include "ui/pages/priority/state.h"
#include "ui/pages/settings/state.h"
#include "ui/pages/timer_resolution/state.h"
#include "ui/shell/frame.h"
#include "ui/shell/frame_fixture.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/page_nav.h"

namespace quellmark {
namespace {

using frame_testing::Frame;

TEST_F(Frame, TheSettingsComparisonIsMadeByTheUpdate) {
  state().settings.edit_draft(
      [](Settings& s) { s.general.hide_to_tray = !s.general.hide_to_tray; });
  // Not yet: no message has been handled since the edit.
  EXPECT_EQ(unsaved_bar_reason(state()), UnsavedReason::None);
  refresh();
  EXPECT_EQ(unsaved_bar_reason(state()), UnsavedReason::SettingsDiffer);
  ui.send(msg::Discard{});
  EXPECT_EQ(unsaved_bar_reason(state()), UnsavedReason::None);
  // Compared again after every edit, also one that puts the value back.
  for (bool differs : {true, false}) {
    state().settings.edit_draft(
        [](Settings& s) { s.general.hide_to_tray = !s.general.hide_to_tray; });
    refresh();
    EXPECT_EQ(unsaved_bar_reason(state()),
              differs ? UnsavedReason::SettingsDiffer : UnsavedReason::None);
  }
}

TEST_F(Frame, AnEditorOnTheCurrentPageIsAModalOverAnOpaqueBackdrop) {
  ui.send(msg::NavigateTo{Page::ByCpuLoad});
  state().by_cpu_load_page.editor.emplace(default_settings());
  refresh();
  ASSERT_TRUE(shown(kEditorModalId));
  EXPECT_FALSE(shown(kUnsavedBarId));
  // The backdrop: black at 0.45 over the whole window.
  bool backdrop = false;
  for (const auto& quad : ui.harness().renderer.quads) {
    if (quad.bounds.width == 1120 && quad.bounds.height == 760 && quad.background.a == 0.45f &&
        quad.background.r == 0 && quad.background.g == 0 && quad.background.b == 0)
      backdrop = true;
  }
  EXPECT_TRUE(backdrop);
  // A click on the backdrop reaches nothing below it.
  const auto crumb = testing::region_of(ui, breadcrumb_id(0));
  ASSERT_TRUE(crumb);
  testing::click(ui, *crumb);
  EXPECT_EQ(state().current_page, Page::ByCpuLoad);
  // Another page hides the modal; its editor stays open and keeps the bar up.
  ui.send(msg::NavigateTo{Page::ByTime});
  EXPECT_FALSE(shown(kEditorModalId));
  EXPECT_TRUE(shown(kUnsavedBarId));
}

// --- Update notice and content

TEST_F(Frame, TheUpdateNoticeReplacesEverythingUnlessAnExitIsPending) {
  state().settings_ui.update_notice_visible = true;
  state().settings_ui.latest_version = "v9.9.9";
  state().settings.edit_draft(
      [](Settings& s) { s.general.hide_to_tray = !s.general.hide_to_tray; });
  refresh();
  EXPECT_TRUE(shown(kUpdateNoticeId));
  EXPECT_FALSE(shown(kSidebarId));
  EXPECT_FALSE(shown(kUnsavedBarId));
  const auto texts = testing::drawn_texts(ui.draw());
  EXPECT_EQ(texts, (std::vector<std::string>{translate_or_key("about.updates"), "v9.9.9",
                                             translate_or_key("about.download_update"),
                                             translate_or_key("common.cancel")}));
  // Without a release link the download button sends nothing.
  const auto download = testing::region_of(ui, "button.about.download_update");
  ASSERT_TRUE(download);
  testing::click(ui, *download);
  EXPECT_TRUE(ui.shell.opened_urls.empty());
  EXPECT_TRUE(state().settings_ui.update_notice_visible);

  state().exit_pending = true;
  refresh();
  EXPECT_FALSE(shown(kUpdateNoticeId));
  EXPECT_TRUE(shown(kSidebarId));
  EXPECT_TRUE(shown(kUnsavedBarId));
}

TEST_F(Frame, TheUpdateNoticeCancelDismissesIt) {
  state().settings_ui.update_notice_visible = true;
  refresh();
  ui.draw();
  const auto cancel = testing::region_of(ui, "button.common.cancel");
  ASSERT_TRUE(cancel);
  testing::click(ui, *cancel);
  EXPECT_FALSE(state().settings_ui.update_notice_visible);
}

}  // namespace
}  // namespace quellmark
