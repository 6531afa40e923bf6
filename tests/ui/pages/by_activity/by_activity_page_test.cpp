// The By Activity page as a user meets it: the view built from the edited profile's settings and
// the drafts, its buttons, togglers and plan choices pressed, and what they send put through the
// page's update before the next view.

#include "ui/pages/by_activity/state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/fake_settings_store.h"
#include "support/toolkit/regions.h"
#include "toolkit/user_interface.h"
#include "ui/widgets/widget_fixture.h"

namespace quellmark {
namespace {

using toolkit::AnyMessage;
using toolkit::ButtonPressed;
using toolkit::ButtonReleased;
using toolkit::Cursor;
using toolkit::CursorMoved;
using toolkit::Event;
using toolkit::MouseButton;
using toolkit::Point;
using toolkit::Rectangle;
using M = ByActivityMessage;

// A typed number for the interval field or the idle timeout field.
ByActivityMessage timing(bool interval, std::string text) {
  // The text goes in unparsed, so a case can send anything a user could type, such as "5s" or an
  // empty text; only the update decides whether it is a number.
  if (interval) return {M::CheckIntervalChanged{std::move(text)}};
  return {M::IdleTimeoutChanged{std::move(text)}};
}

// The state a toggle sent, and the text a number field sent; none for other messages.
std::optional<bool> switched_to(const ByActivityMessage& m) {
  // The generic lambda is compiled once per alternative of the message, so an alternative with an
  // `on` member is picked up here without being named.
  return std::visit(
      [](const auto& v) -> std::optional<bool> {
        // The constexpr test drops the first return for alternatives without `on`; a plain if
        // would not compile for them.
        if constexpr (requires { v.on; }) return v.on;
        return std::nullopt;
      },
      m.value);
}
std::optional<std::string> typed(const ByActivityMessage& m) {
  return std::visit(
      [](const auto& v) -> std::optional<std::string> {
        // Found by member name, like `on` above: a stepper's new number therefore comes back as
        // the text a typed one would carry.
        if constexpr (requires { v.text; }) return v.text;
        return std::nullopt;
      },
      m.value);
}

constexpr const char* kIdle = "by_activity.idle_timeout";
constexpr const char* kInterval = "by_activity.check_interval";

// What a drawing call put where: a text's or an image's bounds.
struct Drawn {
  // An empty text is the only mark of an image, and stepper_buttons relies on it to find the
  // icons.
  std::string text;  // empty for an image
  Rectangle bounds;
};

// Reads one line of the renderer's log. "text 'On' 10,20 30x40" gives the text "On" at x 10, y 20,
// 30 wide and 40 high; a line whose four numbers can't be read gives nothing.
std::optional<Drawn> parse_call(const std::string& call) {
  float x = 0, y = 0, w = 0, h = 0;
  if (call.rfind("text '", 0) == 0) {
    // Searching from the end keeps a quote followed by a space inside the text from ending it
    // early. The text starts at index 6, just after the opening quote.
    const std::size_t end = call.rfind("' ");
    if (std::sscanf(call.c_str() + end + 2, "%f,%f %fx%f", &x, &y, &w, &h) != 4) return {};
    return Drawn{call.substr(6, end - 6), {x, y, w, h}};
  }
  if (call.rfind("image ", 0) == 0) {
    // The starred conversions skip the first pair of integers without storing or counting them, so
    // a full match still returns 4.
    if (std::sscanf(call.c_str(), "image %*dx%*d %f,%f %fx%f", &x, &y, &w, &h) != 4) return {};
    return Drawn{std::string(), {x, y, w, h}};
  }
  // Any other kind of drawing call is passed over, so counts made from drawn_in cover texts and
  // images alone.
  return {};
}

// Touching edges count as inside, but anything reaching past the area is left out, even when most
// of it lies within.
bool inside(const Rectangle& inner, const Rectangle& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
         inner.bottom() <= outer.bottom();
}

class ByActivityPage : public ui::testing::WidgetTest {
 protected:
  // The base is set up first because build() also uses what this class inherits from it.
  void SetUp() override {
    WidgetTest::SetUp();
    build();
  }

  // The settings the pages show: the battery profile while it is edited and exists.
  const Settings& shown() {
    const Settings& draft = store->draft();
    if (store->edited_profile() == PowerProfile::OnBattery && draft.on_battery)
      return *draft.on_battery;
    return draft;
  }

