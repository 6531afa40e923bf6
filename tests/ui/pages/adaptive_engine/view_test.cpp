// The Adaptive Engine page as a user meets it in the window: its drop-down fields and what they
// send, the row labels, the steppers' buttons, the rows each processor selection shows, the
// processor pickers, the preset editor's buttons and the side panel.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/toolkit/harness.h"
#include "toolkit/user_interface.h"
#include "ui/pages/adaptive_engine/adaptive_page_fixture.h"
#include "ui/pages/adaptive_engine/rows.h"
#include "ui/pages/adaptive_engine/tabs.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/core_choices.h"
#include "ui/widgets/select.h"

namespace quellmark::testing {
namespace {

using namespace adaptive_page;

// What a drop-down field sends for its option at `index`.
AdaptiveEngineMessage chosen(const ui::Select<ByteChoice>& select, std::size_t index) {
  // choose hands back the message with its type erased, and take unwraps it as the page's message
  // type. The index counts rows of the list and is not the code that gets stored, so the same
  // index can mean another level in a longer or shorter list.
  toolkit::AnyMessage any = select.choose(index);
  return any.take<AdaptiveEngineMessage>();
}

// The texts an element draws when laid out alone.
std::vector<std::string> drawn_by(toolkit::Element element, toolkit::Size box = {900, 400}) {
  // The view is drawn once with no cursor, so nothing is hovered and a help tip adds no text. A
  // label that has a tip yields just its own line.
  toolkit::testing::FixedTextMeasurer text;
  toolkit::testing::RecordingRenderer renderer;
  toolkit::UserInterface view(std::move(element), box, toolkit::Tree(), text);
  view.draw(renderer, toolkit::Cursor::unavailable());
  return drawn_texts(renderer.calls);
}

// Counts the images an element draws when laid out alone. The label tests use it to tell whether a
// row has its info icon: 1 with help, 0 without.
int images_drawn_by(toolkit::Element element) {
  toolkit::testing::FixedTextMeasurer text;
  toolkit::testing::RecordingRenderer renderer;
  toolkit::UserInterface view(std::move(element), {900, 100}, toolkit::Tree(), text);
  view.draw(renderer, toolkit::Cursor::unavailable());
  int images = 0;
  // rfind with position 0 can match only at the start, so this asks whether the logged call begins
  // with "image ". A call that holds those letters further in adds 0.
  for (const std::string& call : renderer.calls) images += call.rfind("image ", 0) == 0;
  return images;
}

// The field of a container of the page, opened by a click: its shown text and the menu's rows.
struct Opened {
  toolkit::TextRun field;
  std::vector<toolkit::TextRun> rows;
};

// Fixture that opens a drop-down of the page with simulated mouse input and reads the menu from
// what is drawn, so the checks cover the row texts, their order and their colours rather than the
// option tables.
class OpenedSelect : public AdaptivePage {
 protected:
  // Finds the field by its region id, draws the page, clicks the field, draws again and takes the
  // extra text runs as the menu's rows. The tab that holds the field has to be selected first, or
  // the id is not found and an empty result comes back with a recorded failure.
  Opened open(const std::string& id) {
    toolkit::UserInterface view = page_view();
    Regions regions;
    view.operate(regions);
    Opened out;
    auto found = regions.found.find(id);
    EXPECT_NE(found, regions.found.end()) << id;
    // EXPECT_NE records the failure but lets the function run on, so this return is what keeps the
    // end iterator from being read below.
    if (found == regions.found.end()) return out;
    const toolkit::Rectangle cell = found->second;
    toolkit::testing::CapturingRenderer before;
    view.draw(before, toolkit::Cursor::unavailable());
    // The field's text is a run whose top left corner lies in the cell. The corner is moved in by
    // one pixel so that a run starting right on the cell's edge still counts, and the last match
    // wins.
    for (const toolkit::TextRun& t : before.texts)
      if (cell.contains({t.bounds.x + 1, t.bounds.y + 1})) out.field = t;
    const toolkit::Point at{cell.x + 4, cell.y + cell.height / 2};
    // The pointer is moved here after the click, far from the field, so that the second drawing
    // shows the rows in their own colours and not with one of them hovered.
    const toolkit::Point away{990, 2990};
    std::vector<toolkit::AnyMessage> messages;
    const toolkit::Event press[] = {toolkit::CursorMoved{at},
                                    toolkit::ButtonPressed{toolkit::MouseButton::Left},
                                    toolkit::ButtonReleased{toolkit::MouseButton::Left}};
    // Press and release go in one update at the same point, which makes them a click on the field.
    // The move away is a separate update because the cursor passed along with the events differs.
    view.update(press, toolkit::Cursor::available(at), ui.clock.now(), messages);
    const toolkit::Event leave[] = {toolkit::CursorMoved{away}};
    view.update(leave, toolkit::Cursor::available(away), ui.clock.now(), messages);
    // Opening a menu and leaving it changes no setting. Only choosing a row may send a message.
    EXPECT_TRUE(messages.empty());
    toolkit::testing::CapturingRenderer after;
    view.draw(after, toolkit::Cursor::available(away));
    // The menu draws after the page.
    if (after.texts.size() > before.texts.size())
      out.rows.assign(after.texts.begin() + static_cast<std::ptrdiff_t>(before.texts.size()),
                      after.texts.end());
    return out;
  }
  // Keeps the order in which the rows were drawn, so comparing the result with a list checks the
  // order of the options as well as their wording.
  std::vector<std::string> labels(const Opened& opened) {
    std::vector<std::string> out;
    for (const toolkit::TextRun& row : opened.rows) out.push_back(row.text);
    return out;
  }
  // The Priority Control tab's field of a section and tier.
  std::string tier(int section, int tier_index) {
    // Section 4 and tier 1 give "adaptive_engine.priority.4.1". Both numbers count from 0, with
    // seven sections and three tiers in each.
    return "adaptive_engine.priority." + std::to_string(section) + "." + std::to_string(tier_index);
  }
  // The expected colours come from the light theme's palette, so the colour checks hold only while
  // the page is drawn with that theme.
  const toolkit::Theme& theme() { return *toolkit::Theme::light(); }
};

// Opens the first tier's field of each of the seven sections twice, with the expose-all switch off
// and then on, and compares the whole list. Sections 1, 3 and 6 have nothing to add and must read
// the same both times.
TEST_F(OpenedSelect, TheTierListsFollowTheExposeAllSwitchAndColourTheAggressiveLevels) {
  struct Case {
    int section;
    // The rows offered with the switch off, in menu order. The added levels are expected after
    // them, never in between.
    std::vector<std::string> basic;
    std::vector<std::string> added;  // with every level exposed
  };
  const Case cases[] = {
      {0, {"Default", "4 (Idle)", "6 (Below Normal)", "8 (Normal)", "10 (Above Normal)"},
       {"13 (High)", "24 (Realtime)"}},
      {1, {"Disabled", "Enabled"}, {}},
      {2, {"Default", "-15 (Idle)", "-2 (Lowest)", "-1 (Below Normal)", "0 (Normal)",
           "1 (Above Normal)", "2 (Highest)"},
       {"15 (Time Critical)"}},
      {3, {"Default", "Enabled", "Disabled"}, {}},
      {4, {"Default", "Very Low", "Low", "Normal"}, {"High", "Critical"}},
      {5, {"Default", "Idle", "Below Normal", "Normal", "Above Normal"}, {"High", "Realtime"}},
      {6, {"Default", "Very Low", "Low", "Medium", "Below Normal", "Normal"}, {}},
  };
  // The priority fields are laid out only on this tab, so it is selected once before the first
  // open and stays selected for the whole test.
  send({M::SelectTab{2}});
  for (bool all : {false, true}) {
    state().settings.edit_draft([all](Settings& s) { s.advanced.expose_all_priority_values = all; });
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.section) + (all ? " full" : " basic"));
      std::vector<std::string> expected = c.basic;
      if (all) expected.insert(expected.end(), c.added.begin(), c.added.end());
      const Opened opened = open(tier(c.section, 0));
      EXPECT_EQ(labels(opened), expected);
      // Colours are checked on process priority alone, and only in the full list. Its five basic
      // rows take indexes 0 to 4, so rows 5 and 6 exist only once High and Realtime have been
      // added.
      if (c.section != 0 || !all) continue;
      EXPECT_EQ(opened.rows[5].color, theme().palette.warning);  // high
      EXPECT_EQ(opened.rows[6].color, theme().palette.danger);   // realtime
      EXPECT_EQ(opened.rows[4].color, theme().palette.text);
    }
  }
  // Realtime and time critical chosen: the fields take the danger colour, thread highest none.
  send(chosen(option_select(process_priority_kind(true), 0, set_adaptive_focus_process_priority), 6));
  // Index 6 is the seventh row of either full list: "24 (Realtime)" for the process and "2
  // (Highest)" for the thread. The thread's "15 (Time Critical)" comes one later, at 7.
  send(chosen(option_select(thread_priority_kind(true), 0, set_adaptive_thread_foreground_priority), 6));
  EXPECT_EQ(process().focus_process_priority, PriorityClass::Realtime);
  // The loop ended with the expose-all switch on, and the danger colour depends on that: the level
  // has to be among the offered rows. With the switch off, a stored level outside the list is
  // drawn in the plain text colour.
  EXPECT_EQ(open(tier(0, 0)).field.color, theme().palette.danger);
  EXPECT_EQ(process().thread_priority.foreground_priority, ThreadPriorityLevel::Highest);
  EXPECT_EQ(open(tier(2, 0)).field.color, theme().palette.text);
}

