// The widget gallery program, for tests only. It photographs scenes offscreen, shows them in a
// real window that scripted input can drive, and times frames.
//
//   quellmark_gallery --list
//   quellmark_gallery --shot SCENE [--theme light|dark] [--lang en|zh] [--scale S] --out FILE
//   quellmark_gallery --all DIR          every scene in both themes and languages
//   quellmark_gallery --window [--theme ..] [--lang ..] [--seconds N]
//   quellmark_gallery --bench [--runs N]  text runs, the rule table, home and the process list,
//                                         frame times
//   quellmark_gallery --strings DIR      the longest text of every area at 380 and 228 px,
//                                        both themes and languages
//   quellmark_gallery --table DIR [--lang en|zh] [--theme ..]   the whole table in pages
//   quellmark_gallery --wording DIR      the rows of the Chinese wording rules at 380 px, both
//                                        themes and languages
//   quellmark_gallery --root DIR         the window's root view in each state, themes, languages
//   quellmark_gallery --frame DIR        the main window frame in each scene, themes, languages
//   quellmark_gallery --pages DIR        whole pages of the content column, themes, languages
//   quellmark_gallery --features DIR     the feature pages and their editors, themes, languages
//   quellmark_gallery --default-window DIR   the pages of --pages and --features at the window's
//                                        default size (the page column a 1120 by 760 window gives
//                                        the page as it opens, as tall as the page), themes,
//                                        languages
//   quellmark_gallery --least-window DIR     the same at the window's least size, 900 by 620;
//                                        both put the whole-window scenes as tall as their
//                                        pages in DIR/whole, and a few pages in the whole
//                                        frame at the window's size in DIR/frame
//   quellmark_gallery --in-frame DIR     a few pages in the whole frame at the window's default
//                                        and least sizes, in DIR/1120x760 and DIR/900x620
//   quellmark_gallery --widgets DIR      every shared-widget scene in both themes and languages
//   quellmark_gallery --widget-shot SCENE [--theme ..] [--lang ..] [--at MS] --out FILE
//   quellmark_gallery --widgets-window [--scene SCENE] [--theme ..] [--lang ..] [--seconds N]
//                     [--log FILE]      the flow scene, or the one named, in a real window
//   quellmark_gallery --layout-check     every text of every scene cut by its box, and what lies
//                                        past the window's edges, a line each

#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/windows/d2d_renderer.h"
#include "platform/windows/dwrite_text.h"
#include "platform/windows/offscreen_png.h"
#include "platform/windows/offscreen_view.h"
#include "platform/windows/wide.h"
#include "platform/windows/window_host.h"
#include "support/toolkit/regions.h"
#include "toolkit/runtime.h"
#include "toolkit/user_interface.h"
#include "windows/gallery/gallery.h"
#include "windows/gallery/adaptive_scenes.h"
#include "windows/gallery/feature_scenes.h"
#include "windows/gallery/page_scenes.h"
#include "windows/gallery/process_scenes.h"
#include "windows/gallery/frame_scenes.h"
#include "windows/gallery/layout_check.h"
#include "windows/gallery/root_scenes.h"
#include "windows/gallery/strings_scene.h"
#include "windows/gallery/widgets_scene.h"
#include "windows/gallery/widgets_shots.h"