  // A view pass, keeping the widgets' state.
  void build() {
    // The old view gives up its widget state before it is destroyed, and the new one takes it
    // over. On the first call there is no view, so the cache starts empty.
    toolkit::Tree cache;
    if (view) cache = std::move(*view).into_cache();
    // Destroyed here, before the page function runs for the new view; emplace alone would evaluate
    // its arguments while the old one still existed.
    view.reset();
    view.emplace(by_activity_page_view(shown(), drafts, plans), toolkit::Size{900, 760},
                 std::move(cache), text);
  }

  // Delivers one event to the current view. Messages pile up in `messages` and nothing is applied
  // or rebuilt here, so a caller that wants the effect goes through click_and_handle.
  void send(Event event) {
    Event one[] = {std::move(event)};
    view->update(one, cursor, clock.now(), messages);
  }
  void click(Point at) {
    // The position is given both as the cursor passed with each event and as a move event, so the
    // press arrives with the pointer already there.
    cursor = Cursor::available(at);
    send(CursorMoved{at});
    send(ButtonPressed{MouseButton::Left});
    send(ButtonReleased{MouseButton::Left});
  }

  // The page's messages from a click, then handled and shown.
  std::vector<ByActivityMessage> click_and_handle(Point at) {
    // Cleared so that the returned messages come from this click alone, not from an earlier
    // send().
    messages.clear();
    click(at);
    std::vector<ByActivityMessage> sent;
    for (AnyMessage& m : messages) {
      if (const auto* page = m.get<ByActivityMessage>()) sent.push_back(*page);
    }
    // Updates run only after press and release have both reached the same view; the single rebuild
    // then shows the result of all of them.
    for (const ByActivityMessage& m : sent) update_by_activity(drafts, *store, m);
    build();
    return sent;
  }

  // Looks the row up by its id in the current layout, so the result describes the last build. A
  // missing row fails the test and yields an empty rectangle; EXPECT is used since ASSERT can't
  // return from a function with a value.
  Rectangle row(const std::string& key) {
    quellmark::testing::Regions regions;
    view->operate(regions);
    const auto found = regions.found.find(by_activity_row_id(key));
    EXPECT_NE(found, regions.found.end()) << key;
    return found == regions.found.end() ? Rectangle{} : found->second;
  }

  // Draws afresh with the current cursor and keeps the drawing order, which other helpers depend
  // on: labels come first in a row and an open menu comes last.
  std::vector<Drawn> drawn_in(const Rectangle& area) {
    renderer.clear();
    view->draw(renderer, cursor);
    std::vector<Drawn> out;
    for (const std::string& call : renderer.calls) {
      if (auto d = parse_call(call); d && inside(d->bounds, area)) out.push_back(*d);
    }
    return out;
  }
  // Images are dropped by their empty text, and so is a text drawn empty. An empty field therefore
  // can't be checked this way.
  std::vector<std::string> texts_in(const std::string& key) {
    std::vector<std::string> out;
    for (const Drawn& d : drawn_in(row(key)))
      if (!d.text.empty()) out.push_back(d.text);
    return out;
  }
  // Compares whole texts, so looking for "30" is not satisfied by a field showing "300".
  bool shows(const std::string& key, const std::string& text) {
    for (const std::string& t : texts_in(key))
      if (t == text) return true;
    return false;
  }

  // The stepper's minus and plus buttons: the two icons of its row.
  std::pair<Point, Point> stepper_buttons(const std::string& key) {
    // The order of drawing tells the two apart: the first icon is taken as minus, the second as
    // plus.
    std::vector<Point> icons;
    for (const Drawn& d : drawn_in(row(key)))
      if (d.text.empty()) icons.push_back(d.bounds.center());
    EXPECT_EQ(icons.size(), 2u) << key;
    // With another number of icons the failure is already recorded; default points keep the test
    // from indexing past the end.
    if (icons.size() != 2) return {};
    return {icons[0], icons[1]};
  }

  // The switch at the right end of a toggle row, inside the panel's padding.
  Point toggler_of(const std::string& key) {
    const Rectangle r = row(key);
    // Measured from the right edge: 12 of padding and 20 more, so a row ending at x 900 is pressed
    // at 868, halfway down.
    return {r.right() - 12 - 20, r.y + r.height / 2};
  }