// Stores High while the switch is off, a state the basic list cannot produce by itself. The field
// must still name the stored level, without adding a row for it or marking another one.
TEST_F(OpenedSelect, AStoredLevelTheListDoesNotOfferShowsItsLabelUncolouredAndUnmarked) {
  state().settings.edit_draft(
      [](Settings& s) { s.adaptive_engine_process.focus_process_priority = PriorityClass::High; });
  send({M::SelectTab{2}});
  const Opened opened = open(tier(0, 0));
  EXPECT_EQ(opened.field.text, "13 (High)");
  EXPECT_EQ(opened.field.color, theme().palette.text);
  // Five rows means the basic list as it is. The stored High appears in the field only.
  EXPECT_EQ(opened.rows.size(), 5u);
  // The second argument is the stored code, not a row position. As a position, 2 would mark "6
  // (Below Normal)", but it matches none of the five rows.
  const auto select =
      option_select(process_priority_kind(false), 2, set_adaptive_focus_process_priority);
  EXPECT_EQ(select.selected_index(), std::nullopt);  // no row marked
  // Choosing an offered level stores it.
  send(chosen(select, 3));
  EXPECT_EQ(process().focus_process_priority, PriorityClass::Normal);
}

TEST_F(OpenedSelect, AReadOnlyEditorShowsLabelsButKeepsTheEfficiencyCellsAsFields) {
  // The editor keeps a tab selection of its own, apart from the page's, so the preset is opened
  // before the tab is chosen. In the other order the choice would go to the page behind it.
  send({M::ViewBuiltinPreset{1}});
  send({M::SelectTab{2}});
  toolkit::UserInterface view(
      adaptive_engine_page_view(page(), edited(), true, state().running_apps, paths()),
      {1000, 3000}, toolkit::Tree(), measurer);
  Regions regions;
  view.operate(regions);
  // The height of each section's first cell tells a field from a label. Only section 1, the one
  // that offers Disabled and Enabled, may be taller than 30 pixels.
  for (int section = 0; section < 7; ++section) {
    SCOPED_TRACE(section);
    const auto cell = regions.found.find(tier(section, 0));
    ASSERT_NE(cell, regions.found.end());
    // A field is as tall as its padded line; plain text is one line.
    EXPECT_EQ(cell->second.height > 30, section == 1);
  }
}

// Each line picks a row by its index and then reads the stored enum or flag back, which ties the
// order of the rows to the codes they store. A slip in either table shows up as the wrong enum
// value.
TEST_F(AdaptivePage, OptionFieldsStoreTheChosenCodeAndEfficiencyCellsTheirFlag) {
  send(chosen(option_select(boost_mode_kind(), 0, set_base_boost_mode), 5));
  EXPECT_EQ(base().boost_mode, BoostMode::AggressiveAtGuaranteed);
  send(chosen(option_select(memory_priority_kind(), 0, set_adaptive_background_memory_priority), 3));
  EXPECT_EQ(process().background_memory_priority, MemoryPriorityLevel::Medium);
  // A flag field has two rows, with index 0 for off and 1 for on. Starting from false and choosing
  // 1 therefore has to leave the flag set.
  send(chosen(flag_select(background_efficiency_kind(), false,
                          set_adaptive_focus_process_background_efficiency_mode),
              1));
  EXPECT_TRUE(process().focus_process_background_efficiency_mode);
  // A code without a row of its own, here 9, gets position 0, the first option, rather than a
  // position past the end of the list.
  EXPECT_EQ(option_position(boost_mode_kind().values, 9), 0u);
}

TEST_F(AdaptivePage, RowLabelsCarryTheirUnitAndTheirOwnHelpText) {
  // The three lookups share this buffer. Each result is compared before the next call can write to
  // the buffer again.
  std::string scratch;
  // The help key does not simply follow the label key. processor_min swaps its prefix for
  // adaptive_engine, boost_policy also gains "base_", and the reaction time keeps its prefix and
  // only gets "_help" at the end.
  EXPECT_EQ(row_help_key("processor_power.processor_min", scratch),
            "adaptive_engine.processor_min_help");
  EXPECT_EQ(row_help_key("processor_power.boost_policy", scratch),
            "adaptive_engine.base_boost_policy_help");
  EXPECT_EQ(row_help_key("adaptive_engine_process.reaction_time", scratch),
            "adaptive_engine_process.reaction_time_help");
  EXPECT_EQ(drawn_by(setting_row_label("processor_power.processor_min", kPercent)),
            std::vector<std::string>{"Processor min (%)"});
  // The image is the info icon, drawn beside the label because this key has a help text. The A/C
  // label below carries its unit in the same way but draws no icon.
  EXPECT_EQ(images_drawn_by(setting_row_label("processor_power.processor_min", kPercent)), 1);
  EXPECT_EQ(drawn_by(setting_row_label("adaptive_engine.ac_boost_policy", kPercent)),
            std::vector<std::string>{"A/C boost policy (%)"});
  EXPECT_EQ(images_drawn_by(setting_row_label("adaptive_engine.ac_boost_policy", kPercent)), 0);
  EXPECT_EQ(drawn_by(setting_row_label("adaptive_engine_process.reaction_time",
                                       kReactionTime.unit_key)),
            std::vector<std::string>{"Reaction time (ms)"});
}

