// The window's view: the exit prompt in each of its states, the status dialog, and the layer that
// closes the process list's row menu.

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/root_view.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"

namespace quellmark {
namespace {

// Keeps the order given, because the tests compare the whole list with the drawn texts, order
// included.
std::vector<std::string> keys(std::initializer_list<const char*> list) {
  std::vector<std::string> texts;
  for (const char* key : list)
    texts.push_back(translate_or_key(key));
  return texts;
}

class RootView : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.start(testing::quiet_ui_options());
  }
  AppState& state() { return ui.state(); }
  // Makes the draft differ from the saved settings. The tests call it before mark_frame(), so a
  // text the frame itself draws for unsaved changes is counted as the frame's and not as the
  // dialog's.
  void unsaved() {
    state().settings.edit_draft([](Settings& s) { s.general.hide_to_tray = true; });
    ui.send(msg::PageSearchChanged{""});  // the update notes the change
  }
  // The window's frame draws its own texts first; the dialog's come after them.
  void mark_frame() { frame_texts_ = testing::drawn_texts(ui.draw()).size(); }
  // Splits by count, not by content: if mark_frame() counted 30 texts and this draw gives 34, the
  // last 4 are returned. It holds only while the frame draws as many texts as it did at the mark.
  std::vector<std::string> over_frame() {
    const auto all = testing::drawn_texts(ui.draw());
    // The min keeps the start inside the list when fewer texts are drawn than were marked; the
    // result is then empty.
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(frame_texts_, all.size())), all.end()};
  }
  std::size_t frame_texts_ = 0;
  float x_of(const std::string& key) {
    // Gives -1 when no region carries the button's id.
    auto region = testing::region_of(ui, exit_prompt_button_id(key));
    return region ? region->x : -1;
  }
  // The card: the one quad of the dialog's width.
  std::vector<toolkit::Rectangle> cards() {
    std::vector<toolkit::Rectangle> found;
    // Looks only at the quads the renderer already holds and does not draw, so a test draws first,
    // through over_frame() or ui.draw().
    for (const auto& quad : ui.harness().renderer.quads)
      if (quad.bounds.width == 640) found.push_back(quad.bounds);
    return found;
  }
  testing::UiFixture ui;
};

TEST_F(RootView, NothingOverTheContentInTheNormalState) {
  const auto texts = testing::drawn_texts(ui.draw());
  // A text of the frame has to be there, or the empty result further down would also pass for a
  // window that draws nothing.
  EXPECT_NE(std::find(texts.begin(), texts.end(), translate_or_key("nav.home")), texts.end());
  EXPECT_FALSE(testing::region_of(ui, kExitPromptCardId));
  mark_frame();
  EXPECT_TRUE(over_frame().empty());
}

TEST_F(RootView, AskingWithoutUnsavedChanges) {
  mark_frame();
  ui.send(msg::ExitRequested{});
  // The whole list is compared, so an extra text, such as a failure or a third button, fails the
  // test too.
  EXPECT_EQ(over_frame(),
            keys({"exit_prompt.title", "exit_prompt.message", "common.cancel",
                  "tray.exit"}));
  EXPECT_LT(x_of("common.cancel"), x_of("tray.exit"));
  auto exit = testing::region_of(ui, exit_prompt_button_id("tray.exit"));
  ASSERT_TRUE(exit);
  // Pressed through its region, so the button's message is tested along with its place.
  testing::click(ui, *exit);
  EXPECT_TRUE(state().exiting);
}

TEST_F(RootView, AskingWithUnsavedChangesOffersSaving) {
  unsaved();
  mark_frame();
  ui.send(msg::ExitRequested{});
  EXPECT_EQ(over_frame(),
            keys({"exit_prompt.title", "exit_prompt.unsaved", "common.cancel",
                  "exit_prompt.save_and_exit", "exit_prompt.without_saving"}));
  const float cancel = x_of("common.cancel"), save = x_of("exit_prompt.save_and_exit"),
              without = x_of("exit_prompt.without_saving");
  EXPECT_LT(cancel, save);
  EXPECT_LT(save, without);
  // At the right end of the card.
  ASSERT_EQ(cards().size(), 1u);
  auto last = testing::region_of(ui, exit_prompt_button_id("exit_prompt.without_saving"));
  // The last button ends 16 inside the card: in a card from x 240 to 880 its right edge is at 864,
  // give or take half a unit.
  EXPECT_NEAR(last->right(), cards()[0].right() - 16, 0.5);
}