  // What one press of a stepper button sends: its new text, or nothing while disabled.
  std::optional<std::string> press(Point at) {
    // The click is also applied and the view rebuilt, so a second press would start from the new
    // number. A message without a text would give nothing too, hence the separate check on the
    // count.
    std::vector<ByActivityMessage> sent = click_and_handle(at);
    if (sent.empty()) return std::nullopt;
    EXPECT_EQ(sent.size(), 1u);
    return typed(sent.front());
  }

  quellmark::testing::StoreFixture store;
  ByActivityPageState drafts;
  // The flag marks the active plan, which the choices list as "Balanced (active)".
  std::vector<PowerPlanInfo> plans = {{"{balanced}", "Balanced", true},
                                      {"{saver}", "Power saver", false}};
  std::optional<toolkit::UserInterface> view;
  // Stays wherever the last click left it, so later draws happen with the pointer over that spot.
  Cursor cursor = Cursor::unavailable();
  std::vector<AnyMessage> messages;
};

TEST_F(ByActivityPage, EightRowsTopToBottomInTheirOrderWithTheirLabels) {
  struct Case {
    const char* key;
    const char* english;
    const char* chinese;
  };
  const Case rows[] = {
      {"by_activity.enable", "Enable By Activity", "啟用「依活動」"},
      {"by_activity.idle_plan", "Idle Plan", "閒置時的電源計劃"},
      {"by_activity.active_plan", "Active Plan", "活動時的電源計劃"},
      {"by_activity.keyboard_input", "Keyboard input detection", "鍵盤輸入偵測"},
      {"by_activity.mouse_input", "Mouse input detection", "滑鼠輸入偵測"},
      {"by_activity.controller_input", "Controller input detection", "控制器輸入偵測"},
      {kIdle, "Idle Timeout (s)", "閒置逾時（秒）"},
      {kInterval, "Check Interval (ms)", "檢查間隔（毫秒）"},
  };
  for (const char* locale : {"en", "zh-TW"}) {
    SCOPED_TRACE(locale);
    // Set before build(), because the labels are made when the page's view is built.
    set_current_locale(locale);
    build();
    // Zero stands for "no row yet", so the first row is expected at the top. Each row is 58 high,
    // which puts the following ones at 66, 132 and so on.
    float bottom = 0;
    for (const Case& c : rows) {
      const Rectangle r = row(c.key);
      EXPECT_EQ(r.y, bottom == 0 ? 0 : bottom + 8) << c.key;  // spaced 8 apart
      EXPECT_EQ(r.height, 34 + 2 * 12) << c.key;              // a 34-high row padded 12
      bottom = r.bottom();
      const std::vector<std::string> texts = texts_in(c.key);
      ASSERT_FALSE(texts.empty()) << c.key;
      EXPECT_EQ(texts.front(), std::string(locale) == "en" ? c.english : c.chinese);
    }
  }
}

TEST_F(ByActivityPage, SteppersStepWithinTheirBoundsFromTheStoredValueOrTheDraft) {
  struct Case {
    const char* key;
    const char* text;
    std::optional<std::string> minus;
    std::optional<std::string> plus;
  };
  // The interval moves by 250 and is held to 250..60000: 300 goes down to 250, not 50, and 59900
  // up to 60000, not 60150. The timeout moves by 1 within 1..3600. At a bound the button that
  // would leave it sends nothing.
  const Case cases[] = {
      {kInterval, "250", std::nullopt, "500"},
      {kInterval, "300", "250", "550"},
      {kInterval, "59900", "59650", "60000"},
      {kInterval, "60000", "59750", std::nullopt},
      {kIdle, "1", std::nullopt, "2"},
      {kIdle, "300", "299", "301"},
      {kIdle, "3600", "3599", std::nullopt},
  };
  for (const Case& c : cases) {
    for (bool as_draft : {false, true}) {
      SCOPED_TRACE(std::string(c.key) + " " + c.text + (as_draft ? " typed" : " stored"));
      const bool interval = std::string(c.key) == kInterval;
      // Both the drafts and the stored numbers are put back, so no case sees what the one before
      // it typed or stepped.
      drafts = {};
      store->edit_draft([&](Settings& s) {
        s.general.check_interval_ms = 1000;
        s.by_activity.idle_timeout_seconds = 300;
      });
      if (as_draft) {
        update_by_activity(drafts, *store,
                           timing(interval, c.text));
      } else {
        // With the drafts empty, the field has only the stored number to show and to step from.
        store->edit_draft([&](Settings& s) {
          (interval ? s.general.check_interval_ms : s.by_activity.idle_timeout_seconds) =
              std::stoull(c.text);
        });
      }
      build();
      EXPECT_TRUE(shows(c.key, c.text));
      // Each press is taken back to the case's text before the other button is tried.
      const auto [minus, plus] = stepper_buttons(c.key);
      // Goes through a typed text in both passes, so in the stored pass it is the minus press that
      // starts from the stored number alone.
      const auto restore = [&] {
        update_by_activity(drafts, *store,
                           timing(interval, c.text));
        build();
      };
      EXPECT_EQ(press(minus), c.minus);
      if (c.minus) {
        EXPECT_TRUE(shows(c.key, *c.minus));
      }
      restore();
      EXPECT_EQ(press(plus), c.plus);
      if (c.plus) {
        EXPECT_TRUE(shows(c.key, *c.plus));
      }
    }
  }
}

TEST_F(ByActivityPage, OnlyNumbersWithinTheBoundsApplyWhileEveryTypedTextStaysShown) {
  struct Case {
    const char* key;
    const char* text;
    std::uint64_t stored;  // idle 300 s and interval 1000 ms before
    bool valid;
    std::optional<std::string> minus;
    std::optional<std::string> plus;
  };
  // A leading plus is accepted and disappears on the next step: "+30" steps to "29" or "31". A
  // trailing space, a sign below zero, a unit or an empty text is refused, as are numbers past the
  // bounds such as 3601 and 60001. Refused text leaves 300 or 1000 stored and disables both
  // buttons.
  const Case cases[] = {
      {kIdle, "+30", 30, true, "29", "31"},
      {kIdle, "30 ", 300, false, std::nullopt, std::nullopt},
      {kIdle, "0", 300, false, std::nullopt, std::nullopt},
      {kIdle, "3601", 300, false, std::nullopt, std::nullopt},
      {kIdle, "-5", 300, false, std::nullopt, std::nullopt},
      {kIdle, "5s", 300, false, std::nullopt, std::nullopt},
      {kIdle, "", 300, false, std::nullopt, std::nullopt},
      {kInterval, "+300", 300, true, "250", "550"},
      {kInterval, "300 ", 1000, false, std::nullopt, std::nullopt},
      {kInterval, "0", 1000, false, std::nullopt, std::nullopt},
      {kInterval, "60001", 1000, false, std::nullopt, std::nullopt},
      {kInterval, "-5", 1000, false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " '" + c.text + "'");
    const bool interval = std::string(c.key) == kInterval;
    drafts = {};
    store->edit_draft([](Settings& s) {
      s.general.check_interval_ms = 1000;
      s.by_activity.idle_timeout_seconds = 300;
    });
    update_by_activity(drafts, *store,
                       timing(interval, c.text));
    build();
    EXPECT_EQ(interval ? store->draft().general.check_interval_ms
                       : store->draft().by_activity.idle_timeout_seconds,
              c.stored);
    // Only one field has a draft here, so a true result also shows that the untouched field does
    // not count as invalid.
    EXPECT_EQ(by_activity_timing_is_valid(drafts), c.valid);
    // An empty text is skipped because texts_in leaves empty texts out.
    if (*c.text != '\0') {
      EXPECT_TRUE(shows(c.key, c.text));
    }
    const auto [minus, plus] = stepper_buttons(c.key);
    EXPECT_EQ(press(minus), c.minus);
    // The minus press applied a valid value; the plus press starts from the case's text again.
    update_by_activity(drafts, *store,
                       timing(interval, c.text));
    build();
    EXPECT_EQ(press(plus), c.plus);
  }
}

TEST_F(ByActivityPage, EachToggleSendsItsOwnKindAndTheLastInputCannotBeSwitchedOff) {
  struct Case {
    const char* key;
    std::size_t alternative;
    bool ByActivitySettings::*flag;
    bool InputDetectionSettings::*input;
  };
  // Indexes are taken from real messages, so reordering the alternatives doesn't break the table.
  // Each row sets exactly one of the two member pointers, and value() follows the one that is set.
  const Case cases[] = {
      {"by_activity.enable", M{M::SetEnabled{}}.value.index(), &ByActivitySettings::enabled,
       nullptr},
      {"by_activity.keyboard_input", M{M::SetKeyboardInput{}}.value.index(), nullptr,
       &InputDetectionSettings::keyboard},
      {"by_activity.mouse_input", M{M::SetMouseInput{}}.value.index(), nullptr,
       &InputDetectionSettings::mouse},
      {"by_activity.controller_input", M{M::SetControllerInput{}}.value.index(), nullptr,
       &InputDetectionSettings::controller},
  };
  auto value = [&](const Case& c) {
    const ByActivitySettings& s = store->draft().by_activity;
    return c.flag ? s.*c.flag : s.input_detection.*c.input;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const bool before = value(c);
    EXPECT_TRUE(shows(c.key, before ? "On" : "Off"));
    const auto sent = click_and_handle(toggler_of(c.key));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value.index(), c.alternative);
    // The message carries the wanted state, not a request to flip, so it must be the opposite of
    // what was stored.
    EXPECT_EQ(switched_to(sent[0]), !before);
    EXPECT_EQ(value(c), !before);
    EXPECT_TRUE(shows(c.key, before ? "Off" : "On"));
    // A second click restores the flag, so the next toggle is tried with the settings as they
    // were.
    click_and_handle(toggler_of(c.key));
    EXPECT_EQ(value(c), before);
  }