// Where a label's help tip holds its text, hovered: the text's distance from each edge of the
// panel drawn around it (left, top, right, bottom).
std::array<float, 4> help_tip_insets(toolkit::Element label, const std::string& help) {
  // Works in two drawings: the first, without a cursor, locates the icon, and the second, with the
  // cursor on it, shows the tip. The insets are then measured between the tip's text and the panel
  // behind it.
  toolkit::testing::FixedTextMeasurer text;
  // Low in the window, so the tip opens above the icon without being moved.
  toolkit::UserInterface view(
      toolkit::Container(std::move(label)).padding(toolkit::Padding{300, 0, 0, 100}), {900, 500},
      toolkit::Tree(), text);
  toolkit::testing::CapturingRenderer idle;
  view.draw(idle, toolkit::Cursor::unavailable());
  // Exactly one image is expected because its centre is where the pointer goes. A second image
  // would leave it open which one is the icon.
  EXPECT_EQ(idle.images.size(), 1u) << "the info icon";
  // The empty return is four zeros. The caller compares them with 10 or 12, so its own checks fail
  // too and no broken tip can pass.
  if (idle.images.empty()) return {};
  const toolkit::Point at = idle.images[0].center();
  std::vector<toolkit::AnyMessage> messages;
  const toolkit::Event moved[] = {toolkit::CursorMoved{at}};
  // The tip needs the pointer twice: the move event tells the view about the hover, and the same
  // cursor is given to the drawing that follows.
  view.update(moved, toolkit::Cursor::available(at), Instant{}, messages);
  toolkit::testing::CapturingRenderer hovered;
  view.draw(hovered, toolkit::Cursor::available(at));
  const toolkit::TextRun* tip = hovered.text(help);
  EXPECT_NE(tip, nullptr) << help;
  if (tip == nullptr) return {};
  // The smallest filled quad around the text is the tip's panel.
  const toolkit::Rectangle& t = tip->bounds;
  // The window's and the page's backgrounds also surround the text, so the first match will not
  // do. The smallest area picks the innermost quad, and fully transparent quads are skipped
  // because they show no edge.
  std::optional<toolkit::Rectangle> panel;
  for (const toolkit::Quad& q : hovered.quads) {
    const toolkit::Rectangle& b = q.bounds;
    const bool around = b.x <= t.x && b.y <= t.y && b.right() >= t.right() && b.bottom() >= t.bottom();
    if (!around || q.background.a == 0) continue;
    if (!panel || b.width * b.height < panel->width * panel->height) panel = b;
  }
  EXPECT_TRUE(panel.has_value());
  if (!panel) return {};
  // Each inset is the text's edge against the panel's edge, counted inwards. A text starting at x
  // 30 in a panel starting at x 20 gives a left inset of 10.
  return {t.x - panel->x, t.y - panel->y, panel->right() - t.right(), panel->bottom() - t.bottom()};
}

TEST_F(AdaptivePage, RowHelpTipsHoldTheirTextTenPixelsInOnEverySide) {
  // Both labels below use the key adaptive_engine.preset and so show this same text. Only the room
  // around it differs, 10 pixels on the page's rows and 12 on the shared label.
  const std::string help = translate_or_key("adaptive_engine.preset_help");
  struct Case {
    const char* what;
    toolkit::Element label;
    float inset;
  };
  Case cases[] = {
      {"a row of the page", setting_row_label("adaptive_engine.preset"), 10},
      {"the shared help label elsewhere", ui::help_label("adaptive_engine.preset"), 12},
  };
  // The cases are not const because each label is moved into the view that draws it. A case can be
  // used only once.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::array<float, 4> insets = help_tip_insets(std::move(c.label), help);
    for (float inset : insets) EXPECT_FLOAT_EQ(inset, c.inset);
  }
}

// Presses the real minus and plus buttons for several starting texts and reads the number draft
// afterwards. The step starts from what the row shows, which is the typed draft if there is one
// and the stored value otherwise.
TEST_F(AdaptivePage, StepperButtonsStepFromTheShownTextWithinTheRange) {
  send({M::SelectTab{1}});
  const std::string controls = std::string(kCoreParkingMin.field.key) + ".controls";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    // The draft expected after a press on each button, as text.
    std::optional<std::string> after_minus, after_plus;  // none: the button is off
  };
  // The range is 0 to 100. Typed 100 can only go down, to 99, and stored 0 can only go up, to 1.
  // "+7" reads as 7 and steps to 6 or 8. With 250 or -3 the shown number is outside the range, so
  // both buttons are off, even the one that would lead back.
  const Case cases[] = {
      {"stored 0", [] {}, std::nullopt, "1"},
      {"typed 100", [&] { type(kCoreParkingMin, "100"); }, "99", std::nullopt},
      {"stored 250",
       [&] {
         // Written straight into the draft settings, past the field's own input, since the point
         // is how the row treats a stored value outside its range.
         state().settings.edit_draft(
             [](Settings& s) { s.adaptive_engine.base_processor_policy.core_parking_min = 250; });
       },
       std::nullopt, std::nullopt},
      {"typed +7", [&] { type(kCoreParkingMin, "+7"); }, "6", "8"},
      {"typed -3", [&] { type(kCoreParkingMin, "-3"); }, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool plus : {false, true}) {
      // Draft and stored value are reset before every press, as each press has to start from the
      // case's own state. Otherwise the "100" typed in the second case would still be shown in the
      // third and hide the stored 250.
      page().number_drafts.clear();
      state().settings.edit_draft(
          [](Settings& s) { s.adaptive_engine.base_processor_policy.core_parking_min = 0; });
      c.arrange();
      // Taken after arrange and before the press. A button that is off must leave the draft
      // exactly so, whether that is a typed text or no draft at all.
      const std::optional<std::string> before = draft_of(kCoreParkingMin);
      // Minus and plus are the two 32-pixel ends of the row's controls.
      ASSERT_TRUE(press_page(controls, [plus](const toolkit::Rectangle& r) {
        return toolkit::Point{plus ? r.right() - 16 : r.x + 16, r.y + r.height / 2};
      }));
      const std::optional<std::string>& expected = plus ? c.after_plus : c.after_minus;
      // Without an expected text the draft is compared with its state before the press, so "off"
      // is checked as "changes nothing".
      EXPECT_EQ(draft_of(kCoreParkingMin), expected ? expected : before) << (plus ? "plus" : "minus");
    }
  }
}