namespace {

using namespace quellmark;
namespace pw = quellmark::platform::windows;

struct Options {
  std::string mode;
  std::string scene = "controls";
  bool dark = false;
  gallery::Language language = gallery::Language::English;
  float scale = 1;
  std::string out;
  int seconds = 60;
  int runs = 500;
  std::string log;  // where the window's changes are written, besides standard output
  int at_ms = -1;   // when a widget shot is taken on the hand-driven clock; -1 for settled
};

// Lines the window mode reports; a test reads them from the log file while the window runs.
FILE* g_log = nullptr;
void report(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  if (g_log != nullptr) {
    std::fprintf(g_log, "%s\n", line.c_str());
    std::fflush(g_log);
  }
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--list" || a == "--window" || a == "--bench" || a == "--layout-check") {
      o.mode = a.substr(2);
    } else if (a == "--shot") {
      o.mode = "shot";
      o.scene = next();
    } else if (a == "--widgets-window") {
      o.mode = "widgets-window";
      o.scene = gallery::kFlowScene;
    } else if (a == "--widget-shot") {
      o.mode = "widget-shot";
      o.scene = next();
    } else if (a == "--scene") {
      o.scene = next();
    } else if (a == "--at") {
      o.at_ms = std::atoi(next().c_str());
    } else if (a == "--all" || a == "--strings" || a == "--table" || a == "--wording" ||
               a == "--widgets" ||
               a == "--root" || a == "--pages" || a == "--features" || a == "--frame" ||
               a == "--default-window" || a == "--least-window" || a == "--in-frame") {
      o.mode = a.substr(2);
      o.out = next();
    } else if (a == "--theme") {
      o.dark = next() == "dark";
    } else if (a == "--lang") {
      o.language = next() == "zh" ? gallery::Language::Chinese : gallery::Language::English;
    } else if (a == "--scale") {
      o.scale = std::strtof(next().c_str(), nullptr);
    } else if (a == "--out") {
      o.out = next();
    } else if (a == "--seconds") {
      o.seconds = std::atoi(next().c_str());
    } else if (a == "--log") {
      o.log = next();
    } else if (a == "--runs") {
      o.runs = std::atoi(next().c_str());
    } else {
      std::fprintf(stderr, "Unknown argument: %s\n", a.c_str());
      return false;
    }
  }
  return !o.mode.empty() && o.scale > 0;
}

int shot(const gallery::State& state, float scale, const std::filesystem::path& file) {
  auto text = pw::DWriteText::create(gallery::locale_of(state.language));
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().message.c_str());
    return 1;
  }
  pw::ViewShot shot;
  shot.size = gallery::scene_size();
  shot.scale = scale;
  shot.theme = gallery::theme_of(state);
  shot.pointer = gallery::pointer_of(state.scene);
  shot.text = text->get();
  auto written = pw::render_view_to_png(file, gallery::view(state), shot);
  if (!written) {
    std::fprintf(stderr, "%s\n", written.error().message.c_str());
    return 1;
  }
  std::printf("wrote %s\n", pw::to_utf8(file.wstring()).c_str());
  return 0;
}

// A view as tall as its content, `width` wide, photographed in the state's theme and language.
int shot_texts(toolkit::Element (*build)(const std::vector<std::string_view>&, std::string_view,
                                         float),
               const std::vector<std::string_view>& keys, float column, bool dark,
               gallery::Language language, const std::filesystem::path& file) {
  const char* locale = language == gallery::Language::Chinese ? "zh-TW" : "en";
  auto text = pw::DWriteText::create(gallery::locale_of(language));
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().message.c_str());
    return 1;
  }
  const float width = column + 2 * gallery::kScenePadding;
  const auto laid_out = gallery::lay_out(build(keys, locale, column), width, **text);
  gallery::State state;
  state.dark = dark;
  pw::ViewShot shot;
  shot.size = {width, std::ceil(laid_out.height)};
  shot.theme = gallery::theme_of(state);
  shot.text = text->get();
  auto written = pw::render_view_to_png(file, build(keys, locale, column), shot);
  if (!written) {
    std::fprintf(stderr, "%s\n", written.error().message.c_str());
    return 1;
  }
  std::printf("wrote %s\n", pw::to_utf8(file.wstring()).c_str());
  return 0;
}

// The texts of the keys `keys_of` picks for each language at `column`, in both themes and
// languages, named PREFIX-THEME-LANG.png.
int texts_in_every_look(const std::filesystem::path& dir, const std::string& prefix,
                        std::vector<std::string_view> (*keys_of)(std::string_view locale),
                        float column) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  int failures = 0;
  for (bool dark : {false, true}) {
    for (auto lang : {gallery::Language::English, gallery::Language::Chinese}) {
      const bool zh = lang == gallery::Language::Chinese;
      const std::string name = prefix + (dark ? "-dark" : "-light") + (zh ? "-zh" : "-en") + ".png";
      failures += shot_texts(gallery::texts_view, keys_of(zh ? "zh-TW" : "en"), column, dark,
                             lang, dir / name);
    }
  }
  return failures;
}

