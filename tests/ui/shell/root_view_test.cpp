// The window's view: the exit prompt in each of its states, the status dialog, and the layer that
// closes the process list's row menu.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/toolkit/harness.h"
#include "toolkit/controls.h"
#include "toolkit/tooltip.h"
#include "toolkit/user_interface.h"
#include "toolkit/widgets.h"
#include "ui/shell/frame.h"
#include "ui/shell/root_view.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"

namespace quellmark {
namespace {

// Expected texts in drawing order, looked up from their string keys at the time of the call. The
// tests compare the result as a whole vector, so a missing, extra or reordered text fails them.
std::vector<std::string> keys(std::initializer_list<const char*> list) {
  std::vector<std::string> texts;
  for (const char* key : list)
    texts.push_back(translate_or_key(key));
  return texts;
}

// Tells the dialog's texts from the window's by count. mark_frame() notes how many texts the frame
// draws by itself, and over_frame() draws again and returns what comes after that many. The count
// holds just while the frame beneath stays the same, so whatever alters the frame's own texts has
// to happen before mark_frame(), and the dialog has to open after it.
class RootView : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.start(testing::quiet_ui_options());
  }
  AppState& state() { return ui.state(); }
  // Comes before mark_frame() in a test: a changed draft also brings up the frame's unsaved bar,
  // whose texts would otherwise be counted as the dialog's.
  void unsaved() {
    state().settings.edit_draft([](Settings& s) { s.general.hide_to_tray = true; });
    ui.send(msg::PageSearchChanged{""});  // the update notes the change
  }
  // The window's frame draws its own texts first; the dialog's come after them.
  void mark_frame() { frame_texts_ = testing::drawn_texts(ui.draw()).size(); }
  // Draws on each call, so the result follows the current state. With 30 texts marked and 34 drawn
  // it returns the last four; with 28 drawn the std::min keeps the start at the end of the list
  // and the result is empty, where an offset of 30 would run past it.
  std::vector<std::string> over_frame() {
    const auto all = testing::drawn_texts(ui.draw());
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(frame_texts_, all.size())), all.end()};
  }
  std::size_t frame_texts_ = 0;
  // The left edge of a dialog button, or -1 when no region has its id. The tests that compare
  // these positions check the drawn texts, buttons included, beforehand.
  float x_of(const std::string& key) {
    auto region = testing::region_of(ui, exit_prompt_button_id(key));
    return region ? region->x : -1;
  }
  // The card: the one quad of the dialog's width.
  std::vector<toolkit::Rectangle> cards() {
    // Reads the quads the harness's renderer holds from drawing, so a draw has to come first;
    // over_frame() does one too.
    std::vector<toolkit::Rectangle> found;
    for (const auto& quad : ui.harness().renderer.quads)
      if (quad.bounds.width == 640) found.push_back(quad.bounds);
    return found;
  }
  testing::UiFixture ui;
};

// The baseline for the other tests: two draws of an unchanged window give the same number of
// texts, so texts past the mark in them come from what was opened in between.
TEST_F(RootView, NothingOverTheContentInTheNormalState) {
  const auto texts = testing::drawn_texts(ui.draw());
  EXPECT_NE(std::find(texts.begin(), texts.end(), translate_or_key("nav.home")), texts.end());
  EXPECT_FALSE(testing::region_of(ui, kExitPromptCardId));
  mark_frame();
  EXPECT_TRUE(over_frame().empty());
}

TEST_F(RootView, AskingWithoutUnsavedChanges) {
  mark_frame();
  ui.send(msg::ExitRequested{});
  EXPECT_EQ(over_frame(),
            keys({"exit_prompt.title", "exit_prompt.message", "common.cancel",
                  "tray.exit"}));
  EXPECT_LT(x_of("common.cancel"), x_of("tray.exit"));
  auto exit = testing::region_of(ui, exit_prompt_button_id("tray.exit"));
  ASSERT_TRUE(exit);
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
  // Read from left to right the buttons run Cancel, save and exit, exit without saving, the same
  // order in which their texts are drawn.
  const float cancel = x_of("common.cancel"), save = x_of("exit_prompt.save_and_exit"),
              without = x_of("exit_prompt.without_saving");
  EXPECT_LT(cancel, save);
  EXPECT_LT(save, without);
  // At the right end of the card.
  ASSERT_EQ(cards().size(), 1u);
  auto last = testing::region_of(ui, exit_prompt_button_id("exit_prompt.without_saving"));
  // The last button ends 16 px inside the card, give or take half a pixel: a card reaching from x
  // 320 to 960 would have it end at 944.
  EXPECT_NEAR(last->right(), cards()[0].right() - 16, 0.5);
}