TEST_F(AdaptivePage, EachProcessorSelectionShowsItsOwnRows) {
  // Both sections are opened first. The rows of a closed section are not laid out, and every
  // lookup below would then report them as absent.
  send({M::ToggleCpuSection{1}});
  send({M::ToggleCpuSection{2}});
  // The eight selections fall into three groups: 0 to 2 show the percentage row, 7 shows the
  // processor picker, and 3 to 6 show neither. The limit section and the zone section must follow
  // the same rule, each through its own setter.
  for (std::uint8_t selection = 0; selection < 8; ++selection) {
    SCOPED_TRACE(static_cast<int>(selection));
    send({M::SelectOption{set_adaptive_background_processor_selection, selection}});
    send({M::SelectOption{set_zone_background_processor_selection, selection}});
    EXPECT_EQ(page_region(std::string(kProcessorLimit.field.key)).has_value(), selection <= 2);
    EXPECT_EQ(page_region(std::string(kForegroundZoneShare.field.key)).has_value(), selection <= 2);
    EXPECT_EQ(page_region("adaptive_engine.limit_processors").has_value(), selection == 7);
    EXPECT_EQ(page_region("adaptive_engine.zone_processors").has_value(), selection == 7);
  }
  // Hidden rows keep their values.
  EXPECT_EQ(process().processor_limit_percent, 75);
}

// Fixture for the picker of the limit section: it stores a custom processor list, brings the
// picker on screen and presses its parts by their short names.
class ProcessorPicker : public AdaptivePage {
 protected:
  // Stores the list as given, so a test can start from duplicates, odd order or absent processors.
  // It may be called again within a test to start from another list.
  void show_picker(std::vector<std::uint8_t> stored) {
    state().settings.edit_draft([&](Settings& s) {
      s.adaptive_engine_process.background_processor_selection = ProcessorSelection::Custom;
      s.adaptive_engine_process.specific_processors = stored;
    });
    // The message toggles, so it is sent only while the section is closed. Sending it on a second
    // call would close the section again.
    if (!page().cpu_sections_expanded[kPageContext][1]) send({M::ToggleCpuSection{1}});
    // Selecting the tab also runs an update pass, and it is the pass that reads the machine's
    // processors. The direct edit of the draft above does not go through one.
    send({M::SelectTab{0}});
  }
  // True means that the part was found and pressed, not that it did anything. A choice that is off
  // still returns true, so tests look at the stored list as well.
  bool press(const std::string& part) { return press_page(id(part)); }
  // Replaces the core records of the simulated machine. Call it before show_picker, whose update
  // pass reads them.
  void use_topology(std::vector<std::uint8_t> records) {
    ui.machine.system.system.core_records = std::move(records);
  }
  std::string id(const std::string& part) { return "adaptive_engine.limit_processors." + part; }
};

TEST_F(ProcessorPicker, OnAUniformMachineOnlyAllAndAllCoresNoSmtAct) {
  show_picker({1});
  ASSERT_EQ(page().processors.size(), 4u);
  EXPECT_TRUE(page_shows("0 (Core 0)"));
  // The mask has one bit for each processor, counted from the lowest, so processor 1 alone gives
  // 2.
  EXPECT_TRUE(page_shows("0x0000000000000002"));
  for (int choice : {1, 2, 4, 5}) {  // P-cores, E-cores and their no-SMT sets
    SCOPED_TRACE(choice);
    ASSERT_TRUE(press("choice." + std::to_string(choice)));
    // A press on a choice this machine cannot fill must neither empty the list nor replace it.
    EXPECT_EQ(process().specific_processors, std::vector<std::uint8_t>{1});
  }
  ASSERT_TRUE(press("choice.0"));
  EXPECT_EQ(process().specific_processors, (std::vector<std::uint8_t>{0, 1, 2, 3}));
  EXPECT_TRUE(page_shows("0x000000000000000F"));
}

