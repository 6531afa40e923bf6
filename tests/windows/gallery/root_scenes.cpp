#include "windows/gallery/root_scenes.h"

#include "settings/general_settings.h"
#include "windows/gallery/feature_scenes.h"
#include "ui/app/app_theme.h"
#include "ui/pages/timer_resolution/state.h"
#include "ui/strings/strings.h"

namespace quellmark::gallery {

std::vector<std::string> root_scene_names() {
  return {"root-normal",         "root-status",  "root-asking",
          "root-asking-unsaved", "root-exiting", "root-timer-refusal"};
}

RootViewModel root_scene_model(const std::string& scene) {
  RootViewModel model;
  if (scene == "root-status") {
    // What Wine's start brings, in the language in use.
    model.status = fill_placeholders(translate_or_key("status.adaptive_power_plan_recovery_failed"),
                                     {"error"},
                                     {"PowerEnumerate failed at index 0 with error code 120."});
  } else if (scene == "root-asking") {
    model.exit_pending = true;
  } else if (scene == "root-asking-unsaved") {
    model.exit_pending = true;
    model.unsaved_changes = true;
  } else if (scene == "root-timer-refusal") {
    // Save pressed with a timer request that is no number.
    model.status = translate_or_key("unsaved.message");
  } else if (scene == "root-exiting") {
    model.exit_pending = true;
    model.exiting = true;
  }
  return model;
}

toolkit::Size root_scene_size() { return {1120, 760}; }

std::shared_ptr<const toolkit::Theme> root_theme(bool dark) {
  GeneralSettings general;
  general.theme_mode = dark ? ThemeMode::Dark : ThemeMode::Light;
  return build_app_theme(general, std::nullopt);
}

toolkit::Element root_scene_view(const std::string& scene, bool chinese) {
  set_current_locale(chinese ? "zh-TW" : "en");
  // The refusal over the page whose field it names, with that field's range tip shown.
  if (scene == "root-timer-refusal")
    return compose_root_view(feature_scene_view("timer-resolution-invalid", chinese),
                             root_scene_model(scene));
  return compose_root_view(page_stand_in(Page::Home), root_scene_model(scene));
}

std::optional<RootScenePrelude> root_scene_prelude(const std::string& scene, bool chinese) {
  if (scene != "root-timer-refusal") return std::nullopt;
  set_current_locale(chinese ? "zh-TW" : "en");
  // The field's tip is open under the pointer when Save is pressed (by its key).
  return RootScenePrelude{compose_root_view(feature_scene_view("timer-resolution-invalid", chinese),
                                            RootViewModel{}),
                          timer_resolution_value_id(2)};
}

std::string root_shot_name(const std::string& scene, bool dark, bool chinese) {
  return scene + (dark ? "-dark" : "-light") + (chinese ? "-zh" : "-en") + ".png";
}

}  // namespace quellmark::gallery
