#include "windows/gallery/frame_scenes.h"

#include "settings/settings_compare.h"
#include "ui/app/app.h"
#include "ui/shell/frame.h"
#include "ui/shell/root_view.h"
#include "ui/strings/strings.h"
#include "windows/support/real_ui_services.h"

namespace quellmark::gallery {

std::vector<std::string> frame_scene_names() {
  return {"frame-feature", "frame-collapsed", "frame-update",
          "frame-unsaved", "frame-unsaved-by-activity", "frame-modal",
          "frame-priority-group", "frame-advanced-group"};
}

toolkit::Size frame_scene_size() { return {1280, 800}; }

std::string frame_shot_name(const std::string& scene, bool dark, bool chinese) {
  return scene + (dark ? "-dark" : "-light") + (chinese ? "-zh" : "-en") + ".png";
}

std::optional<toolkit::Point> frame_scene_pointer(const std::string& scene) {
  // Over the collapsed strip's Priority Control icon: below the search button and four entries.
  if (scene == "frame-collapsed") return toolkit::Point{28, 8 + 42 * 5 + 20};
  return std::nullopt;
}

struct FrameScene::Parts {
  testing::RealUiServices real;
  std::optional<AppState> state;
};

namespace {

Settings scene_settings(const std::string& scene, bool chinese) {
  Settings settings = default_settings();
  settings.general.language = chinese ? Language::ZhTw : Language::English;
  settings.general.show_enabled_feature_counts_in_sidebar = true;
  settings.general.navigation_collapsed = scene == "frame-collapsed";
  settings.memory_trim.enabled = true;
  settings.cpu_limiter.enabled = true;
  settings.advanced.show_advanced_controls = scene == "frame-advanced-group";
  return settings;
}

void set_up(AppState& s, const std::string& scene) {
  auto go = [&s](Page page) { testing::show_page(s, page); };
  if (scene == "frame-feature") {
    go(Page::MemoryTrim);
    s.feature_info_open = true;
  } else if (scene == "frame-collapsed") {
    go(Page::CpuLimiter);
  } else if (scene == "frame-update") {
    s.settings_ui.update_notice_visible = true;
    s.settings_ui.latest_version = "v2.4.0";
    s.settings_ui.release_url = "https://example.invalid/release";
  } else if (scene == "frame-unsaved") {
    go(Page::ProcessPriority);
    s.settings_differ = true;
  } else if (scene == "frame-unsaved-by-activity") {
    go(Page::ByActivity);
    s.settings_differ = true;
  } else if (scene == "frame-priority-group") {
    // The longest groups open, their last child chosen: at the least size the sidebar scrolls.
    go(Page::ProcessPriority);
    s.expanded_group = Page::PriorityControl;
  } else if (scene == "frame-advanced-group") {
    go(Page::AppSuspension);
    s.expanded_group = Page::Advanced;
  } else if (scene == "frame-modal") {
    go(Page::ByCpuLoad);
    s.settings.edit_profile([&s](Settings& edited) {
      update_power_rules(s.by_cpu_load_page, true, edited, s.power_plans,
                         PowerRulesMessage{PowerRulesMessage::AddRule{}});
    });
  }
}

}  // namespace

FrameScene::FrameScene(bool chinese, const std::function<void(Settings&)>& settings,
                       const std::function<void(AppState&)>& setup)
    : parts_(std::make_unique<Parts>()) {
  set_current_locale(chinese ? "zh-TW" : "en");
  Settings chosen = default_settings();
  chosen.general.language = chinese ? Language::ZhTw : Language::English;
  settings(chosen);
  parts_->state.emplace(parts_->real.services,
                        SettingsStore(std::move(chosen), std::nullopt, nullptr, nullptr, {}));
  setup(*parts_->state);
}

FrameScene::FrameScene(const std::string& scene, bool chinese)
    : FrameScene(
          chinese, [&](Settings& s) { s = scene_settings(scene, chinese); },
          [&](AppState& s) { set_up(s, scene); }) {}

FrameScene::~FrameScene() = default;

toolkit::Element frame_scene_view(const std::string& scene, bool chinese) {
  auto frame = std::make_shared<FrameScene>(scene, chinese);
  return toolkit::Responsive(
      [frame](toolkit::Size offered) { return frame->view_at(offered.width); });
}

std::unique_ptr<FrameScene> page_in_frame(const PageInFrame& shown, bool chinese) {
  return std::make_unique<FrameScene>(
      chinese,
      [](Settings& s) {
        for (Page page : all_pages())
          if (bool* on = feature_enabled_flag(s, page_id(page))) *on = true;
        s.advanced.show_advanced_controls = true;
      },
      [&shown](AppState& s) {
        testing::show_page(s, shown.page);
        s.side_panel_collapsed = shown.side_panel_closed;
        s.snapshot.gate_calls_missing = true;
        if (!shown.browsed.empty()) {
          if (shown.page == Page::ByForeground) s.by_foreground_page.search = shown.browsed;
          if (shown.page == Page::ByRunningApp) s.by_running_app_page.search = shown.browsed;
        }
        refresh_page_caches(s);
        if (shown.then) shown.then(s);
      });
}

std::vector<std::string> page_in_frame_scene_names() {
  return {"in-frame-memory-trim",           "in-frame-memory-trim-open",
          "in-frame-adaptive-engine",       "in-frame-by-foreground-browsed",
          "in-frame-by-running-app-browsed", "in-frame-by-cpu-load",
          "in-frame-by-time"};
}

toolkit::Element page_in_frame_scene_view(const std::string& scene, bool chinese) {
  PageInFrame shown;
  if (scene == "in-frame-memory-trim") shown.page = Page::MemoryTrim;
  if (scene == "in-frame-memory-trim-open") {
    shown.page = Page::MemoryTrim;
    shown.then = [](AppState& s) {
      for (std::uint8_t section : {0, 1})
        (void)app_update(s, msg::MemoryTrim{{MemoryTrimMessage::ToggleSection{section}}});
    };
  }
  if (scene == "in-frame-adaptive-engine") shown.page = Page::AdaptiveEngine;
  if (scene == "in-frame-by-foreground-browsed") shown = {Page::ByForeground, false, kBrowsedPath};
  if (scene == "in-frame-by-running-app-browsed") shown = {Page::ByRunningApp, false, kBrowsedPath};
  if (scene == "in-frame-by-cpu-load") shown.page = Page::ByCpuLoad;
  if (scene == "in-frame-by-time") shown.page = Page::ByTime;
  std::shared_ptr<FrameScene> frame = page_in_frame(shown, chinese);
  return toolkit::Responsive(
      [frame](toolkit::Size offered) { return frame->view_at(offered.width); });
}

toolkit::Element FrameScene::view() const {
  return toolkit::Responsive([this](toolkit::Size offered) { return view_at(offered.width); });
}

toolkit::Element FrameScene::view_at(float width) const { return app_view(*parts_->state, width); }

}  // namespace quellmark::gallery