TEST_F(ProcessorPicker, EveryPassThatBuildsAPickerReadsTheProcessorsWindowsReportsNow) {
  // No topology records: the list is one processor per processor that Windows counts.
  FakeSystemInfo& machine = ui.machine.system.system;
  const auto choose = [this](OptionSetter setter, std::uint8_t selection) {
    send({M::SelectOption{setter, selection}});
  };
  struct Case {
    const char* what;
    std::function<void()> show, hide;
    // False for the editor, whose picker is not part of the page. There only the processor list in
    // the page state is checked.
    bool drawn_on_the_page;
  };
  const Case cases[] = {
      {"limit section", [&] { choose(set_adaptive_background_processor_selection, 7); },
       [&] { choose(set_adaptive_background_processor_selection, 0); }, true},
      {"zone section", [&] { choose(set_zone_background_processor_selection, 7); },
       [&] { choose(set_zone_background_processor_selection, 0); }, true},
      {"preset editor",
       [&] {
         // The editor has to be open before the selection is made, so that the choice lands in its
         // copy and the page's own settings stay free of a custom selection.
         send({M::AddPreset{}});
         choose(set_adaptive_background_processor_selection, 7);  // the editor's copy
       },
       [&] { send({M::ClosePresetEditor{}}); }, false},
  };
  // Both sections open, so their pickers are drawn on the page.
  send({M::ToggleCpuSection{1}});
  send({M::ToggleCpuSection{2}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set back to 4 before each case, as the case before it left 3.
    machine.processor_count = 4;
    c.show();
    EXPECT_EQ(page().processors.size(), 4u);
    if (c.drawn_on_the_page) {
      EXPECT_TRUE(page_shows("3 (Core 3)"));
    }
    // The next pass, whatever its message, builds the picker over what the machine reports then.
    machine.processor_count = 2;
    // The tab is already selected, so the message changes nothing itself. It only causes the pass
    // that reads the count again.
    send({M::SelectTab{0}});
    EXPECT_EQ(page().processors.size(), 2u);
    if (c.drawn_on_the_page) {
      EXPECT_TRUE(page_shows("1 (Core 1)"));
      EXPECT_FALSE(page_shows("3 (Core 3)"));
    }
    // Another tab builds no picker, and nothing is kept for it.
    send({M::SelectTab{1}});
    EXPECT_TRUE(page().processors.empty());
    // A third count, different from both 4 and 2, shows that the list is read anew on coming back
    // and not restored from an earlier pass.
    machine.processor_count = 3;
    send({M::SelectTab{0}});
    EXPECT_EQ(page().processors.size(), 3u);
    // With no custom selection left, tab 0 alone is no reason to read the processors, and the list
    // has to stay empty.
    c.hide();
    send({M::SelectTab{0}});
    EXPECT_TRUE(page().processors.empty());
  }
}

TEST_F(ProcessorPicker, NoSmtTakesTheFirstThreadOfEachCoreAndPCoresFollowTheEfficiencyClass) {
  // Two performance cores with two threads each, then two efficiency cores.
  use_topology(CoreRecordsBuilder()
                   .core(1, {{0x3, 0}})
                   .core(1, {{0xC, 0}})
                   .core(0, {{0x10, 0}})
                   .core(0, {{0x20, 0}})
                   .bytes);
  // The masks give processors 0 and 1 to the first core, 2 and 3 to the second, 4 to the third and
  // 5 to the fourth. The first two cores have efficiency class 1 and count as performance cores.
  show_picker({});
  // Processor 5 is on the fourth core, which has index 3. Cores are numbered across both kinds, so
  // the first efficiency core is 2 and not 0.
  EXPECT_TRUE(page_shows("5 (E-core 3)"));
  const std::vector<ui::CoreChoice> choices = ui::build_core_choices(page().processors);
  ASSERT_EQ(choices.size(), 6u);
  // 0xF covers processors 0 to 3, both threads of both performance cores. 0x30 below covers 4 and
  // 5, the efficiency cores.
  EXPECT_EQ(choices[1].mask, 0xFu);
  EXPECT_EQ(choices[2].mask, 0x30u);
  // One thread for each core leaves out 1 and 3, the second threads of the performance cores.
  // Choice 4 takes the same threads but from the performance cores alone, which also drops 4 and
  // 5.
  ASSERT_TRUE(press("choice.3"));
  EXPECT_EQ(process().specific_processors, (std::vector<std::uint8_t>{0, 2, 4, 5}));
  ASSERT_TRUE(press("choice.4"));
  EXPECT_EQ(process().specific_processors, (std::vector<std::uint8_t>{0, 2}));
}

TEST_F(ProcessorPicker, ACheckboxKeepsAbsentProcessorsAndAChoiceWritesExactlyItsMask) {
  // Processors 3 and 1 give 8 + 2 = 0xA. The repeated 1 sets the same bit only once.
  show_picker({3, 1, 1, 70});
  EXPECT_TRUE(page_shows("0x000000000000000A"));
  // An index from 64 on has no box and no bit.
  EXPECT_FALSE(page_region(id("cpu.70")));
  // A checkbox writes the whole list anew from the mask. 0xA with bit 2 added is 0xE, which reads
  // back as 1, 2, 3: sorted, without the duplicate and without 70.
  ASSERT_TRUE(press("cpu.2"));
  EXPECT_EQ(process().specific_processors, (std::vector<std::uint8_t>{1, 2, 3}));

  show_picker({1, 9});  // processor 9 is not on this machine
  // Processor 9 has a bit, though no box on this machine of four, so it survives both checkbox
  // presses. The choice pressed after them replaces the list and drops it.
  ASSERT_TRUE(press("cpu.0"));
  EXPECT_EQ(process().specific_processors, (std::vector<std::uint8_t>{0, 1, 9}));
  ASSERT_TRUE(press("cpu.1"));
  EXPECT_EQ(process().specific_processors, (std::vector<std::uint8_t>{0, 9}));
  ASSERT_TRUE(press("choice.0"));
  EXPECT_EQ(process().specific_processors, (std::vector<std::uint8_t>{0, 1, 2, 3}));

  // A CPU allocation preset offers only the processors this machine has.
  state().settings.edit_draft([](Settings& s) {
    // Allocation presets follow the six fixed choices, so these two become choice.6 and choice.7.
    // 0xF0 means processors 4 to 7, none of which exist here, so its press changes nothing. 0x12
    // means 1 and 4, of which only 1 is left.
    s.cpu_allocation_presets.push_back(CpuAllocationPreset{"Far", 0xF0});
    s.cpu_allocation_presets.push_back(CpuAllocationPreset{"Some", 0x12});
  });
  show_picker({2});
  ASSERT_TRUE(press("choice.6"));
  EXPECT_EQ(process().specific_processors, std::vector<std::uint8_t>{2});
  ASSERT_TRUE(press("choice.7"));
  EXPECT_EQ(process().specific_processors, (std::vector<std::uint8_t>{1}));
}

TEST_F(ProcessorPicker, ReadOnlyTheListIsShownAsStored) {
  const Settings settings = default_settings();
  AdaptiveEnginePageState viewing;
  // The last value makes the inputs read-only. The picker then draws one line of text, with no
  // checkboxes, choices or mask.
  const TabInputs in{viewing, settings, kEditorContext, true};
  // Nothing is tidied for display: the order, the repeated 1 and the 70 all stay, unlike in the
  // editable picker, where a press rewrites the list.
  const std::vector<std::uint8_t> stored = {3, 1, 1, 70};
  EXPECT_EQ(drawn_by(processor_picker(in, stored, false)),
            std::vector<std::string>{"Specific processors: [3, 1, 1, 70]"});
  EXPECT_EQ(drawn_by(processor_picker(in, {}, true)),
            std::vector<std::string>{"Specific processors: []"});
}

// --- Preset editor and side panel

TEST_F(AdaptivePage, TheEditorShowsItsModeAndSaveOnlyForANonBlankName) {
  // Walks one new preset from a blank name to a saved entry and then opens a built-in preset,
  // which offers Cancel only.
  send({M::AddPreset{}});
  EXPECT_EQ(editor_texts_in("adaptive_engine.editor.title"), std::vector<std::string>{"Add preset"});
  EXPECT_EQ(editor_texts_in("adaptive_engine.editor.name"),
            std::vector<std::string>{"Enter a preset name..."});
  EXPECT_FALSE(has_region("adaptive_engine.editor.common.remove"));
  EXPECT_TRUE(has_region("adaptive_engine.editor_tab.2"));
  EXPECT_FALSE(has_region("adaptive_engine.editor_tab.3"));  // no Custom Rules in the editor
  // The click succeeds because the button is there even while it is off. That the editor is still
  // open is the proof that nothing was saved.
  ASSERT_TRUE(click_on("adaptive_engine.editor.common.save"));
  EXPECT_TRUE(page().editor_open());  // blank name: Save sends nothing
  send({M::PresetNameChanged{"   "}});
  ASSERT_TRUE(click_on("adaptive_engine.editor.common.save"));
  EXPECT_TRUE(page().editor_open());
  // The name has spaces around it on purpose: they count as neither blank nor part of the name,
  // which is stored as "Quiet".
  send({M::PresetNameChanged{" Quiet "}});
  type(kReactionTime, "1");  // an invalid number keeps Save off too
  ASSERT_TRUE(click_on("adaptive_engine.editor.common.save"));
  EXPECT_TRUE(page().editor_open());
  // Name and number are both valid now, so the same click that failed three times saves the preset
  // and closes the editor.
  type(kReactionTime, "500");
  ASSERT_TRUE(click_on("adaptive_engine.editor.common.save"));
  EXPECT_FALSE(page().editor_open());
  ASSERT_EQ(draft().adaptive_engine_presets.size(), 1u);
  EXPECT_EQ(draft().adaptive_engine_presets[0].name, "Quiet");
  EXPECT_EQ(draft().adaptive_engine_presets[0].adaptive_engine_process.reaction_time_ms, 500u);
  EXPECT_EQ(process().reaction_time_ms, 1000u);  // the editor's copy only

  // A built-in preset's own name takes the place of the "Add preset" title, and the buttons that
  // would change it are absent altogether, not just off.
  send({M::ViewBuiltinPreset{0}});
  EXPECT_EQ(editor_texts_in("adaptive_engine.editor.title"),
            std::vector<std::string>{"Power Save - Dynamic"});
  EXPECT_TRUE(has_region("adaptive_engine.editor.common.cancel"));
  for (const char* absent : {"adaptive_engine.editor.common.save",
                             "adaptive_engine.editor.common.remove",
                             "adaptive_engine.editor.adaptive_engine.use_current_settings"})
    EXPECT_FALSE(has_region(absent)) << absent;
  ASSERT_TRUE(click_on("adaptive_engine.editor.common.cancel"));
  EXPECT_FALSE(page().editor_open());
}

// Follows one preset through the panel: added, listed, opened for editing and removed, then a
// built-in one chosen. The steps build on each other, so their order matters.
TEST_F(AdaptivePage, TheSidePanelSwitchesToThePresetsWhoseButtonsOpenTheEditor) {
  EXPECT_FALSE(shows("No custom presets yet."));
  ASSERT_TRUE(click_on("adaptive_engine.side.presets"));
  EXPECT_EQ(page().side_panel_mode, 1);
  EXPECT_TRUE(shows("No custom presets yet."));
  EXPECT_TRUE(shows("Built-in presets"));
  EXPECT_TRUE(has_region("adaptive_engine.side.add"));

  ASSERT_TRUE(click_on("adaptive_engine.side.add"));
  ASSERT_TRUE(page().editor_open());
  send({M::PresetNameChanged{"Mine"}});
  // Sent directly, since the Save button itself is covered by the editor test. Here it only
  // matters that the saved preset shows up in the list.
  send({M::SavePreset{}});
  EXPECT_TRUE(shows("Mine"));
  EXPECT_FALSE(shows("No custom presets yet."));

  // The number in the id is the preset's position among the custom presets, and it becomes the
  // editor's target. That target is what Remove deletes below.
  ASSERT_TRUE(click_on("adaptive_engine.side.edit.0"));
  ASSERT_TRUE(page().editor_open());
  EXPECT_EQ(page().editor_target, 0u);
  EXPECT_TRUE(shows("Edit preset"));
  ASSERT_TRUE(click_on("adaptive_engine.editor.common.remove"));
  EXPECT_FALSE(page().editor_open());
  EXPECT_TRUE(draft().adaptive_engine_presets.empty());

  // Mode 1 stays on while the editor opens and closes, so the built-in list can be clicked without
  // switching the panel again.
  ASSERT_TRUE(click_on("adaptive_engine.side.builtin.1"));
  EXPECT_EQ(page().selected_preset, (PresetChoice{"Balanced - Dynamic (Recommended)", 1}));
  ASSERT_TRUE(click_on("adaptive_engine.side.status"));
  EXPECT_EQ(page().side_panel_mode, 0);
  EXPECT_FALSE(has_region("adaptive_engine.side.add"));
}

TEST_F(AdaptivePage, ThePageShowsItsHeaderAndFourTabsAndTheEditorThree) {
  EXPECT_EQ(texts_in("adaptive_engine.enable"),
            (std::vector<std::string>{"Enable Adaptive Engine", "Off"}));
  EXPECT_EQ(texts_in("adaptive_engine.preset.field"),
            std::vector<std::string>{"Custom"});  // the defaults match no preset
  for (int tab = 0; tab < 4; ++tab)
    EXPECT_TRUE(has_region("adaptive_engine.tab." + std::to_string(tab))) << tab;
  // Leaves the page on its fourth tab, which the editor does not have. The editor must open on its
  // own first tab, and the page must be back on tab 3 once the editor closes.
  ASSERT_TRUE(click_on("adaptive_engine.tab.3"));
  EXPECT_TRUE(shows("No custom rules are configured."));
  send({M::AddPreset{}});
  EXPECT_EQ(page().selected_tab[kEditorContext], 0);
  send({M::ClosePresetEditor{}});
  EXPECT_EQ(page().selected_tab[kPageContext], 3);
}

}  // namespace
}  // namespace quellmark::testing

