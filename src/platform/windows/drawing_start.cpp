/*
 * Makes a Direct2D factory and a render target that draws into a bound DC, then draws one
 * throwaway frame through that target before handing both back. The frame runs on a canvas, text
 * object and renderer that live just for that call, so the target is what carries over from it.
 * Failing to make the factory or the target is an error for the caller, while a failed frame is
 * logged and the device is returned all the same.
 */
#include "platform/windows/drawing_start.h"

#include <cstdint>
#include <exception>
#include <vector>

#include "core/diagnostics_log.h"
#include "core/fault_text.h"
#include "platform/thread.h"
#include "platform/windows/d2d_renderer.h"
#include "platform/windows/dwrite_text.h"
#include "platform/windows/frame_canvas.h"

namespace quellmark::platform::windows {

namespace {

constexpr int kCanvasWidth = 480;
constexpr int kCanvasHeight = 120;

// One frame with each kind of call the interface makes: fills plain and rounded, borders, lines,
// a bitmap, clips, faded colour and text.
Result<void> draw_first_frame(ID2D1DCRenderTarget& target, std::string_view locale) {
  // The canvas goes away on return while the target lives on, so the target has to be bound to
  // another DC before its next frame.
  auto canvas = FrameCanvas::create(kCanvasWidth, kCanvasHeight);
  if (!canvas) return fail("The drawing canvas could not be made");
  auto text = DWriteText::create(locale);
  if (!text) return err(text.error());
  const RECT area{0, 0, kCanvasWidth, kCanvasHeight};
  // A DC render target has nothing to draw into until it is bound, so this comes before
  // begin_frame. The rectangle is in device pixels, which equal logical ones at the 96 DPI the
  // caller asks for.
  if (HRESULT hr = target.BindDC(canvas->dc(), &area); FAILED(hr))
    return fail(hresult_message("Direct2D could not bind the canvas", hr));
  D2DRenderer renderer(**text);
  if (auto begun = renderer.begin_frame(target, {1, 1, 1, 1}); !begun) return begun;
  const toolkit::Color ink{0.1f, 0.1f, 0.12f, 1};
  renderer.fill_quad({{0, 0, 120, 40}, {0.9f, 0.9f, 0.92f, 1}, {}});
  renderer.fill_quad({{8, 8, 100, 28}, {0.2f, 0.4f, 0.9f, 1}, {ink, 1, toolkit::Radius::all(6)}});
  // Direct2D's own rounded rectangle has one pair of radii for all four corners, so unequal
  // corners like these need a different shape.
  renderer.fill_quad({{130, 8, 60, 28}, toolkit::Color::transparent(),
                      {ink, 1.5f, {4, 4, 0, 0}}});
  renderer.draw_line({0, 44}, {200, 44}, ink, 1);
  const toolkit::Point chart[] = {{0, 60}, {20, 50}, {40, 58}, {60, 46}};
  renderer.draw_polyline(chart, ink, 1.5f);
  const auto pixels = std::make_shared<const std::vector<std::uint8_t>>(16 * 16 * 4, 0x80);
  renderer.draw_image({16, 16, pixels}, {210, 8, 16, 16});
  renderer.push_clip({0, 64, kCanvasWidth, kCanvasHeight - 64});
  // The clip was pushed before the translation, in canvas coordinates. The text box at y 0 to 40
  // therefore lands on rows 64 to 104, inside the clip's 64 to 120.
  renderer.push_translation({0, 64});
  // The window keeps glyphs of its own: one short line is enough to bring up the text path.
  renderer.draw_text({"Quellmark 0.9", {}, ink, {0, 0, static_cast<float>(kCanvasWidth), 40}});
  renderer.push_opacity(0.5f);
  renderer.fill_quad({{0, 0, 40, 20}, ink, {}});
  renderer.pop_opacity();
  renderer.pop_translation();
  renderer.pop_clip();
  return renderer.end_frame();
}

}  // namespace

Result<ComPtr<ID2D1DCRenderTarget>> create_dc_target(ID2D1Factory& factory, float dpi) {
  // Alpha is ignored because a GDI surface is opaque. The DPI sets the scale: at 96 a logical unit
  // is one pixel, at 144 it is 1.5.
  const auto props = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_DEFAULT,
      D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE), dpi, dpi);
  ComPtr<ID2D1DCRenderTarget> target;
  HRESULT hr = factory.CreateDCRenderTarget(&props, target.GetAddressOf());
  if (FAILED(hr) || !target)
    return fail(hresult_message("Direct2D could not make a render target", hr));
  return target;
}

Result<DrawingDevice> make_drawing_device(std::string_view locale) {
  auto factory = create_d2d_factory();
  if (!factory) return err(factory.error());
  auto target = create_dc_target(*factory->Get(), USER_DEFAULT_SCREEN_DPI);
  if (!target) return err(target.error());
  // The frame only prepares; a device that cannot draw it may still draw the window's.
  if (auto drawn = draw_first_frame(*target->Get(), locale); !drawn)
    write_diagnostics_line(log_level::info, "The first drawing could not be prepared: " +
                                                drawn.error().message);
  return DrawingDevice{std::move(factory).value(), std::move(target).value()};
}

}  // namespace quellmark::platform::windows
