// The frame's kept parts around the page: the header and the unsaved-changes card are laid out
// again exactly when what they show changed, and a kept part draws as one built afresh.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_power_source.h"
#include "support/toolkit/harness.h"
#include "toolkit/user_interface.h"
#include "ui/app/app.h"
#include "ui/pages/home/state.h"
#include "ui/shell/frame.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/page_nav.h"

namespace quellmark {
namespace {

using namespace toolkit;


SystemMetricsSample sample(int i) {
  SystemMetricsSample s;
  s.cpu.usage_percent = static_cast<float>(i);
  s.memory_load_percent = 30;
  return s;
}

std::vector<std::string> drawn(UserInterface& ui) {
  toolkit::testing::RecordingRenderer renderer;
  ui.draw(renderer, Cursor::unavailable());
  return renderer.calls;
}

class KeptFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_locale("en");
    ui.start(quellmark::testing::quiet_ui_options());
    ui.services().power_source = &power;
  }
  void TearDown() override { set_current_locale("en"); }
  AppState& state() { return ui.state(); }
  void go_to(Page page) {
    state().current_page = page;
    state().nav_path = page_nav_path(page);
  }
  void edit(const std::function<void(Settings&)>& change) {
    state().settings.edit_draft(change);
    refresh_unsaved_flag(state());
  }
  quellmark::testing::FakePowerSource power;
  quellmark::testing::UiFixture ui;
};

TEST_F(KeptFrame, TheHeaderAndTheUnsavedCardAreLaidOutAgainExactlyWhenWhatTheyShowChanged) {
  // Built: laid out again, because what it shows or the room it has changed.
  enum Seen { Kept, Built };
  struct Step {
    const char* what;
    std::function<void()> change;
    float width;
    Seen header;
    Seen card;  // laid out while hidden too, for the room it will take
  };
  int next = 1;
  const Step steps[] = {
      {"the first view", [] {}, 1280, Built, Built},
      {"the same state again", [] {}, 1280, Kept, Kept},
      {"a sample arrives",
       [&] { push_dashboard_sample(state().home_page.dashboard, sample(next++)); }, 1280, Kept,
       Kept},
      // The card takes room at the column's foot: what is above it is laid out again, the card
      // itself was laid out for that room already.
      {"a change to save", [&] { edit([](Settings& s) { s.general.hide_to_tray = true; }); },
       1280, Built, Kept},
      {"another sample",
       [&] { push_dashboard_sample(state().home_page.dashboard, sample(next++)); }, 1280, Kept,
       Kept},
      {"the sidebar collapses",
       [&] { edit([](Settings& s) { s.general.navigation_collapsed = true; }); }, 1280, Built,
       Built},
      {"a narrower window", [] {}, 1000, Built, Built},
      {"another language", [] { set_current_locale("zh-TW"); }, 1000, Built, Built},
      {"the same state in that language", [] {}, 1000, Kept, Kept},
      {"English again", [] { set_current_locale("en"); }, 1000, Built, Built},
      {"a page with information", [&] { go_to(Page::QuellmarkBehaviour); }, 1000, Built, Kept},
      {"its information opens", [&] { state().feature_info_open = true; }, 1000, Built, Kept},
      // Its side panel narrows the column the card floats over.
      {"a page with the power source", [&] { go_to(Page::ByCpuLoad); }, 1000, Built, Built},
      {"the other profile edited", [&] { state().profile = PowerProfile::OnBattery; }, 1000, Built,
       Kept},
      {"the machine unplugged", [&] { power.unplug(); }, 1000, Built, Kept},
      {"nothing changed there", [] {}, 1000, Kept, Kept},
      {"the information closes", [&] { state().feature_info_open = false; }, 1000, Built, Kept},
      // The sidebar opens again with them: the card's room widens.
      {"the changes undone",
       [&] { edit([&](Settings& s) { s = state().settings.persisted(); }); }, 1000, Built, Built},
  };
  toolkit::testing::RecordingMeasurer text;
  Tree cache;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    text.measured.clear();
    const Size window{step.width, 800};
    UserInterface kept(root_view(state()), window, std::move(cache), text);
    const std::string title = ui::nav_label(state().current_page);
    EXPECT_EQ(text.saw(title, 28), step.header == Built) << title;
    EXPECT_EQ(text.saw(translate_or_key("unsaved.title"), 14), step.card == Built);

    toolkit::testing::RecordingMeasurer fresh_text;
    UserInterface fresh(root_view(state()), window, Tree(), fresh_text);
    EXPECT_EQ(drawn(kept), drawn(fresh));
    cache = std::move(kept).into_cache();
  }
}

}  // namespace
}  // namespace quellmark