namespace quellmark::testing {
namespace {

// Apps made here differ only in name and path. The remaining fields are the same for each of them.
RunningApp running(const char* name, const char* path) {
  return RunningApp{name, platform::NativePath{path, true, {}}, true, {}};
}

// Opens the rule search by a click, reads the candidates from the drawing, clicks one and passes
// its message on to the page. The same view serves both clicks, as the open list belongs to it.
TEST_F(AdaptivePage, TheRuleSearchOffersRunningAppsNotListedAndNotExcludedAndChoosingFillsTheField) {
  state().running_apps = {running("zeta.exe", "C:\\Apps\\zeta.exe"),
                          running("explorer.exe", "C:\\Windows\\explorer.exe"),
                          running("alpha.exe", "C:\\Apps\\alpha.exe"),
                          running("beta.exe", "C:\\Apps\\beta.exe")};
  send({M::CustomRulePathChanged{"C:\\Apps\\beta.exe"}});
  send({M::AddCustomRule{}});
  // Adding beta went through the same path field. Emptying it means that the path found there at
  // the end can only come from the chosen candidate.
  send({M::CustomRulePathChanged{""}});
  send({M::SelectTab{3}});
  // A running-app load the updates started may have brought the simulated machine's list by now.
  state().running_apps = {running("zeta.exe", "C:\\Apps\\zeta.exe"),
                          running("explorer.exe", "C:\\Windows\\explorer.exe"),
                          running("alpha.exe", "C:\\Apps\\alpha.exe"),
                          running("beta.exe", "C:\\Apps\\beta.exe")};

  toolkit::UserInterface view = page_view();
  Regions regions;
  view.operate(regions);
  const auto search = regions.found.find("adaptive_engine.custom_rule.search");
  ASSERT_NE(search, regions.found.end());
  // Drawn before the click, so that the runs beyond this count in the second drawing are those of
  // the candidate list.
  toolkit::testing::CapturingRenderer before;
  view.draw(before, toolkit::Cursor::unavailable());
  const toolkit::Point at{search->second.x + 20, search->second.y + search->second.height / 2};
  std::vector<toolkit::AnyMessage> messages;
  const toolkit::Event press[] = {toolkit::CursorMoved{at},
                                  toolkit::ButtonPressed{toolkit::MouseButton::Left},
                                  toolkit::ButtonReleased{toolkit::MouseButton::Left}};
  view.update(press, toolkit::Cursor::available(at), ui.clock.now(), messages);
  toolkit::testing::CapturingRenderer after;
  view.draw(after, toolkit::Cursor::available(at));
  std::vector<std::string> names;
  std::optional<toolkit::Point> alpha;
  for (std::size_t i = before.texts.size(); i < after.texts.size(); ++i) {
    const toolkit::TextRun& t = after.texts[i];
    // A candidate can show its path as well as its name, and both end in ".exe". Only a text
    // without a backslash is a name.
    if (!t.text.ends_with(".exe") || t.text.find('\\') != std::string::npos) continue;
    names.push_back(t.text);
    // The middle of the name is kept as the point for the second click, so the choice is made
    // where the list really drew it.
    if (t.text == "alpha.exe") alpha = t.bounds.center();
  }
  // Sorted by name; beta is listed already and explorer is one of the engine's own exclusions.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha.exe", "zeta.exe"}));

  // Choosing a candidate puts its path in the field and adds nothing yet.
  ASSERT_TRUE(alpha);
  // The click that opened the list may have left messages behind. Clearing them leaves only what
  // the choice sends.
  messages.clear();
  const toolkit::Event choose[] = {toolkit::CursorMoved{*alpha},
                                   toolkit::ButtonPressed{toolkit::MouseButton::Left},
                                   toolkit::ButtonReleased{toolkit::MouseButton::Left}};
  view.update(choose, toolkit::Cursor::available(*alpha), ui.clock.now(), messages);
  // The view can also send messages of other types. get looks at the type first, and only the
  // page's own messages are taken out and sent on.
  for (toolkit::AnyMessage& m : messages) {
    if (m.get<AdaptiveEngineMessage>() != nullptr) send(m.take<AdaptiveEngineMessage>());
  }
  EXPECT_EQ(page().custom_rule_path, "C:\\Apps\\alpha.exe");
  // The one rule is beta, added at the start.
  EXPECT_EQ(process().custom_rules.size(), 1u);
}


// The tier drop-downs of a section header keep room for a few letters of their labels and the
// "…" at every width: beside the title where the header's columns give it, on a line of their
// own under the title where they do not.
TEST_F(AdaptivePage, TheTierDropDownsGoUnderTheTitleWhereTheirColumnsWouldCrowdThem) {
  send({M::SelectTab{2}});
  const float unbounded = std::numeric_limits<float>::infinity();
  const toolkit::TextStyle style = toolkit::default_text_style(ui::kSelectTextSize);
  // The least readable label: three characters and the ellipsis, measured on one line in the
  // drop-down's text size. select_width_for_label turns that text width into the width of a whole
  // field.
  const float few =
      measurer.measure("000\u2026", style, unbounded, toolkit::TextWrap::None).width;
  // Set by the first pass only and used as the reference for the others, so the list of widths has
  // to start with the widest page.
  std::optional<float> wide_title_line;
  for (float width : {1000.0f, 800.0f, 600.0f, 480.0f, 400.0f}) {
    SCOPED_TRACE(width);
    toolkit::UserInterface view(
        adaptive_engine_page_view(page(), edited(), false, state().running_apps, paths()),
        {width, 3000}, toolkit::Tree(), measurer);
    Regions regions;
    view.operate(regions);
    ASSERT_TRUE(regions.found.contains("adaptive_engine.priority_section.0"));
    const toolkit::Rectangle section = regions.found.at("adaptive_engine.priority_section.0");
    // The first drop-down sets the line and the other two must share it. The three move under the
    // title together or not at all.
    std::optional<float> line;
    for (int t = 0; t < 3; ++t) {
      const std::string id = "adaptive_engine.priority.0." + std::to_string(t);
      ASSERT_TRUE(regions.found.contains(id));
      const toolkit::Rectangle field = regions.found.at(id);
      // Every label of this section is longer than the few letters.
      EXPECT_GE(field.width + 0.01f, ui::select_width_for_label(few)) << t;
      EXPECT_GE(field.x, section.x);
      EXPECT_LE(field.right(), section.right() + 0.01f);
      if (line) {
        EXPECT_FLOAT_EQ(field.y, *line) << t;
      }
      line = field.y;
    }
    // Measured from the section's own top, so anything above the section that changes height with
    // the width does not count.
    const float offset = *line - section.y;
    if (!wide_title_line) wide_title_line = offset;
    // The widest page keeps them on the title's line; the narrowest moves them under it.
    if (width == 400.0f) {
      // More than 20 pixels below the title's line counts as a line of its own. For the widths in
      // between, either place is accepted as long as the fields keep their least width.
      EXPECT_GT(offset, *wide_title_line + 20);
    }
  }
}

// Every section's three drop-downs are as wide as each other section's, whether their options
// are long (process priority) or short (I/O priority), with the columns side by side or under
// the titles.
TEST_F(AdaptivePage, EveryPriorityDropDownIsAsWideAsItsColumn) {
  send({M::SelectTab{2}});
  for (float width : {1000.0f, 800.0f, 400.0f}) {
    SCOPED_TRACE(width);
    toolkit::UserInterface view(
        adaptive_engine_page_view(page(), edited(), false, state().running_apps, paths()),
        {width, 3000}, toolkit::Tree(), measurer);
    Regions regions;
    view.operate(regions);
    // Starts empty for every page width. The 21 fields are compared with each other within one
    // page, not across widths.
    std::optional<float> first;
    for (int section = 0; section < 7; ++section) {
      for (int t = 0; t < 3; ++t) {
        const std::string id =
            "adaptive_engine.priority." + std::to_string(section) + "." + std::to_string(t);
        // The assertion stops the test before at() could throw on a missing id, and it names the
        // field.
        ASSERT_TRUE(regions.found.contains(id)) << id;
        const float field = regions.found.at(id).width;
        if (!first) first = field;
        EXPECT_FLOAT_EQ(field, *first) << id;
      }
    }
  }
}

}  // namespace
}  // namespace quellmark::testing

