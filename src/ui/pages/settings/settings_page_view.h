#pragma once

// The settings sub-pages and the About page: their drop-down options and the built-in accent
// palette, which the view and its tests share.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/enums.h"
#include "ui/widgets/select.h"

namespace quellmark {

inline constexpr std::array<std::uint32_t, 48> BUILT_IN_ACCENT_PALETTE = {
    0xA7E957, 0xC7F36D, 0x8FD14F, 0x65B741, 0x3F8F34, 0x2F6F34, 0xD8C75B, 0xFFC857,
    0xE0A93A, 0xB9802F, 0x8D6128, 0xFF8F5A, 0xE46845, 0xBB4C38, 0x8D382F, 0x6A2F2A,
    0x4FC3A5, 0x2AA889, 0x167C68, 0x0F5F54, 0x76D0B2, 0xA8D6A1, 0xD1E3A4, 0xF2E5A0,
    0xE8D7B2, 0xC7B58F, 0xA8946D, 0x786A50, 0x9BBF74, 0x7FA15D, 0x5D8048, 0x3F6038,
    0xD9A441, 0xBF8033, 0xA45F31, 0x7D452E, 0xD96F6A, 0xB85B58, 0x8D4645, 0x633839,
    0x8AA49A, 0x6F877D, 0x53665F, 0x3D4D47, 0xC1B897, 0xA8A07D, 0x837C61, 0x625D48,
};
inline constexpr std::size_t kSwatchesPerRow = 8;

std::string theme_mode_label(ThemeMode mode);
std::string animation_mode_label(AnimationMode mode);
std::string update_channel_label(UpdateChannel channel);

// The options of the five drop-downs, in their order, labelled in the current language (the
// language names in themselves).
std::vector<ui::LabeledChoice<Language>> language_options();
std::vector<ui::LabeledChoice<ThemeMode>> theme_options();
std::vector<ui::LabeledChoice<AnimationMode>> animation_options();
std::vector<ui::LabeledChoice<AccentSource>> accent_source_options();
std::vector<ui::LabeledChoice<UpdateChannel>> update_channel_options();

}  // namespace quellmark
