/*
 * Renders widget scenes to PNG files, runs one scene in a live window and times the drawing of a
 * large rule table. A photograph feeds synthetic events to a single UserInterface and moves a
 * manual clock to the chosen instant before drawing. The live window instead gets its events from
 * its host, while a polling callback compares the widget tree with the last values seen and
 * reports the differences. The benchmark rebuilds the interface for each frame and hands the tree
 * from one to the next. Photographs and the benchmark return 0 on success and 1 on failure.
 */
#include "windows/gallery/widgets_shots.h"

#include <windows.h>

#include <chrono>
#include <cstdio>

#include "platform/windows/dwrite_text.h"
#include "platform/windows/offscreen_png.h"
#include "platform/windows/wide.h"
#include "platform/windows/window_host.h"
#include "support/toolkit/harness.h"
#include "toolkit/lazy_column.h"
#include "toolkit/operation.h"
#include "toolkit/runtime.h"
#include "toolkit/user_interface.h"
#include "ui/widgets/motion.h"
#include "ui/widgets/popover.h"
#include "ui/widgets/select.h"
#include "windows/gallery/picker_scene.h"

namespace quellmark::gallery {

using namespace toolkit;
namespace pw = platform::windows;

int shoot_widget_scene(const WidgetsState& state, int at_ms, const std::filesystem::path& file) {
  auto text = pw::DWriteText::create(locale_of(state.language));
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().message.c_str());
    return 1;
  }
  toolkit::testing::ManualClock clock;
  ui::set_motion_clock(&clock);
  ui::set_animations_enabled(true);
  const Size size = widget_scene_size(state.scene);
  const SceneScript script = widget_script(state.scene);
  CachedTextMeasurer measurer(**text);
  UserInterface view(widgets_view(state), size, Tree(), measurer);
  const Instant start = clock.now();
  const Cursor cursor = script.pointer ? Cursor::available(*script.pointer) : Cursor::unavailable();
  // Messages the widgets emit are collected and dropped, and the view is built only once. What a
  // scripted press changes in the picture must therefore come from state kept in the widget tree,
  // not from WidgetsState.
  std::vector<AnyMessage> ignored;
  auto send = [&](Event e, Instant at) {
    Event one[] = {std::move(e)};
    view.update(one, cursor, at, ignored);
  };
  send(RedrawRequested{start}, start);
  // The pointer moves before any button goes down, and a left press is completed by its release,
  // as in a real click.
  if (script.pointer) send(CursorMoved{*script.pointer}, start);
  if (script.right_press) send(ButtonPressed{MouseButton::Right}, start);
  if (script.left_press) {
    send(ButtonPressed{MouseButton::Left}, start);
    send(ButtonReleased{MouseButton::Left}, start);
  }
  // Zero is a real instant, the very start of the motion; only a negative value falls back to the
  // script's own duration.
  const int until = at_ms >= 0 ? at_ms : script.elapsed_ms;
  // Intermediate frames come every 15 ms and stop short of the end. For 1000 ms they run from 15
  // to 990, and the redraw after the loop supplies 1000 itself; for 15 ms or less only that last
  // redraw is sent.
  for (int t = 15; t < until; t += 15) send(RedrawRequested{start + std::chrono::milliseconds(t)}, start);
  const Instant last = start + std::chrono::milliseconds(until);
  clock.set(last);
  send(RedrawRequested{last}, last);
  const auto theme = widget_theme(state);
  pw::OffscreenOptions options;
  options.background = theme->palette.background;
  // A borrowed pointer to the same text engine that measured the layout; text must stay alive
  // until rendering ends.
  options.text = text->get();
  auto written = pw::render_to_png(
      file, size, 1,
      [&](Renderer& renderer) {
        ThemeScope scope(theme);
        view.draw(renderer, cursor);
      },
      options);
  // The clock is a local object, so its pointer is withdrawn before the function can return. Doing
  // this ahead of the error check covers a failed write too.
  ui::set_motion_clock(nullptr);
  if (!written) {
    std::fprintf(stderr, "%s\n", written.error().message.c_str());
    return 1;
  }
  std::printf("wrote %s\n", pw::to_utf8(file.wstring()).c_str());
  return 0;
}