namespace quellmark::testing {
namespace {

// Letters half an em wide, as the fixed measurer has them, and a Chinese character a whole em,
// with a line free to break between two characters, as DirectWrite breaks Chinese.
class EmTextMeasurer final : public toolkit::TextMeasurer {
 public:
  // Splits the text into pieces that cannot be broken, then fills lines greedily. At size 10, "ab
  // cd" is two pieces of 10 with a gap of 5: it fits on one line from width 25, while at 20 it
  // takes two lines and reports a width of 10.
  toolkit::TextMetrics measure(std::string_view text, const toolkit::TextStyle& style,
                               float max_width, toolkit::TextWrap wrap) override {
    const float half = style.size / 2;
    // Words of letters and single characters, each with the room of the spaces before it.
    struct Piece {
      float width;
      float gap;
    };
    std::vector<Piece> pieces;
    float gap = 0;
    for (std::size_t i = 0; i < text.size();) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte == ' ') {
        // Spaces are held back until a piece follows them. Spaces at the end of a text therefore
        // add no width.
        gap += half;
        ++i;
      } else if (byte < 0x80) {
        // A word runs to the next space or the first byte outside ASCII, so letters directly
        // followed by a Chinese character end there and the line may break between them.
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' &&
               static_cast<unsigned char>(text[end]) < 0x80)
          ++end;
        pieces.push_back({half * static_cast<float>(end - i), gap});
        gap = 0;
        i = end;
      } else {
        std::size_t end = i + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        // One piece for one character of several bytes, as wide as the text size. Neighbours have
        // no gap between them but stay separate pieces, which is what lets a line break there.
        pieces.push_back({style.size, gap});
        gap = 0;
        i = end;
      }
    }
    // Without wrapping, or with an infinite width, everything stays on one line. The tests measure
    // single words in this way.
    const bool bounded = wrap != toolkit::TextWrap::None && std::isfinite(max_width);
    float widest = 0, line = 0;
    int lines = 1;
    for (const Piece& piece : pieces) {
      // The first piece on a line drops its gap, and a line is never broken while empty. A piece
      // wider than max_width therefore stays whole and makes the reported width exceed the limit.
      const float joined = line > 0 ? line + piece.gap + piece.width : piece.width;
      if (bounded && line > 0 && joined > max_width) {
        widest = std::max(widest, line);
        line = piece.width;
        ++lines;
      } else {
        line = joined;
      }
    }
    // The loop compares a line only when it breaks, so the last line is counted here. An empty
    // text comes out as width 0 and the height of one line.
    widest = std::max(widest, line);
    return {widest, style.line_height * static_cast<float>(lines)};
  }
  // Gives the x where each character starts, then the end of the text, so there is one entry more
  // than there are characters. At size 10, a letter followed by a three-byte character gives 0, 5,
  // 15 and byte offsets 0, 1, 4.
  std::vector<float> cluster_positions(std::string_view text, const toolkit::TextStyle& style,
                                       std::vector<std::size_t>* byte_offsets) override {
    std::vector<float> xs;
    float x = 0;
    for (std::size_t i = 0; i < text.size();) {
      xs.push_back(x);
      // The offsets are optional. Where given, they are appended in step with the positions, so
      // both lists grow by the same number of entries.
      if (byte_offsets) byte_offsets->push_back(i);
      std::size_t end = i + 1;
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
      x += static_cast<unsigned char>(text[i]) < 0x80 ? style.size / 2 : style.size;
      i = end;
    }
    xs.push_back(x);
    if (byte_offsets) byte_offsets->push_back(text.size());
    return xs;
  }
};