  // Keyboard alone: switching it off is refused and the switch shows it on again.
  store->edit_draft([](Settings& s) {
    s.by_activity.input_detection = {true, false, false};
  });
  build();
  const auto refused = click_and_handle(toggler_of("by_activity.keyboard_input"));
  // The switch still sends its message; the refusal happens in the update, and the rebuild then
  // shows the stored value.
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(switched_to(refused[0]), false);
  EXPECT_TRUE(store->draft().by_activity.input_detection.keyboard);
  EXPECT_TRUE(store->draft().by_activity.switch_to_performance_on_resume);
  EXPECT_TRUE(shows("by_activity.keyboard_input", "On"));
}

TEST_F(ByActivityPage, AFileWithEveryInputOffShowsThemOffAndOneSwitchedOnResumesAgain) {
  store->edit_draft([](Settings& s) {
    // Written straight into the draft, since the update refuses to switch off the last input.
    s.by_activity.input_detection = {false, false, false};
    s.by_activity.switch_to_performance_on_resume = true;
  });
  build();
  for (const char* key :
       {"by_activity.keyboard_input", "by_activity.mouse_input", "by_activity.controller_input"})
    EXPECT_TRUE(shows(key, "Off")) << key;
  // A request to switch one off while all are off leaves them off and stops the resume switch.
  update_by_activity(drafts, *store, {M::SetMouseInput{false}});
  // The resume switch follows the inputs: it goes off here because none is on, and comes back
  // below once the mouse is.
  EXPECT_FALSE(store->draft().by_activity.switch_to_performance_on_resume);
  build();
  click_and_handle(toggler_of("by_activity.mouse_input"));
  EXPECT_TRUE(store->draft().by_activity.input_detection.mouse);
  EXPECT_TRUE(store->draft().by_activity.switch_to_performance_on_resume);
  EXPECT_TRUE(shows("by_activity.mouse_input", "On"));
}

TEST_F(ByActivityPage, PlanChoicesShowTheStoredPlanAndSendTheirRowsKind) {
  store->edit_draft([](Settings& s) { s.by_activity.power_plans.power_save_guid = "{gone}"; });
  build();
  // A plan no longer listed shows by its GUID; no plan shows the translated none.
  EXPECT_TRUE(shows("by_activity.idle_plan", "{gone}"));
  EXPECT_TRUE(shows("by_activity.active_plan", "None"));

  // Where the menu drew an option's label: the menu is drawn last, over the rows below.
  auto offered = [&](const std::string& label) {
    // The same label may also stand in a closed field, as "None" does in the active plan's row.
    // Each match replaces the one before, so the last drawn, the menu's, wins.
    std::optional<Point> option;
    for (const Drawn& d : drawn_in({0, 0, 900, 760}))
      if (d.text == label) option = d.bounds.center();
    return option;
  };
  // Choosing in the list a press of the field opens; resting on the field opens nothing.
  auto choose = [&](const char* key, const std::string& label) {
    const Rectangle r = row(key);
    const Point field{r.right() - 12 - 120, r.y + r.height / 2};
    // The number of texts and images drawn while closed is the yardstick: an open menu adds its
    // options to it.
    const std::size_t closed = drawn_in({0, 0, 900, 760}).size();
    cursor = Cursor::available(field);
    send(CursorMoved{field});
    EXPECT_EQ(drawn_in({0, 0, 900, 760}).size(), closed) << key << " opened under the pointer";
    // A plain click is enough, since the open list is state of the widget and can be drawn without
    // a rebuild.
    click(field);
    const std::optional<Point> option = offered(label);
    EXPECT_TRUE(option) << label << " not offered under " << key;
    // An empty result makes the caller's size check stop the test before anything is read from it.
    if (!option) return std::vector<ByActivityMessage>{};
    cursor = Cursor::available(*option);
    send(CursorMoved{*option});
    auto sent = click_and_handle(*option);
    // The choice closes the list, so the rows below are uncovered again.
    EXPECT_EQ(drawn_in({0, 0, 900, 760}).size(), closed) << key;
    return sent;
  };

  const auto none = choose("by_activity.idle_plan", "None");
  ASSERT_EQ(none.size(), 1u);
  const auto* idle = std::get_if<M::IdlePlanSelected>(&none[0].value);
  ASSERT_TRUE(idle);
  EXPECT_EQ(idle->guid, std::nullopt);
  EXPECT_EQ(store->draft().by_activity.power_plans.power_save_guid, std::nullopt);
  EXPECT_TRUE(shows("by_activity.idle_plan", "None"));

  const auto saver = choose("by_activity.active_plan", "Power saver");
  ASSERT_EQ(saver.size(), 1u);
  const auto* performance = std::get_if<M::ActivePlanSelected>(&saver[0].value);
  ASSERT_TRUE(performance);
  EXPECT_EQ(performance->guid, "{saver}");
  EXPECT_EQ(store->draft().by_activity.power_plans.performance_guid, "{saver}");
  // The idle plan was cleared just before, so a choice written to the wrong row's setting would
  // show here.
  EXPECT_EQ(store->draft().by_activity.power_plans.power_save_guid, std::nullopt);
  EXPECT_TRUE(shows("by_activity.active_plan", "Power saver"));

  const auto active = choose("by_activity.idle_plan", "Balanced (active)");
  ASSERT_EQ(active.size(), 1u);
  const auto* chosen = std::get_if<M::IdlePlanSelected>(&active[0].value);
  ASSERT_TRUE(chosen);
  // The "(active)" suffix belongs to the label only; what is sent and stored is the bare GUID.
  EXPECT_EQ(chosen->guid, "{balanced}");
  EXPECT_TRUE(shows("by_activity.idle_plan", "Balanced (active)"));
}

TEST_F(ByActivityPage, OnBatteryTheIntervalChangesBothProfilesAndTheTimeoutOnlyTheBatteryOne) {
  store->set_edited_profile(PowerProfile::OnBattery);
  // Selecting the battery profile does not create it; the first edit made while it is selected
  // does, as the timeout change below shows.
  ASSERT_FALSE(store->draft().on_battery);
  build();
  EXPECT_TRUE(shows(kIdle, "300"));  // the main settings until the battery profile exists

  update_by_activity(drafts, *store, {M::IdleTimeoutChanged{"45"}});
  ASSERT_TRUE(store->draft().on_battery);
  EXPECT_EQ(store->draft().on_battery->by_activity.idle_timeout_seconds, 45u);
  EXPECT_EQ(store->draft().by_activity.idle_timeout_seconds, 300u);

  update_by_activity(drafts, *store, {M::CheckIntervalChanged{"500"}});
  EXPECT_EQ(store->draft().general.check_interval_ms, 500u);
  EXPECT_EQ(store->draft().on_battery->general.check_interval_ms, 500u);

  // Without this the typed "45" and "500" would still be shown, and the checks would say nothing
  // about the stored values.
  drafts = {};  // as after a save: the fields show the stored values of the battery profile
  build();
  EXPECT_TRUE(shows(kIdle, "45"));
  EXPECT_TRUE(shows(kInterval, "500"));
  store->set_edited_profile(PowerProfile::PluggedIn);
  build();
  // The drafts are still empty, so 300 comes from the main settings, while 500 was written to both
  // profiles.
  EXPECT_TRUE(shows(kIdle, "300"));
  EXPECT_TRUE(shows(kInterval, "500"));
}

}  // namespace
}  // namespace quellmark