TEST_F(RootView, AnOpenEditorCountsAsUnsavedWithSavedSettings) {
  // The editor is put straight into the page's state and the settings draft is left as it was
  // loaded, so the unsaved wording at index 1, after the title, has to come from the open editor.
  state().by_time_page.editor.emplace(default_settings());
  ui.send(msg::PageSearchChanged{""});  // the frame shows the unsaved bar for the open editor
  mark_frame();
  ui.send(msg::ExitRequested{});
  ASSERT_GE(over_frame().size(), 2u);
  EXPECT_EQ(over_frame()[1], translate_or_key("exit_prompt.unsaved"));
}

TEST_F(RootView, AFailedSaveShowsItsTextBetweenTheMessageAndTheButtons) {
  // Set before the save is sent, so that the save fails and the prompt stays open with the reason.
  // The six texts are the five of the unsaved prompt plus this one, which pushes Cancel from index
  // 2 to index 3.
  ui.persistence->save_failure = "Failed to save settings.toml: denied";
  unsaved();
  mark_frame();
  ui.send(msg::ExitRequested{});
  ui.send(msg::Save{});
  const auto texts = over_frame();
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
  // The status dialog's button is found through the same id function as the exit prompt's buttons.
  auto done = testing::region_of(ui, exit_prompt_button_id("common.done"));
  ASSERT_TRUE(done);
  testing::click(ui, *done);
  EXPECT_TRUE(state().status.empty());
  EXPECT_TRUE(over_frame().empty());
}

TEST_F(RootView, ExitingShowsOnlyItsTitleInACardOfTheSameWidth) {
  mark_frame();
  ui.send(msg::ExitRequested{});
  // Draws the prompt so that cards() has its card to read. The copy is kept in `asking` because
  // the renderer's quads change with the next draw.
  ui.draw();
  const auto asking = cards();
  // With the thread refused the shutdown job does not run, so the window stays in its exiting
  // state long enough to be drawn. The state is set by hand for the same reason, without pressing
  // Exit.
  ui.threads.refuse("refused (os error 8)");
  state().exiting = true;
  state().exit_pending = true;
  ui.send(msg::PageSearchChanged{""});  // the view follows the state
  EXPECT_EQ(over_frame(), keys({"exit_prompt.exiting"}));
  ASSERT_EQ(cards().size(), 1u);
  ASSERT_EQ(asking.size(), 1u);
  EXPECT_EQ(cards()[0].width, asking[0].width);
  EXPECT_EQ(cards()[0].x, asking[0].x);
}

