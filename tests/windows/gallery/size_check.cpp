/*
 * Lays pages out in a whole window, records what they draw and reports shapes, labels and
 * positions that do not hold. frame_size_problems drives it: a Framed page is drawn into a
 * ShapeRecorder by draw_all_scrolled, the recording goes to the icon and tab checks, and the
 * control rectangles become the baseline for two changed frames of the same page. The checks
 * return lines of text, which are stored as LayoutProblem entries under the page's scene name.
 * Drawing comes before collecting, because a lazy list has rows only once drawn, and scrollers go
 * back to the top before controls are compared.
 */
#include "windows/gallery/size_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "support/toolkit/regions.h"
#include "toolkit/display_list.h"
#include "toolkit/operation.h"
#include "ui/app/app.h"
#include "ui/app/app_message.h"
#include "ui/page.h"
#include "ui/shell/frame.h"
#include "windows/gallery/frame_scenes.h"

namespace quellmark::gallery {

using namespace toolkit;

namespace {

// How far, in layout units, a width, height or x may differ in moved_sideways and still count as
// the same.
constexpr float kSlack = 0.5f;

// Rounds to the nearest whole number for the report lines only, so 12.6 prints as 13; the
// comparisons use the unrounded floats.
std::string number(float v) { return std::to_string(static_cast<int>(std::lround(v))); }

std::string describe(const Rectangle& r) {
  return number(r.x) + "," + number(r.y) + " " + number(r.width) + "x" + number(r.height);
}

// Gathers the scrollers of a laid-out tree. The state pointers belong to the tree, so they are
// good only while that UserInterface stands.
class Scrollers final : public CollectingOperation {
 public:
  void scrollable(ScrollableState& state, const WidgetId*, const Rectangle& bounds,
                  const Rectangle& content) override {
    found.push_back({&state, bounds, content});
  }
  void finish() override {}
  struct Found {
    ScrollableState* state;
    Rectangle bounds;
    Rectangle content;
  };
  std::vector<Found> found;
};

class Controls final : public CollectingOperation {
 public:
  void control(ControlKind, const Rectangle& bounds) override { found.push_back(bounds); }
  void finish() override {}
  std::vector<Rectangle> found;
};

// Drops a line already reported. The same icon or label is drawn again at several scroll
// positions, and an identical line would otherwise repeat.
void add_once(std::vector<std::string>& out, std::string line) {
  if (std::find(out.begin(), out.end(), line) == out.end()) out.push_back(std::move(line));
}

}  // namespace

// The run's bounds are relative to the translations in force, so the running offset is added to
// give window coordinates.
void ShapeRecorder::draw_text(const TextRun& run) {
  texts.push_back({run.bounds.translated(offset_), run.text, run.whole});
}

void ShapeRecorder::draw_image(const Image& image, const Rectangle& bounds) {
  images.push_back({bounds.translated(offset_), image.width, image.height});
}

// offset_ is the sum of the open translations: pushing (0, -40) and then (0, -10) gives (0, -50),
// and one pop returns it to (0, -40).
void ShapeRecorder::push_translation(Vector offset) {
  translations_.push_back(offset);
  offset_ = offset_ + offset;
}

// A pop with nothing pushed is ignored, which leaves offset_ unchanged and keeps back() off an
// empty vector.
void ShapeRecorder::pop_translation() {
  if (translations_.empty()) return;
  offset_ = offset_ - translations_.back();
  translations_.pop_back();
}

// The first draw is with the scrollers as they stand; then each is walked to its end alone and put
// back at 0. All draws add to the one recorder.
void draw_all_scrolled(UserInterface& ui, ShapeRecorder& recorder) {
  ui.draw(recorder, Cursor::unavailable());
  Scrollers scrollers;
  ui.operate(scrollers);
  for (const Scrollers::Found& f : scrollers.found) {
    const float end = f.content.height - f.bounds.height;
    // A viewport under 2 high would give a step of less than 1, and of zero at height 1, so the
    // loop below might never end. Content that overflows by 1 or less is not worth a scroll.
    if (f.bounds.height < 2 || end <= 1) continue;
    // Steps one short of the viewport, so neighbouring draws overlap by 1. With a viewport of 100
    // and content of 250, end is 150: y is 99, then 198 held to 150, and the loop stops.
    for (float y = f.bounds.height - 1;; y += f.bounds.height - 1) {
      f.state->scroll_to({0, std::min(y, end)});
      ui.draw(recorder, Cursor::unavailable());
      if (y >= end) break;
    }
    f.state->scroll_to({0, 0});
  }
}

// Compares heights at the box's width: a 32x32 raster in a 16x12 box should be 16 high, is 4 off
// and is reported. A difference of up to 1 passes, which leaves room for rounding. Empty rasters
// and boxes are skipped, which also avoids dividing by zero.
std::vector<std::string> misshapen_icons(const ShapeRecorder& drawn) {
  std::vector<std::string> out;
  for (const ShapeRecorder::DrawnImage& image : drawn.images) {
    if (image.width == 0 || image.height == 0 || image.box.width <= 0 || image.box.height <= 0)
      continue;
    // The box's height had the raster's shape been kept at the box's width.
    const float kept = image.box.width * static_cast<float>(image.height) /
                       static_cast<float>(image.width);
    if (std::abs(kept - image.box.height) <= 1) continue;
    add_once(out, "icon drawn " + number(image.box.width) + "x" + number(image.box.height) +
                      ", its own shape " + std::to_string(image.width) + "x" +
                      std::to_string(image.height) + ", at " + describe(image.box));
  }
  return out;
}

// A text belongs to a tab when its centre lies in the tab's bounds. An empty `whole` marks a text
// that was not shortened.
std::vector<std::string> cut_tab_labels(UserInterface& ui, const ShapeRecorder& drawn) {
  testing::Regions regions;
  ui.operate(regions);
  std::vector<std::string> out;
  for (const auto& [id, bounds] : regions.found) {
    if (id.find("tab.") == std::string::npos) continue;
    for (const ShapeRecorder::DrawnText& text : drawn.texts) {
      if (text.whole.empty() || !bounds.contains(text.box.center())) continue;
      add_once(out, "tab label cut: '" + text.text + "' of '" + text.whole + "' in " + id + " " +
                        describe(bounds));
    }
  }
  return out;
}

std::vector<Rectangle> laid_out_controls(UserInterface& ui) {
  Controls controls;
  ui.operate(controls);
  return std::move(controls.found);
}

// Only x is compared, since opening a section rightly pushes controls down. A control with no
// match of its size in the rest of `after` is not counted as moved.
std::vector<std::string> moved_sideways(const std::vector<Rectangle>& before,
                                        const std::vector<Rectangle>& after, float above) {
  auto same_size = [](const Rectangle& a, const Rectangle& b) {
    return std::abs(a.width - b.width) <= kSlack && std::abs(a.height - b.height) <= kSlack;
  };
  // Controls keep their order in the tree: each one before is looked for from where the last
  // was found, first at its own place sideways, and otherwise as the next of its size.
  std::vector<std::string> out;
  // Moves past each match, so no control in `after` is used twice and order is kept.
  std::size_t from = 0;
  int moved = 0;
  std::string first;
  for (const Rectangle& b : before) {
    if (b.y >= above) continue;
    std::optional<std::size_t> kept, other;
    for (std::size_t i = from; i < after.size(); ++i) {
      if (!same_size(b, after[i])) continue;
      if (std::abs(after[i].x - b.x) <= kSlack) {
        kept = i;
        break;
      }
      // Remembers the first of the same size but keeps looking for one at the old x. If `before`
      // has a control at x 10 and `after` has equal ones at x 50 and x 10, the second is taken and
      // nothing is reported.
      if (!other) other = i;
    }
    if (kept) {
      from = *kept + 1;
    } else if (other) {
      from = *other + 1;
      // Only the first move is described; one shift often carries many controls with it, and the
      // count covers the rest.
      if (moved++ == 0)
        first = "control at " + describe(b) + " goes to x " + number(after[*other].x);
    }
  }
  if (moved > 0) out.push_back(std::to_string(moved) + " controls move sideways, the first: " + first);
  return out;
}

namespace {

// The messages that open or close every section the page shows as it opens.
std::vector<AppMessage> section_toggles(Page page) {
  std::vector<AppMessage> out;
  auto three = [&out](auto make) {
    for (std::uint8_t i = 0; i < 3; ++i) out.push_back(make(i));
  };
  if (page == Page::MemoryTrim)
    three([](std::uint8_t i) { return AppMessage(msg::MemoryTrim{{MemoryTrimMessage::ToggleSection{i}}}); });
  if (page == Page::AppSuspension)
    three([](std::uint8_t i) {
      return AppMessage(msg::AppSuspension{{AppSuspensionMessage::ToggleSection{i}}});
    });
  if (page == Page::BackgroundEfficiency)
    three([](std::uint8_t i) {
      return AppMessage(msg::BackgroundEfficiency{{BackgroundEfficiencyMessage::ToggleSection{i}}});
    });
  if (page == Page::AdaptiveEngine)
    three([](std::uint8_t i) {
      return AppMessage(msg::AdaptiveEngine{{AdaptiveEngineMessage::ToggleCpuSection{i}}});
    });
  if (page == Page::AdvancedPowerPlanTuning)
    for (std::uint8_t side = 0; side < 2; ++side)
      out.push_back(msg::AdvancedPowerPlanTuning{
          {AdvancedPowerPlanTuningMessage::ToggleSection{side}}});
  if (page == Page::CpuLimiter)
    out.push_back(msg::CpuLimiter{{CpuLimiterMessage::ToggleDefaultsExpanded{}}});
  if (page == Page::LanguageAndAppearance)
    out.push_back(msg::Settings{{SettingsMessage::ToggleAccentDetails{}}});
  // Pages with a priority feature have one section for each of these three window scopes. A page
  // that matches nothing here returns an empty list.
  if (const std::optional<PriorityFeature> feature = page_priority_feature(page)) {
    for (ui::WindowScope scope : {ui::WindowScope::Foreground, ui::WindowScope::VisibleWindow,
                                  ui::WindowScope::Background})
      out.push_back(msg::PriorityPage{*feature, {ui::PriorityPageMessage::ToggleScopeSection{scope}}});
  }
  return out;
}

std::string size_name(Size size) { return number(size.width) + "x" + number(size.height); }

// A page in the whole window, laid out and drawn once (rows of a lazy list exist once drawn).
struct Framed {
  // `frame` is declared before `ui` because ui is built from frame->view(); members are built in
  // declaration order and destroyed in reverse. The display list is thrown away, as the draw
  // serves only to build the rows.
  Framed(PageInFrame shown, bool chinese, Size size, TextMeasurer& measurer)
      : frame(page_in_frame(shown, chinese)), ui(frame->view(), size, Tree(), measurer) {
    DisplayList drawn(size);
    ui.draw(drawn, Cursor::unavailable());
  }
  std::unique_ptr<FrameScene> frame;
  UserInterface ui;
};

}  // namespace

// Each page is checked in four frames: two window sizes, each with the side panel open and closed.
// Problems are appended, so `out` may already hold others.
void frame_size_problems(bool chinese, TextMeasurer& measurer, std::vector<LayoutProblem>& out) {
  const std::string language = chinese ? " zh-TW " : " en ";
  for (Page page : all_pages()) {
    const std::string scene = "sizes " + std::string(page_label_key(page));
    const std::vector<AppMessage> toggles = section_toggles(page);
    for (const Size size : {kDefaultWindow, kLeastWindow}) {
      for (bool closed : {false, true}) {
        const std::string where = scene + language + size_name(size) +
                                  (closed ? " side panel closed: " : ": ");
        auto report = [&](const std::vector<std::string>& lines, const std::string& when) {
          for (const std::string& line : lines) out.push_back({scene, where + when + line});
        };
        Framed shown({page, closed, {}}, chinese, size, measurer);
        ShapeRecorder drawn;
        draw_all_scrolled(shown.ui, drawn);
        report(misshapen_icons(drawn), "");
        report(cut_tab_labels(shown.ui, drawn), "");
        // The baseline for both comparisons below, taken after draw_all_scrolled has put the
        // scrollers it moved back at 0.
        const std::vector<Rectangle> before = laid_out_controls(shown.ui);

        // A second frame of the same page, whose state says the settings differ, which should
        // bring up the card.
        PageInFrame unsaved{page, closed, {}};
        unsaved.then = [](AppState& s) { s.settings_differ = true; };
        Framed carded(unsaved, chinese, size, measurer);
        testing::Regions regions;
        carded.ui.operate(regions);
        const auto card = regions.found.find(kUnsavedBarId);
        if (card == regions.found.end()) {
          out.push_back({scene, where + "no unsaved-changes card"});
        } else {
          std::vector<Rectangle> after = laid_out_controls(carded.ui);
          // The card's own controls have no counterpart in `before`, and one of equal size could
          // be taken for a page control that moved.
          std::erase_if(after, [&](const Rectangle& r) { return card->second.contains(r.center()); });
          // What starts in the card's room is out of view now, and a list may not build it.
          report(moved_sideways(before, after, card->second.y - 16), "when the unsaved card comes, ");
        }

        if (toggles.empty()) continue;
        PageInFrame opened{page, closed, {}};
        opened.then = [&toggles](AppState& s) {
          // Only the change to the state matters here, so what app_update returns is dropped.
          for (const AppMessage& m : toggles) (void)app_update(s, m);
        };
        Framed open(opened, chinese, size, measurer);
        // The limit is the window's height, so controls that start below the window are left out.
        report(moved_sideways(before, laid_out_controls(open.ui), size.height),
               "when its sections open or close, ");
        ShapeRecorder open_drawn;
        draw_all_scrolled(open.ui, open_drawn);
        report(misshapen_icons(open_drawn), "sections toggled: ");
      }
    }
  }
}

}  // namespace quellmark::gallery
