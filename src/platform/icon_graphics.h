#pragma once

// The shell and GDI calls that draw an executable's own icon into a bitmap, one call each, so
// the drawing steps and their clean-up are decided (and tested) above the seam. Handles are
// opaque numbers; 0 means none.

#include <cstdint>
#include <optional>

#include "platform/processes.h"

namespace quellmark::platform {

class IconGraphics {
 public:
  using Handle = std::uintptr_t;

  struct DibSection {
    Handle bitmap = 0;
    std::uint8_t* pixels = nullptr;  // width x height x 4 bytes, owned by the bitmap
  };

  virtual ~IconGraphics() = default;
  // The large icon at index 0 of the file, `size` pixels square (SHDefExtractIconW); 0 on failure.
  virtual Handle extract_icon(const NativePath& path, int size) = 0;
  // A memory device context compatible with the screen; 0 on failure.
  virtual Handle create_memory_dc() = 0;
  // A 32-bit top-down DIB section; none on failure or without pixel memory.
  virtual std::optional<DibSection> create_dib_section(Handle dc, int width, int height) = 0;
  // The object selected before; 0 on failure.
  virtual Handle select_object(Handle dc, Handle object) = 0;
  virtual bool draw_icon(Handle dc, Handle icon, int size) = 0;
  virtual void delete_object(Handle object) = 0;
  virtual void delete_dc(Handle dc) = 0;
  virtual void destroy_icon(Handle icon) = 0;
};

}  // namespace quellmark::platform