int strings(const Options& o) {
  int failures = 0;
  for (float column : {gallery::kMainColumnWidth, gallery::kSidePanelWidth}) {
    failures += texts_in_every_look(pw::to_wide(o.out),
                                    "longest-" + std::to_string(static_cast<int>(column)),
                                    gallery::longest_keys, column);
  }
  return failures == 0 ? 0 : 1;
}

int wording(const Options& o) {
  const int failures =
      texts_in_every_look(pw::to_wide(o.out), "wording",
                          [](std::string_view) { return gallery::wording_keys(); },
                          gallery::kMainColumnWidth);
  return failures == 0 ? 0 : 1;
}

int table(const Options& o) {
  std::filesystem::path dir = pw::to_wide(o.out);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const bool zh = o.language == gallery::Language::Chinese;
  auto text = pw::DWriteText::create(gallery::locale_of(o.language));
  if (!text) return 1;
  const auto pages =
      gallery::table_pages(zh ? "zh-TW" : "en", gallery::kMainColumnWidth, 1400, **text);
  int failures = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "table-%s-%02zu.png", zh ? "zh" : "en", i + 1);
    failures += shot_texts(gallery::texts_view, pages[i], gallery::kMainColumnWidth, o.dark,
                           o.language, dir / name);
  }
  return failures == 0 ? 0 : 1;
}

// Every scene of a set in both themes and languages, in the application's theme, named
// SCENE-THEME-LANG.png.
// A scene set's size: one for all its scenes, or one per scene.
struct SceneSize {
  SceneSize(toolkit::Size fixed) : of([fixed](const std::string&) { return fixed; }) {}
  template <class F>
    requires std::is_invocable_r_v<toolkit::Size, F, const std::string&>
  SceneSize(F per_scene) : of(std::move(per_scene)) {}
  toolkit::Size operator()(const std::string& scene) const { return of(scene); }
  std::function<toolkit::Size(const std::string&)> of;
};

// `pressed` names, for a scene, the container whose middle the pointer presses before the shot;
// `rested`, the one it rests on unpressed.
int app_themed_shots(const std::filesystem::path& dir, const std::vector<std::string>& scenes,
                     const SceneSize& size,
                     toolkit::Element (*build)(const std::string& scene, bool chinese),
                     std::optional<toolkit::Point> (*pointer)(const std::string& scene) = nullptr,
                     std::string (*pressed)(const std::string& scene) = nullptr,
                     std::string (*rested)(const std::string& scene) = nullptr) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  int failures = 0;
  for (const auto& scene : scenes) {
    for (bool dark : {false, true}) {
      for (bool chinese : {false, true}) {
        auto text = pw::DWriteText::create(chinese ? "zh-tw" : "en-us");
        if (!text) return 1;
        pw::ViewShot shot;
        shot.size = size(scene);
        shot.theme = gallery::root_theme(dark);
        shot.text = text->get();
        if (pointer != nullptr) shot.pointer = pointer(scene);
        const std::string press = pressed != nullptr ? pressed(scene) : "";
        const std::string rest = rested != nullptr ? rested(scene) : "";
        if (const std::string id = press.empty() ? rest : press; !id.empty()) {
          toolkit::CachedTextMeasurer measurer(*text->get());
          shot.pointer = gallery::centre_of(build(scene, chinese), size(scene), measurer, id);
          if (!shot.pointer) {
            std::fprintf(stderr, "%s shows no %s\n", scene.c_str(), id.c_str());
            ++failures;
            continue;
          }
          shot.press = !press.empty();
        }
        const auto file = dir / gallery::root_shot_name(scene, dark, chinese);
        auto written = pw::render_view_to_png(file, build(scene, chinese), shot);
        if (!written) {
          std::fprintf(stderr, "%s\n", written.error().message.c_str());
          ++failures;
        }
      }
    }
  }
  return failures == 0 ? 0 : 1;
}