int shoot_widget_scenes(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  int failures = 0;
  for (const auto& scene : widget_scene_names()) {
    for (bool dark : {false, true}) {
      for (auto lang : {Language::English, Language::Chinese}) {
        const std::string name = scene + (dark ? "-dark" : "-light") +
                                 (lang == Language::Chinese ? "-zh" : "-en") + ".png";
        // A failed shot is counted and the rest still run. Each scene gives four files, for
        // example buttons-dark-zh.png.
        failures += shoot_widget_scene(widget_state(scene, lang, dark), -1,
                                       dir / pw::to_wide(name));
      }
    }
  }
  return failures == 0 ? 0 : 1;
}

namespace {

// What the flow's user sees change: the first hover fade, the check mark, the open menu, the
// picker's dropdown and its highlight.
struct Seen {
  // In these three fields -1 means not observed yet, which differs from 0 for closed or unhovered.
  // It lets the first poll record a resting state without reporting it.
  int hover = -1;
  int menu = -1;
  int select = -1;
  std::optional<ui::AppPickerState> picker;
};

std::string highlight_text(const std::optional<std::size_t>& hovered) {
  return hovered ? std::to_string(*hovered) : std::string("none");
}

// The picker's dropdown opening and closing, and its highlight while open.
void report_picker(const ui::AppPickerState& now, std::optional<ui::AppPickerState>& seen,
                   const std::function<void(const std::string&)>& report) {
  // An empty seen counts as closed, so a picker first met closed reports nothing. It also makes
  // the later seen->hovered read valid, since that is reached only when was_open is true.
  const bool was_open = seen && seen->open;
  if (now.open != was_open) report(now.open ? "picker open" : "picker closed");
  // Opening reports the highlight at once, even as "none"; after that only a change does.
  if (now.open && (!was_open || seen->hovered != now.hovered))
    report("picker highlight " + highlight_text(now.hovered));
  seen = now;
}

// Visits a node before its children, in order, so a visitor that keeps its first match gets the
// earliest one in the tree.
void walk(Tree& tree, const std::function<void(Tree&)>& visit) {
  visit(tree);
  for (Tree& child : tree.children) walk(child, visit);
}

}  // namespace

int run_widgets_window(const WidgetsState& initial, int seconds,
                       const std::function<void(const std::string&)>& report) {
  ui::set_animations_enabled(true);
  auto program = std::make_unique<Program<WidgetsState, WidgetsMessage>>(
      [initial] { return std::pair{initial, Task::none()}; },
      [report](WidgetsState& s, WidgetsMessage m) {
        report(apply_widgets(s, std::move(m)));
        return Task::none();
      },
      [](const WidgetsState& s) { return widgets_view(s); }, nullptr);
  program->with_theme([](const WidgetsState& s) { return widget_theme(s); });
  program->with_text_locale([](const WidgetsState& s) { return std::string(locale_of(s.language)); });
  pw::WindowOptions options;
  options.title = "Quellmark widgets";
  options.size = widget_scene_size(initial.scene);
  options.min_size = {400, 300};
  auto host = pw::WindowHost::open(std::move(program), options);
  if (!host) {
    std::fprintf(stderr, "%s\n", host.error().message.c_str());
    return 1;
  }
  char opened[64];
  std::snprintf(opened, sizeof opened, "window %p", static_cast<void*>((*host)->hwnd()));
  report(opened);
  Seen seen;
  pw::WindowHost& window = **host;
  window.run_until(
      [&] {
        UserInterface* view = window.runtime().user_interface();
        // There may be no interface to inspect yet; this poll is skipped and seen stays as it was.
        if (view == nullptr) return false;
        const ui::MotionState* hover = nullptr;
        bool menu = false;
        bool select = false;
        walk(view->tree(), [&](Tree& t) {
          // Hover follows only the first motion state found, whereas menu and select are true if
          // any popover or pick list in the tree is open.
          if (hover == nullptr) hover = ui::motion_state(t);
          if (auto* p = t.state.get_if<ui::PopoverState>()) menu = menu || p->open;
          if (auto* p = t.state.get_if<ui::PickListState>()) select = select || p->open;
        });
        if ((select ? 1 : 0) != seen.select) {
          if (seen.select >= 0 || select) report(select ? "select open" : "select closed");
          seen.select = select ? 1 : 0;
        }
        if (hover != nullptr) {
          const float v = hover->animation.current;
          // A fade still under way gives -1 and is ignored, so only its ends count. A value going
          // 0, 0.4, 1 reports "hover 1" once; one that turns back at 0.4 reports nothing.
          const int settled = v >= 1.0f ? 1 : v <= 0.0f ? 0 : -1;
          if (settled >= 0 && settled != seen.hover) {
            if (seen.hover >= 0 || settled == 1) report("hover " + std::to_string(settled));
            seen.hover = settled;
          }
        }
        if ((menu ? 1 : 0) != seen.menu) {
          if (seen.menu >= 0 || menu) report(menu ? "menu open" : "menu closed");
          seen.menu = menu ? 1 : 0;
        }
        if (const ui::AppPickerState* picker = find_picker_state(view->tree()))
          report_picker(*picker, seen.picker, report);
        // Never asks to stop: the callback only observes, and the time limit bounds the run.
        return false;
      },
      std::chrono::seconds(seconds));
  return 0;
}

