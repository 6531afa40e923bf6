// The render target that draws what the window's CPU drawing cannot: it belongs to its factory and
// draws into the canvas it is bound to.

#include <windows.h>

#include <d2d1.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/windows/d2d_renderer.h"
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

TEST(DcTarget, BelongsToItsFactoryAndDrawsIntoTheBoundCanvas) {
  for (const char* locale : {"en-us", "zh-tw"}) {
    SCOPED_TRACE(locale);
    auto factory = platform::windows::create_d2d_factory();
    ASSERT_TRUE(factory) << factory.error().message;
    auto target = platform::windows::create_dc_target(*factory->Get(), USER_DEFAULT_SCREEN_DPI);
    ASSERT_TRUE(target) << target.error().message;
    // The renderer's geometry comes from the target's factory.
    ComPtr<ID2D1Factory> owner;
    (*target)->GetFactory(owner.GetAddressOf());
    EXPECT_EQ(owner.Get(), factory->Get());
    auto canvas = FrameCanvas::create(40, 30);
    ASSERT_TRUE(canvas);
    const RECT area{0, 0, 40, 30};
    ASSERT_TRUE(SUCCEEDED((*target)->BindDC(canvas->dc(), &area)));
    auto text = DWriteText::create(locale);
    ASSERT_TRUE(text);
    D2DRenderer renderer(**text);
    ASSERT_TRUE(renderer.begin_frame(*target->Get(), {1, 1, 1, 1}));
    renderer.fill_quad({{10, 5, 20, 20}, {1, 0, 0, 1}, {}});
    ASSERT_TRUE(renderer.end_frame());
    EXPECT_EQ(pixel(*canvas, 20, 15), 0xFF0000u);
    EXPECT_EQ(pixel(*canvas, 3, 3), 0xFFFFFFu);
  }
}

}  // namespace
}  // namespace quellmark
