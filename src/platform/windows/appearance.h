#pragma once

// Windows' appearance through the Windows Runtime UISettings class.

#include "platform/appearance.h"

namespace quellmark::platform::windows {

class WindowsAppearance final : public AppearanceSource {
 public:
  Result<SystemAppearance, std::string> read_appearance() override;
};

}  // namespace quellmark::platform::windows
