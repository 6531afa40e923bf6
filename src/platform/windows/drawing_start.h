#pragma once

// The part of the window's drawing that needs no window: the Direct2D factory and the render
// target the frames are drawn with. Made on a thread of its own while the program starts, and
// used once for a small frame of the shapes and text the interface draws, so that the window's
// first frame does not wait for the rasteriser's first use (under Wine the device, its shaders and
// the first glyphs take most of a second).

#include <windows.h>

#include <d2d1.h>
#include <wrl/client.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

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

class DrawingStart {
 public:
  // Starts making the device on a new thread; made at once here when no thread can start.
  explicit DrawingStart(std::string locale);
  // Waits for the thread.
  ~DrawingStart();
  DrawingStart(const DrawingStart&) = delete;
  DrawingStart& operator=(const DrawingStart&) = delete;

  // Waits for the device; given once (later calls fail).
  Result<DrawingDevice> take();

 private:
  std::optional<Result<DrawingDevice>> made_;
  std::thread thread_;
};

}  // namespace quellmark::platform::windows