TEST_F(RootView, AnOpenEditorCountsAsUnsavedWithSavedSettings) {
  // Only the page's flag is set and the settings draft stays as saved, so the unsaved text can
  // come from nothing but the open editor.
  state().by_time_page.rule_edit_pending = true;
  mark_frame();
  ui.send(msg::ExitRequested{});
  // Stops the test before index 1 is read from a list that is too short.
  ASSERT_GE(over_frame().size(), 2u);
  EXPECT_EQ(over_frame()[1], translate_or_key("exit_prompt.unsaved"));
}

TEST_F(RootView, AFailedSaveShowsItsTextBetweenTheMessageAndTheButtons) {
  // Set before the save is sent, so that the save fails and the prompt stays open with the reason.
  ui.persistence->save_failure = "Failed to save settings.toml: denied";
  unsaved();
  mark_frame();
  ui.send(msg::ExitRequested{});
  ui.send(msg::Save{});
  const auto texts = over_frame();
  // Title, message, failure and the three buttons of the unsaved state make six.
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[1], translate_or_key("exit_prompt.unsaved"));
  EXPECT_EQ(texts[2], "Failed to save settings.toml: denied");
  EXPECT_EQ(texts[3], translate_or_key("common.cancel"));
}

TEST_F(RootView, TheStatusDialogAndDone) {
  mark_frame();
  ui.send(msg::ShowStatus{"The automation runtime has stopped."});
  EXPECT_EQ(over_frame(),
            (std::vector<std::string>{translate_or_key("common.error"),
                                      "The automation runtime has stopped.",
                                      translate_or_key("common.done")}));
  // The status dialog's button is found through the same id function as the exit prompt's.
  auto done = testing::region_of(ui, exit_prompt_button_id("common.done"));
  ASSERT_TRUE(done);
  testing::click(ui, *done);
  // The dialog stands as long as the status has a text, so Done takes it away by clearing the
  // status.
  EXPECT_TRUE(state().status.empty());
  EXPECT_TRUE(over_frame().empty());
}

TEST_F(RootView, ExitingShowsOnlyItsTitleInACardOfTheSameWidth) {
  mark_frame();
  ui.send(msg::ExitRequested{});
  ui.draw();
  // A copy of the asking card's bounds, taken before the next draw replaces the quads.
  const auto asking = cards();
  ui.threads.refuse("refused (os error 8)");
  // Set by hand instead of through a button, so the exiting view can be examined without going
  // through the exit itself.
  state().exiting = true;
  state().exit_pending = true;
  ui.send(msg::PageSearchChanged{""});  // the view follows the state
  EXPECT_EQ(over_frame(), keys({"exit_prompt.exiting"}));
  // over_frame() has just drawn the exiting state, so this is the new card and no longer the one
  // in asking.
  ASSERT_EQ(cards().size(), 1u);
  ASSERT_EQ(asking.size(), 1u);
  EXPECT_EQ(cards()[0].width, asking[0].width);
  EXPECT_EQ(cards()[0].x, asking[0].x);
}

TEST_F(RootView, AnyPressClosesAnOpenRowMenuAndGoesNoFurther) {
  state().current_page = Page::ProcessList;
  ProcessSnapshotEntry row;
  row.pid = 42;
  row.name = "tool.exe";
  // Selection and menu position are put straight into the state; no click on a row is needed to
  // open the menu.
  state().process_list_page.selection = ProcessSelection{{row}, "", "tool.exe", false};
  state().process_list_page.context_menu_at = toolkit::Point{0, 0};
  ui.send(msg::PageSearchChanged{""});  // the view follows the state
  // Away from the menu, which stands at the page's top left.
  ui.harness().send({toolkit::CursorMoved{{1000, 650}}, toolkit::ButtonPressed{toolkit::MouseButton::Right}});
  // Exactly one call: the press became the closing message, and nothing beneath the pointer
  // reacted to it as well.
  ASSERT_EQ(ui.pages().calls.size(), 1u);
  EXPECT_EQ(ui.pages().calls[0].page, "process_list");
  EXPECT_EQ(ui.pages().calls[0].kind, 26);  // CloseDetails
  EXPECT_FALSE(state().process_list_page.context_menu_at);
  // Closing the menu drops the selected row with it.
  EXPECT_FALSE(state().process_list_page.selection);
}

}  // namespace
}  // namespace quellmark