int window(const Options& o) {
  if (!o.log.empty()) g_log = _wfopen(pw::to_wide(o.log).c_str(), L"wb");
  gallery::State initial;
  initial.dark = o.dark;
  initial.language = o.language;
  auto program = std::make_unique<toolkit::Program<gallery::State, gallery::Message>>(
      [initial] {
        return std::pair{initial, toolkit::Task::none()};
      },
      [](gallery::State& s, gallery::Message m) {
        report(gallery::apply(s, m));
        return toolkit::Task::none();
      },
      [](const gallery::State& s) { return gallery::view(s); }, nullptr);
  program->with_theme([](const gallery::State& s) { return gallery::theme_of(s); });
  program->with_text_locale(
      [](const gallery::State& s) { return std::string(gallery::locale_of(s.language)); });
  // Closing asks; the gallery only reports it, as the product's window does.
  struct Closing final : toolkit::Application {
    std::unique_ptr<toolkit::Application> inner;
    toolkit::Task boot() override { return inner->boot(); }
    toolkit::Task update(toolkit::AnyMessage m) override {
      if (m.is<toolkit::WindowId>()) {
        report("close requested");
        return toolkit::Task::none();
      }
      return inner->update(std::move(m));
    }
    toolkit::Element view() override { return inner->view(); }
    toolkit::Subscription subscription() override {
      return toolkit::Subscription::close_requests();
    }
    std::shared_ptr<const toolkit::Theme> theme() override { return inner->theme(); }
  };
  auto app = std::make_unique<Closing>();
  app->inner = std::move(program);
  pw::WindowOptions options;
  options.title = "Quellmark gallery";
  options.size = gallery::scene_size();
  options.min_size = {400, 300};
  auto host = pw::WindowHost::open(std::move(app), options);
  if (!host) {
    std::fprintf(stderr, "%s\n", host.error().message.c_str());
    return 1;
  }
  char opened[64];
  std::snprintf(opened, sizeof opened, "window %p", static_cast<void*>((*host)->hwnd()));
  report(opened);
  (*host)->run_until(nullptr, std::chrono::seconds(o.seconds));
  return 0;
}