bool inside(const toolkit::Rectangle& inner, const toolkit::Rectangle& outer) {
  // Half a pixel of play on every side, so that rounded layout positions do not fail a label that
  // fits.
  constexpr float kSlack = 0.5f;
  return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack &&
         inner.right() <= outer.right() + kSlack && inner.bottom() <= outer.bottom() + kSlack;
}

// Text for failure messages: "x,y widthxheight".
std::string describe(const toolkit::Rectangle& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// Every body row of the Priority Control tab keeps its labels whole inside their boxes at the
// widths the window gives the page (its least, its first size and a wide one), in both
// languages: each checkbox and row label lies inside its cell with none of its words broken, and
// each cell lies under its tier's drop-down and its column title. Wider than the least page, the
// drop-downs show their values whole.
TEST_F(AdaptivePage, PriorityRowsKeepTheirLabelsWholeInsideTheirCellsUnderTheirTiers) {
  // Set in the page state directly, so that all seven sections show their body rows without a
  // toggle message for each.
  page().priority_sections_expanded[kPageContext].fill(true);
  const float unbounded = std::numeric_limits<float>::infinity();
  EmTextMeasurer em;
  for (const char* locale : {"en", "zh-TW"}) {
    // The locale is set before the titles are looked up and the tab is built, since both take
    // their texts from it.
    set_current_locale(locale);
    const std::array<std::string, 3> titles = {translate_or_key("common.focus_process"),
                                               translate_or_key("common.visible_window"),
                                               translate_or_key("common.background_process")};
    for (float width : {380.0f, 600.0f, 1000.0f}) {
      SCOPED_TRACE(std::string(locale) + " " + std::to_string(width));
      toolkit::Column column;
      // The tab is built without the page around it, so the widths in the list are the tab's own
      // and no side panel or margin takes a share.
      push_priority_control_tab(TabInputs{page(), edited()}, column);
      toolkit::UserInterface view(std::move(column).width(toolkit::Length::fill()),
                                  {width, 4000}, toolkit::Tree(), em);
      Regions regions;
      view.operate(regions);
      toolkit::testing::CapturingRenderer drawn;
      view.draw(drawn, toolkit::Cursor::unavailable());
      // The runs that start inside a box.
      auto runs_in = [&](const toolkit::Rectangle& box) {
        // The pointers refer to runs in drawn.texts, which is not changed after the drawing, so
        // they stay valid for the rest of the pass.
        std::vector<const toolkit::TextRun*> out;
        for (const toolkit::TextRun& run : drawn.texts)
          if (box.contains({run.bounds.x + 0.25f, run.bounds.y + 0.25f})) out.push_back(&run);
        return out;
      };
      // Left edge of each column title, by tier. A shortened run keeps its full text in whole and
      // has it empty otherwise, so a title is recognised even when it was cut.
      std::array<std::optional<float>, 3> title_x;
      for (const toolkit::TextRun& run : drawn.texts)
        for (std::size_t t = 0; t < titles.size(); ++t)
          if ((run.whole.empty() ? run.text : run.whole) == titles[t]) title_x[t] = run.bounds.x;
      // A run's every word fits the box it is drawn in.
      auto check_run = [&](const toolkit::TextRun& run, const toolkit::Rectangle& box,
                           const std::string& where) {
        EXPECT_TRUE(inside(run.bounds, box))
            << where << " '" << run.text << "' at " << describe(run.bounds) << " in "
            << describe(box);
        // A filled whole means the run was cut to fit, which counts as a failure even though the
        // cut text lies inside its box.
        EXPECT_TRUE(run.whole.empty()) << where << " shortened '" << run.whole << "'";
        std::size_t start = 0;
        // Each word is measured by itself, unwrapped. One wider than the run must have been broken
        // across lines. A label without spaces, as in Chinese, counts as one word here and so has
        // to stand on a single line.
        while (start < run.text.size()) {
          // After the last space find returns npos, which min turns into the end of the text. The
          // step past it then ends the loop.
          std::size_t end = std::min(run.text.find(' ', start), run.text.size());
          const float word = em.measure(run.text.substr(start, end - start), run.style, unbounded,
                                        toolkit::TextWrap::None)
                                 .width;
          EXPECT_LE(word, run.bounds.width + 0.5f) << where << " breaks '" << run.text << "'";
          start = end + 1;
        }
      };
      for (int s = 0; s < 7; ++s) {
        // Sections 1 and 3 have a single body row and the other five have two.
        const int rows = s == 1 || s == 3 ? 1 : 2;
        for (int r = 0; r < rows; ++r) {
          const std::string id =
              "adaptive_engine.priority." + std::to_string(s) + ".row." + std::to_string(r);
          ASSERT_TRUE(regions.found.contains(id + ".label")) << id;
          const toolkit::Rectangle label = regions.found.at(id + ".label");
          const auto label_runs = runs_in(label);
          // A label is one run even when it wraps. None would mean an empty box, and two a
          // neighbour's text starting inside it.
          ASSERT_EQ(label_runs.size(), 1u) << id;
          check_run(*label_runs[0], label, id + ".label");
          for (int t = 0; t < 3; ++t) {
            const std::string cell_id = id + "." + std::to_string(t);
            const std::string field_id =
                "adaptive_engine.priority." + std::to_string(s) + "." + std::to_string(t);
            ASSERT_TRUE(regions.found.contains(cell_id)) << cell_id;
            ASSERT_TRUE(regions.found.contains(field_id)) << field_id;
            const toolkit::Rectangle cell = regions.found.at(cell_id);
            const toolkit::Rectangle field = regions.found.at(field_id);
            // Cell and drop-down come from different rows of the layout, so equal left edges show
            // that both use the same columns.
            EXPECT_NEAR(cell.x, field.x, 0.5f) << cell_id;
            // Wider than the least page, the drop-downs read their values whole.
            if (r == 0 && width > 380) {
              const auto shown = runs_in(field);
              ASSERT_FALSE(shown.empty()) << field_id;
              EXPECT_TRUE(shown[0]->whole.empty())
                  << field_id << " shows '" << shown[0]->text << "' of '" << shown[0]->whole
                  << "'";
            }
            // Checked before it is read below: a title that is not drawn in this language would
            // leave its column without a position.
            ASSERT_TRUE(title_x[t].has_value()) << titles[t];
            EXPECT_NEAR(cell.x, *title_x[t], 0.5f) << cell_id;
            const auto runs = runs_in(cell);
            ASSERT_EQ(runs.size(), 1u) << cell_id;
            check_run(*runs[0], cell, cell_id);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quellmark::testing
