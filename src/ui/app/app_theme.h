#pragma once

// The interface's one theme, "Quellmark", built from the appearance settings: the light or the
// dark palette, the accent as the primary colour, and the palette levels the styles read.

#include <memory>
#include <optional>

#include "platform/appearance.h"

#include "settings/general_settings.h"
#include "toolkit/theme.h"

namespace quellmark {

inline constexpr std::uint32_t kFallbackPrimary = 0x35BFFF;

// Without an appearance the system theme mode counts as light, the Windows accent as the
// fallback colour and the system animation mode as off.
std::shared_ptr<const toolkit::Theme> build_app_theme(
    const GeneralSettings& general, const std::optional<platform::SystemAppearance>& appearance);

// Reads Windows' appearance anew and builds from it; a failed read is reported on standard error.
std::shared_ptr<const toolkit::Theme> build_app_theme(const GeneralSettings& general,
                                                      platform::AppearanceSource& source);

}  // namespace quellmark
