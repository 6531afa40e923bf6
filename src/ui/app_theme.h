#pragma once

// The interface's one theme, "Quellmark", built from the appearance settings: the light or the
// dark palette, the accent as the primary colour, and the palette levels the styles read.

#include <atomic>
#include <memory>

#include "settings/general_settings.h"
#include "toolkit/theme.h"

namespace quellmark {

inline constexpr std::uint32_t kFallbackPrimary = 0x35BFFF;

// Whether the animated widgets animate; written by build_app_theme.
std::atomic<bool>& animations_enabled();

// The system theme mode counts as light and the Windows accent as the fallback colour until the
// program reads Windows' appearance.
std::shared_ptr<const toolkit::Theme> build_app_theme(const GeneralSettings& general);

toolkit::Color color_of_rgb(std::uint32_t rgb);

}  // namespace quellmark