// A message of any length and any word lengths stays inside the dialog, in a window of the
// minimum size; what it shows of a message it need not cut is every character of it.
TEST(RootViewDialogText, LongWordsWrapInsideTheCard) {
  const std::string wide = "\xE7\x95\x8C";  // 界
  std::string wide_word;
  // 7000 characters of three bytes each make 21,000 bytes, with no space to wrap at.
  for (int i = 0; i < 7000; ++i) wide_word += wide;
  // 3 + 300 + 14 = 317 characters without a space, far too long for one line of the card. The
  // whole sentence around it has 340, well under the 5000 bytes that may be shown, so this case
  // expects no cut.
  const std::string path = "C:\\" + std::string(300, 'd') + "\\settings.toml";
  const struct {
    const char* name;
    std::string message;
    // False for the messages longer than the 5000 byte limit checked below: they may be cut, so
    // their full text is not compared.
    bool shown_whole;
  } cases[] = {
      {"20 KB word", std::string(20'000, 'e'), false},
      {"20 KB word of wide characters", wide_word, false},
      {"10 MB word", std::string(10 * 1024 * 1024, 'e'), false},
      {"long path in a sentence", "Failed to save " + path + ": denied", true},
  };
  constexpr toolkit::Size kWindow{900, 620};
  constexpr std::string_view kZeroWidthSpace = "\u200B";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RootViewModel model;
    model.status = c.message;
    toolkit::testing::FixedTextMeasurer measurer;
    toolkit::UserInterface ui(compose_root_view(page_stand_in(Page::Home), model), kWindow,
                              toolkit::Tree(), measurer);
    toolkit::testing::CapturingRenderer drawn;
    ui.draw(drawn, toolkit::Cursor::unavailable());
    // Found by its first three bytes, since the drawn text may be cut or have break marks put into
    // it and then no longer equals the message. For the wide word three bytes are exactly one
    // character.
    const toolkit::TextRun* run = nullptr;
    for (const toolkit::TextRun& r : drawn.texts)
      if (r.text.compare(0, 3, c.message, 0, 3) == 0) run = &r;
    ASSERT_NE(run, nullptr);
    std::optional<toolkit::Rectangle> card;
    for (const auto& quad : drawn.quads)
      if (quad.bounds.width == 640) card = quad.bounds;
    ASSERT_TRUE(card);
    // Lays the text out again with the run's own style, width and wrapping. A word that could not
    // break would come out wider than the run's bounds, and too many lines would come out taller.
    const toolkit::TextMetrics laid_out =
        measurer.measure(run->text, run->style, run->bounds.width, run->wrap);
    EXPECT_LE(laid_out.width, run->bounds.width);
    EXPECT_LE(laid_out.height, run->bounds.height);
    EXPECT_GE(run->bounds.x, card->x);
    EXPECT_LE(run->bounds.x + run->bounds.width, card->x + card->width);
    EXPECT_LE(run->bounds.y + run->bounds.height, card->y + card->height);
    EXPECT_LE(card->y + card->height, kWindow.height);
    EXPECT_LE(run->text.size(), 5000u);
    if (c.shown_whole) {
      std::string without_breaks = run->text;
      // Takes out the invisible break marks that let a long word wrap. Each pass erases one and
      // searches again until none is left; what remains has to be the message byte for byte.
      for (std::size_t at; (at = without_breaks.find(kZeroWidthSpace)) != std::string::npos;)
        without_breaks.erase(at, kZeroWidthSpace.size());
      EXPECT_EQ(without_breaks, c.message);
    }
  }
}

// A tip the page showed stays beneath the dialog that opens over it, and shows again after.
TEST(RootViewDialog, ThePagesTipStaysBeneathADialog) {
  using namespace toolkit;
  toolkit::testing::FixedTextMeasurer measurer;
  // Builds a new page for each view, as composing takes the page over. The padding of 20 puts the
  // field's text under the cursor at 25,25 that the whole test uses.
  auto page = [] {
    return Container(Tooltip(Text("field").size(14), Text("the field's tip").size(12),
                             TooltipPosition::Bottom))
        .padding(Padding::all(20));
  };
  auto shown_texts = [&](UserInterface& ui) {
    toolkit::testing::CapturingRenderer drawn;
    ui.draw(drawn, Cursor::available({25, 25}));
    std::vector<std::string> texts;
    for (const TextRun& run : drawn.texts) texts.push_back(run.text);
    return texts;
  };
  auto has = [](const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  constexpr Size kWindow{900, 620};
  RootViewModel quiet;
  // Three views follow one another, each taking over the widget tree of the one before through
  // into_cache(). That carries what the widgets remember from the page alone, to the page under a
  // dialog, to the page alone again.
  UserInterface first(compose_root_view(page(), quiet), kWindow, Tree(), measurer);
  std::vector<AnyMessage> messages;
  const Event moved[] = {CursorMoved{{25, 25}}};
  // The pointer's move goes to this first view alone. The later ones get no events, so the tip
  // they show or hide depends on the carried tree and the cursor they are drawn with.
  first.update(moved, Cursor::available({25, 25}), Instant{}, messages);
  ASSERT_TRUE(has(shown_texts(first), "the field's tip"));

  RootViewModel refused;
  refused.status = "Enter a number.";
  UserInterface dialog(compose_root_view(page(), refused), kWindow, std::move(first).into_cache(),
                       measurer);
  // Collected before the next view is made, because that moves the tree out of `dialog`.
  const std::vector<std::string> under = shown_texts(dialog);
  EXPECT_TRUE(has(under, "Enter a number."));
  EXPECT_FALSE(has(under, "the field's tip"));

  UserInterface after(compose_root_view(page(), quiet), kWindow, std::move(dialog).into_cache(),
                      measurer);
  EXPECT_TRUE(has(shown_texts(after), "the field's tip"));
}

// A press of a named key, with no modifiers unless given. Its text is empty, unlike that of a
// typed character, so a field has nothing to insert from it.
toolkit::Event key(toolkit::NamedKey named, toolkit::Modifiers held = {}) {
  return toolkit::KeyPressed{toolkit::Key::named(named), held, ""};
}

TEST(RootViewKeys, EnterPressesTheDefaultButtonAndEscapeTheCancelOne) {
  using toolkit::NamedKey;
  // Dialog picks how a case is set up, After which group of checks follows the key. Several cases
  // can share an outcome: Enter and Escape both end the status dialog.
  enum class Dialog { Status, Asking, AskingUnsaved, Exiting };
  enum class After { StatusGone, Asking, Cancelled, Exiting, SavedAndExiting, StillExiting };
  struct Case {
    const char* name;
    Dialog dialog;
    NamedKey key;
    After after;
  };
  const Case cases[] = {
      {"status, Enter is Done", Dialog::Status, NamedKey::Enter, After::StatusGone},
      {"status, Escape is Done", Dialog::Status, NamedKey::Escape, After::StatusGone},
      {"prompt, Escape is Cancel", Dialog::Asking, NamedKey::Escape, After::Cancelled},
      {"prompt, Enter is Exit", Dialog::Asking, NamedKey::Enter, After::Exiting},
      {"unsaved, Escape is Cancel", Dialog::AskingUnsaved, NamedKey::Escape, After::Cancelled},
      {"unsaved, Enter saves and exits", Dialog::AskingUnsaved, NamedKey::Enter,
       After::SavedAndExiting},
      {"unsaved, another key does nothing", Dialog::AskingUnsaved, NamedKey::Space, After::Asking},
      {"exiting, Escape does nothing", Dialog::Exiting, NamedKey::Escape, After::StillExiting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new application for each case, since one that has begun to exit or has saved its settings
    // would carry that into the next.
    testing::UiFixture ui;
    ui.start(testing::quiet_ui_options());
    auto state = [&ui]() -> AppState& { return ui.state(); };
    if (c.dialog == Dialog::AskingUnsaved) {
      state().settings.edit_draft([](Settings& s) { s.general.hide_to_tray = true; });
      ui.send(msg::PageSearchChanged{""});
    }
    if (c.dialog == Dialog::Status) {
      ui.send(msg::ShowStatus{"The automation runtime has stopped."});
    } else {
      ui.send(msg::ExitRequested{});
    }
    if (c.dialog == Dialog::Exiting) {
      ui.threads.refuse("refused (os error 8)");  // the shutdown job never runs
      // Set after the exit was requested, so exit_pending is true as well; the StillExiting checks
      // rely on both.
      state().exiting = true;
      ui.send(msg::PageSearchChanged{""});
    }
    ui.draw();
    ui.harness().send({key(c.key)});
    switch (c.after) {
      case After::StatusGone:
        EXPECT_TRUE(state().status.empty());
        EXPECT_FALSE(testing::region_of(ui, kExitPromptCardId));
        break;
      case After::Asking:
        EXPECT_TRUE(state().exit_pending);
        EXPECT_FALSE(state().exiting);
        EXPECT_TRUE(state().settings.has_unsaved_changes());
        break;
      case After::Cancelled:
        EXPECT_FALSE(state().exit_pending);
        EXPECT_FALSE(state().exiting);
        // Cancel must leave the draft alone: changes made before the prompt are still unsaved, and
        // a prompt without changes still has none.
        EXPECT_EQ(state().settings.has_unsaved_changes(), c.dialog == Dialog::AskingUnsaved);
        break;
      case After::Exiting:
        EXPECT_TRUE(state().exiting);
        break;
      case After::SavedAndExiting:
        EXPECT_FALSE(state().settings.has_unsaved_changes());
        // Looks at what was handed to the persistence, not just at the cleared flag: the edited
        // value has to be in the last settings saved.
        EXPECT_TRUE(ui.persistence->saved.back().general.hide_to_tray);
        EXPECT_TRUE(state().exiting);
        break;
      case After::StillExiting:
        EXPECT_TRUE(state().exiting);
        EXPECT_TRUE(state().exit_pending);
        break;
    }
  }
}

TEST_F(RootView, NoKeyReachesTheWindowBelowADialog) {
  // The process list's Delete key listens for keys nothing took. Its refreshes may come back
  // meanwhile, so only the Delete messages are counted.
  const auto deletes = [&] {
    return ui.handled_process_list<ProcessListMessage::DeleteKeyPressed>();
  };
  ui.send(msg::NavigateTo{Page::ProcessList});
  ui.send(msg::ShowStatus{"The automation runtime has stopped."});
  ui.draw();
  ui.harness().send({key(toolkit::NamedKey::Delete)});
  EXPECT_EQ(deletes(), 0);
  ui.harness().send({key(toolkit::NamedKey::Escape)});
  ui.draw();
  // The same key once the dialog is gone. The count going from 0 to 1 shows that the page does
  // listen, so the 0 above was the dialog's doing.
  ui.harness().send({key(toolkit::NamedKey::Delete)});
  EXPECT_EQ(deletes(), 1);

  // A field focused in the sidebar keeps its focus under the dialog.
  ui.send(msg::NavigateTo{Page::Home});
  ui.draw();
  auto search = testing::region_of(ui, kSidebarSearchId);
  ASSERT_TRUE(search);
  testing::click(ui, *search);
  // Kept in a variable because the same event is sent twice, once under the dialog and once after
  // it.
  const toolkit::Event typed = toolkit::KeyPressed{toolkit::Key::character("a"), {}, "a"};
  ui.send(msg::ShowStatus{"The automation runtime has stopped."});
  ui.draw();
  ui.harness().send({typed, key(toolkit::NamedKey::Enter, {false, true, false, false})});
  EXPECT_EQ(state().page_search, "");
  // Ctrl+Enter is no Enter: the dialog stays.
  EXPECT_FALSE(state().status.empty());
  ui.harness().send({key(toolkit::NamedKey::Escape)});
  EXPECT_TRUE(state().status.empty());
  ui.draw();
  // Sent without clicking the field again: the letter reaches the search because the focus
  // outlasted the dialog. The text is \"a\" and not \"aa\", as the first press was not held back
  // for later.
  ui.harness().send({typed});
  EXPECT_EQ(state().page_search, "a");
}

TEST_F(RootView, AnyPressClosesAnOpenRowMenuAndGoesNoFurther) {
  state().current_page = Page::ProcessList;
  ProcessSnapshotEntry row;
  row.pid = 42;
  row.name = "tool.exe";
  state().process_list_page.selection = ProcessSelection{{row}, "", "tool.exe", false};
  state().process_list_page.context_menu_at = toolkit::Point{0, 0};
  ui.send(msg::PageSearchChanged{""});  // the view follows the state
  // Counted after the message that refreshes the view, so just what the press causes is added.
  const std::size_t before = ui.handled().size();
  // Away from the menu, which stands at the page's top left.
  ui.harness().send({toolkit::CursorMoved{{1000, 650}}, toolkit::ButtonPressed{toolkit::MouseButton::Right}});
  // Exactly one more message: the closing one. Had the press also reached the page below, anything
  // it set off there would raise the count.
  ASSERT_EQ(ui.handled().size(), before + 1);
  const auto* closed = std::get_if<msg::ProcessList>(&ui.handled().back());
  ASSERT_NE(closed, nullptr);
  EXPECT_TRUE(std::holds_alternative<ProcessListMessage::CloseDetails>(closed->message.value));
  EXPECT_FALSE(state().process_list_page.context_menu_at);
  // Closing the menu drops the selected row along with the menu's position.
  EXPECT_FALSE(state().process_list_page.selection);
}

}  // namespace
}  // namespace quellmark
