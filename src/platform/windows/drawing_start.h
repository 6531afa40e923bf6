#pragma once

// The Direct2D render target that draws what the window's own rasteriser cannot, and a device
// made whole with a first frame drawn into it. The window draws on the CPU and makes a target only
// for an area the CPU could not draw: under Wine a target brings up an OpenGL rasteriser whose
// memory (some 150 MB while it draws, 30 MB once let go) the process never gets back.

#include <windows.h>

#include <d2d1.h>
#include <wrl/client.h>

#include <string_view>

#include "core/result.h"

namespace quellmark::platform::windows {

using Microsoft::WRL::ComPtr;

struct DrawingDevice {
  ComPtr<ID2D1Factory> factory;
  // Binds to the window's canvas one area at a time; made at 96 DPI.
  ComPtr<ID2D1DCRenderTarget> target;
};

// A target that draws into a bound DC at `dpi`.
Result<ComPtr<ID2D1DCRenderTarget>> create_dc_target(ID2D1Factory& factory, float dpi);

// The factory and the target, with the first frame drawn into a canvas of their own in the
// interface font of `locale` (a BCP 47 name).
Result<DrawingDevice> make_drawing_device(std::string_view locale);


}  // namespace quellmark::platform::windows
