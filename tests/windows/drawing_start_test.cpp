// A device made whole, as the memory floor's window makes it: its target belongs to its factory
// and draws.

#include <windows.h>

#include <d2d1.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/windows/d2d_renderer.h"
#include "platform/windows/drawing_start.h"
#include "platform/windows/dwrite_text.h"
#include "platform/windows/frame_canvas.h"

namespace quellmark {
namespace {

using Microsoft::WRL::ComPtr;
using platform::windows::D2DRenderer;
using platform::windows::DWriteText;
using platform::windows::FrameCanvas;

// The canvas pixel at (x, y) as 0xRRGGBB.
unsigned pixel(const FrameCanvas& canvas, int x, int y) {
  GdiFlush();
  const auto p = canvas.pixels().subspan((static_cast<std::size_t>(y) * canvas.width() + x) * 4, 4);
  return (unsigned{p[2]} << 16) | (unsigned{p[1]} << 8) | p[0];
}

TEST(DrawingDevice, IsMadeWholeAndDraws) {
  for (const char* locale : {"en-us", "zh-tw"}) {
    SCOPED_TRACE(locale);
    auto device = platform::windows::make_drawing_device(locale);
    ASSERT_TRUE(device) << device.error().message;
    ASSERT_TRUE(device->factory && device->target);
    // The target belongs to the factory handed with it: the renderer's geometry comes from there.
    ComPtr<ID2D1Factory> owner;
    device->target->GetFactory(owner.GetAddressOf());
    EXPECT_EQ(owner.Get(), device->factory.Get());

    // Drawn again after its first frame.
    auto canvas = FrameCanvas::create(40, 30);
    ASSERT_TRUE(canvas);
    const RECT area{0, 0, 40, 30};
    ASSERT_TRUE(SUCCEEDED(device->target->BindDC(canvas->dc(), &area)));
    auto text = DWriteText::create(locale);
    ASSERT_TRUE(text);
    D2DRenderer renderer(**text);
    ASSERT_TRUE(renderer.begin_frame(*device->target.Get(), {1, 1, 1, 1}));
    renderer.fill_quad({{10, 5, 20, 20}, {1, 0, 0, 1}, {}});
    ASSERT_TRUE(renderer.end_frame());
    EXPECT_EQ(pixel(*canvas, 20, 15), 0xFF0000u);
    EXPECT_EQ(pixel(*canvas, 3, 3), 0xFFFFFFu);
  }
}

}  // namespace
}  // namespace quellmark
