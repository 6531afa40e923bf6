#pragma once

// The interface's one theme, "Quellmark", built from the appearance settings: the light or the
// dark palette, the accent as the primary colour, and the palette levels the styles read.

#include <memory>

#include "settings/general_settings.h"
#include "toolkit/theme.h"

namespace quellmark {

inline constexpr std::uint32_t kFallbackPrimary = 0x35BFFF;

// The system theme mode counts as light and the Windows accent as the fallback colour until the
// program reads Windows' appearance.
std::shared_ptr<const toolkit::Theme> build_app_theme(const GeneralSettings& general);

}  // namespace quellmark
