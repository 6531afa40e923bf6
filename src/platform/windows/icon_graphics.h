#pragma once

#include "platform/icon_graphics.h"

namespace quellmark::platform::windows {

// Shell icon extraction and GDI drawing; safe on any thread, every object local to its caller.
class WindowsIconGraphics final : public IconGraphics {
 public:
  Handle extract_icon(const NativePath& path, int size) override;
  Handle create_memory_dc() override;
  std::optional<DibSection> create_dib_section(Handle dc, int width, int height) override;
  Handle select_object(Handle dc, Handle object) override;
  bool draw_icon(Handle dc, Handle icon, int size) override;
  void delete_object(Handle object) override;
  void delete_dc(Handle dc) override;
  void destroy_icon(Handle icon) override;
};

}  // namespace quellmark::platform::windows
