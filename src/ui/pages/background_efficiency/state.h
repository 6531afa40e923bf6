#pragma once

// The Background Efficiency page: the feature switch and the two detection layers, the efficiency
// mode per window scope, the aggressiveness of the built-in protection, and the custom rules.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "observation/running_apps.h"
#include "platform/path_resolver.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/widget.h"
#include "ui/page_outcome.h"

namespace quellmark {

struct BackgroundEfficiencyPageState {
  std::string search_text;
  // By window scope: 0 Foreground Detection, 1 Visible Window Detection, 2 the feature itself.
  std::array<bool, 3> expanded{};
};

struct BackgroundEfficiencyMessage {
  struct SetEnabled {
    bool on = false;
  };
  // Kind 0 foreground, 1 visible window.
  struct SetDetection {
    std::uint8_t kind = 0;
    bool on = false;
  };
  struct SetEfficiencyMode {
    std::uint8_t scope = 0;
    bool on = false;
  };
  struct SetAggressiveness {
    EfficiencyAggressiveness value = EfficiencyAggressiveness::Safe;
  };
  struct SearchChanged {
    std::string text;
  };
  struct PickExecutable {};
  struct AddRule {};
  struct SetRuleEnabled {
    std::size_t index = 0;
    bool on = false;
  };
  struct SetRuleMode {
    std::size_t index = 0;
    std::uint8_t scope = 0;
    TriState mode = TriState::Default;
  };
  // Every rule with exactly this path goes.
  struct RemoveRule {
    std::string executable_path;
  };
  struct ToggleSection {
    std::uint8_t scope = 0;
  };
  std::variant<SetEnabled, SetDetection, SetEfficiencyMode, SetAggressiveness, SearchChanged,
               PickExecutable, AddRule, SetRuleEnabled, SetRuleMode, RemoveRule, ToggleSection>
      value;

};

// Edits `settings`; PickExecutable changes nothing here.
void update_background_efficiency(BackgroundEfficiencyPageState& page, Settings& settings,
                                  const BackgroundEfficiencyMessage& message,
                                  platform::PathResolver& paths);
// The page's update: Browse asks for the file picker, the rest edits the edited profile.
PageOutcome update_background_efficiency(BackgroundEfficiencyPageState& page, SettingsStore& store,
                                         const BackgroundEfficiencyMessage& message,
                                         platform::PathResolver& paths);

toolkit::Element background_efficiency_page_view(const BackgroundEfficiencyPageState& page,
                                                 const Settings& settings,
                                                 std::span<const RunningApp> running_apps,
                                                 platform::PathResolver& paths);

inline constexpr const char* kBackgroundEfficiencySearchId = "background_efficiency.search";
inline constexpr const char* kBackgroundEfficiencyAddId = "background_efficiency.add";
// The header of the section of a window scope (2 is the feature's own switch).
std::string background_efficiency_section_id(std::uint8_t scope);
// The on/off switch in that section's header.
std::string background_efficiency_switch_id(std::uint8_t scope);

}  // namespace quellmark