int bench(const Options& o) {
  auto text = pw::DWriteText::create("en-us");
  if (!text) return 1;
  using clock = std::chrono::steady_clock;
  double first_ms = 0, steady_ms = 0, layout_ms = 0;
  constexpr int kSteadyFrames = 20;
  auto file = std::filesystem::temp_directory_path() / "quellmark-gallery-bench.png";
  pw::OffscreenOptions options;
  options.background = toolkit::Theme::light()->palette.background;
  options.text = text->get();
  auto drawn = pw::render_to_png(
      file, {800, 600}, 1,
      [&](toolkit::Renderer& renderer) {
        toolkit::ThemeScope theme(toolkit::Theme::light());
        auto t0 = clock::now();
        toolkit::CachedTextMeasurer measurer(**text);
        toolkit::UserInterface ui(gallery::text_runs_view(o.runs, gallery::Language::English),
                                  {800, 600}, toolkit::Tree(), measurer);
        auto laid_out = clock::now();
        ui.draw(renderer, toolkit::Cursor::unavailable());
        auto t1 = clock::now();
        layout_ms = std::chrono::duration<double, std::milli>(laid_out - t0).count();
        for (int i = 0; i < kSteadyFrames; ++i)
          ui.draw(renderer, toolkit::Cursor::unavailable());
        auto t2 = clock::now();
        first_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        steady_ms = std::chrono::duration<double, std::milli>(t2 - t1).count() / kSteadyFrames;
      },
      options);
  std::filesystem::remove(file);
  if (!drawn) {
    std::fprintf(stderr, "%s\n", drawn.error().message.c_str());
    return 1;
  }
  std::printf("text runs %d: first frame %.2f ms, steady redraw %.2f ms (layout %.2f ms)\n", o.runs,
              first_ms, steady_ms, layout_ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: see the comment at the top of gallery/main.cpp\n");
    return 2;
  }
  if (o.mode == "list") {
    for (const auto& name : gallery::scene_names())
      std::printf("%s\n", name.c_str());
    return 0;
  }
  if (o.mode == "shot") {
    if (!gallery::is_scene(o.scene) || o.out.empty()) return 2;
    gallery::State state;
    state.scene = o.scene;
    state.dark = o.dark;
    state.language = o.language;
    return shot(state, o.scale, pw::to_wide(o.out));
  }
  if (o.mode == "all") {
    std::filesystem::path dir = pw::to_wide(o.out);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    int failures = 0;
    for (const auto& scene : gallery::scene_names()) {
      for (bool dark : {false, true}) {
        for (auto lang : {gallery::Language::English, gallery::Language::Chinese}) {
          gallery::State state;
          state.scene = scene;
          state.dark = dark;
          state.language = lang;
          std::string name = scene + (dark ? "-dark" : "-light") +
                             (lang == gallery::Language::Chinese ? "-zh" : "-en") + ".png";
          failures += shot(state, o.scale, dir / name);
        }
      }
    }
    return failures == 0 ? 0 : 1;
  }
  if (o.mode == "layout-check") {
    const std::vector<gallery::LayoutProblem> problems = gallery::layout_problems();
    for (const gallery::LayoutProblem& problem : problems) std::printf("%s\n", problem.line.c_str());
    std::printf("%zu problems\n", problems.size());
    return problems.empty() ? 0 : 1;
  }
  if (o.mode == "strings") return strings(o);
  if (o.mode == "table") return table(o);
  if (o.mode == "wording") return wording(o);
  if (o.mode == "root")
    return app_themed_shots(pw::to_wide(o.out), gallery::root_scene_names(),
                            [](const std::string&) { return gallery::root_scene_size(); },
                            gallery::root_scene_view);
  if (o.mode == "frame")
    return app_themed_shots(pw::to_wide(o.out), gallery::frame_scene_names(),
                            [](const std::string&) { return gallery::frame_scene_size(); },
                            gallery::frame_scene_view, gallery::frame_scene_pointer);
  if (o.mode == "pages") {
    const int by_activity = app_themed_shots(pw::to_wide(o.out), gallery::page_scene_names(),
                                             gallery::page_scene_size, gallery::page_scene_view);
    const int priority =
        app_themed_shots(pw::to_wide(o.out), gallery::priority_page_scene_names(),
                         gallery::priority_page_scene_size(), gallery::page_scene_view);
    // The Adaptive Engine page in the whole window: its tabs tall enough for their open
    // sections, its editor at the usual height.
    const int adaptive =
        app_themed_shots(pw::to_wide(o.out), gallery::adaptive_page_scene_names(),
                         gallery::adaptive_page_scene_size(), gallery::adaptive_scene_view) |
        app_themed_shots(pw::to_wide(o.out), gallery::adaptive_editor_scene_names(),
                         gallery::adaptive_editor_scene_size(), gallery::adaptive_scene_view);
    int windows = 0;
    for (const gallery::WindowSceneSet& set : gallery::window_scene_sets())
      windows |= app_themed_shots(pw::to_wide(o.out), set.names, set.size,
                                  gallery::window_scene_view, set.pointer);
    const int power_plans =
        app_themed_shots(pw::to_wide(o.out), gallery::power_plan_scene_names(),
                         gallery::power_plan_scene_size(), gallery::power_plan_scene_view,
                         nullptr, gallery::power_plan_scene_pressed,
                         gallery::power_plan_scene_rested);
    for (int result : {by_activity, priority, adaptive, windows, power_plans})
      if (result != 0) return result;
    return 0;
  }
  if (o.mode == "default-window" || o.mode == "least-window") {
    // Whole-window scenes at 1120 by 760 (or the least 900 by 620); pages, side panels and
    // dialogs as that window shows them when it opens, the sidebar and the side panel expanded;
    // pages as tall as they are.
    const toolkit::Size window =
        o.mode == "least-window" ? gallery::kLeastWindow : gallery::kDefaultWindow;
    auto opening = [window](Page (*page)(const std::string&), SceneSize own) {
      return [window, page, own](const std::string& scene) {
        if (scene == "process-rulesets-all") return own(scene);
        const toolkit::Size size = gallery::opening_size(window, scene, page(scene));
        if (gallery::scene_part(scene) == gallery::ScenePart::Window) return size;
        return toolkit::Size{size.width, own(scene).height};
      };
    };
    const auto dir = pw::to_wide(o.out);
    int failed = 0;
    failed |= app_themed_shots(dir, gallery::page_scene_names(),
                               opening(gallery::page_scene_page, gallery::page_scene_size),
                               gallery::page_scene_view);
    failed |= app_themed_shots(dir, gallery::priority_page_scene_names(),
                               opening(gallery::page_scene_page,
                                       gallery::priority_page_scene_size()),
                               gallery::page_scene_view);
    failed |= app_themed_shots(dir, gallery::feature_scene_names(),
                               opening(gallery::feature_scene_page, gallery::feature_scene_size()),
                               gallery::feature_scene_view);
    failed |= app_themed_shots(dir, gallery::adaptive_page_scene_names(), window,
                               gallery::adaptive_scene_view);
    failed |= app_themed_shots(dir, gallery::power_plan_scene_names(), window,
                               gallery::power_plan_scene_view, nullptr,
                               gallery::power_plan_scene_pressed,
                               gallery::power_plan_scene_rested);
    // The same whole-window scenes as wide as the window and as tall as their pages, in
    // DIR/whole: what lies below the fold, laid out at the window's width.
    const toolkit::Size whole{window.width, gallery::adaptive_page_scene_size().height};
    failed |= app_themed_shots(std::filesystem::path(dir) / L"whole", gallery::adaptive_page_scene_names(), whole,
                               gallery::adaptive_scene_view);
    failed |= app_themed_shots(std::filesystem::path(dir) / L"whole", gallery::power_plan_scene_names(), whole,
                               gallery::power_plan_scene_view);
    // Pages in the whole frame at the window's own size: the side panel's content above its
    // footer, Add beside a browsed path.
    failed |= app_themed_shots(std::filesystem::path(dir) / L"frame",
                               gallery::page_in_frame_scene_names(), window,
                               gallery::page_in_frame_scene_view);
    return failed;
  }
  if (o.mode == "in-frame") {
    int failed = 0;
    for (const toolkit::Size window : {gallery::kDefaultWindow, gallery::kLeastWindow}) {
      const std::wstring size = std::to_wstring(static_cast<int>(window.width)) + L"x" +
                                std::to_wstring(static_cast<int>(window.height));
      failed |= app_themed_shots(std::filesystem::path(pw::to_wide(o.out)) / size,
                                 gallery::page_in_frame_scene_names(), window,
                                 gallery::page_in_frame_scene_view);
    }
    return failed;
  }
  if (o.mode == "features")
    return app_themed_shots(pw::to_wide(o.out), gallery::feature_scene_names(),
                            gallery::feature_scene_size(), gallery::feature_scene_view);
  if (o.mode == "window") return window(o);
  if (o.mode == "bench") {
    const int code = bench(o);
    if (code != 0) return code;
    const int rules = gallery::bench_rule_table();
    if (rules != 0) return rules;
    const auto home = gallery::time_home_frames(10);
    if (!home) {
      std::fprintf(stderr, "%s\n", home.error().message.c_str());
      return 1;
    }
    for (const gallery::HomeFrameTimes& t : *home)
      std::printf("%s %.0fx%.0f: first frame %.2f ms, median frame %.2f ms of %d (view and layout "
                  "%.2f ms)\n",
                  t.scene.c_str(), t.size.width, t.size.height, t.first_ms, t.median_ms,
                  t.frames, t.median_layout_ms);
    for (const std::size_t processes : {std::size_t{1000}, std::size_t{10000}}) {
      const auto list = gallery::time_process_list_frames(processes, 20);
      if (!list) {
        std::fprintf(stderr, "%s\n", list.error().message.c_str());
        return 1;
      }
      std::printf("process list 1120x760, %zu rows scrolled to the middle: first frame %.2f ms, "
                  "median frame %.2f ms of %d (view and layout %.2f ms), rows built %zu\n",
                  list->processes, list->first_ms, list->median_ms, list->frames,
                  list->median_layout_ms, list->rows_built);
    }
    return 0;
  }
  if (o.mode == "widgets") return gallery::shoot_widget_scenes(pw::to_wide(o.out));
  if (o.mode == "widget-shot") {
    if (!gallery::is_widget_scene(o.scene) || o.out.empty()) return 2;
    return gallery::shoot_widget_scene(gallery::widget_state(o.scene, o.language, o.dark), o.at_ms,
                                       pw::to_wide(o.out));
  }
  if (o.mode == "widgets-window") {
    if (!gallery::is_widget_scene(o.scene)) return 2;
    if (!o.log.empty()) g_log = _wfopen(pw::to_wide(o.log).c_str(), L"wb");
    return gallery::run_widgets_window(gallery::widget_state(o.scene, o.language, o.dark),
                                       o.seconds, report);
  }
  return 2;
}