int bench_rule_table() {
  auto text = pw::DWriteText::create("en-us");
  if (!text) return 1;
  using clock = std::chrono::steady_clock;
  constexpr int kFrames = 20;
  const Size window{1120, 760};
  double top_ms = 0, middle_ms = 0;
  auto file = std::filesystem::temp_directory_path() / "quellmark-gallery-rules.png";
  pw::OffscreenOptions options;
  options.background = Theme::light()->palette.background;
  options.text = text->get();
  // The timing runs inside the draw callback because that is where a Renderer is available; the
  // image itself is a by-product and is deleted afterwards.
  auto drawn = pw::render_to_png(
      file, window, 1,
      [&](Renderer& renderer) {
        ThemeScope theme(Theme::light());
        CachedTextMeasurer measurer(**text);
        for (int pass = 0; pass < 2; ++pass) {
          Tree cache;
          std::optional<Vector> offset;
          const auto t0 = clock::now();
          for (int i = 0; i < kFrames; ++i) {
            UserInterface view(rule_table_bench_view(1000), window, std::move(cache), measurer);
            // Scrolling happens once, on the second pass's first frame. offset serves only as a
            // done flag, and the scroll position reaches later frames through the cached tree.
            if (pass == 1 && !offset) {
              // Scrolled to the middle of the table.
              struct ToMiddle final : CollectingOperation {
                void scrollable(ScrollableState& s, const WidgetId* id, const Rectangle&,
                                const Rectangle& content) override {
                  // The id may be null, so it is tested before its name is read.
                  if (id && id->name == "rule-table-scroll") s.scroll_to({0, content.height / 2});
                }
                void finish() override {}
              } to_middle;
              view.operate(to_middle);
              offset = Vector{};
            }
            view.draw(renderer, Cursor::unavailable());
            // Must follow the draw, as it consumes the view; without it each frame would start
            // from an empty tree and lose the scroll position.
            cache = std::move(view).into_cache();
          }
          // Averages building, layout and drawing over the 20 frames, so 50 ms in total gives 2.5
          // ms per frame.
          const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count() / kFrames;
          (pass == 0 ? top_ms : middle_ms) = ms;
        }
      },
      options);
  std::filesystem::remove(file);
  if (!drawn) return 1;
  std::printf("rule table 1000 rows: top %.2f ms per frame, middle %.2f ms per frame\n", top_ms,
              middle_ms);
  return 0;
}

}  // namespace quellmark::gallery
