// The Direct2D renderer drawing small scenes offscreen, checked pixel by pixel. Wine draws
// geometry without anti-aliasing, so checks stay a pixel or two away from edges.

#include <windows.h>

#include <d2d1.h>
#include <gtest/gtest.h>
#include <wincodec.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/windows/d2d_renderer.h"
#include "toolkit/controls.h"
#include "toolkit/renderer.h"
#include "windows/render_pixels.h"

namespace quellmark {
namespace {

using platform::windows::PngImage;
using testing::PixelBox;
using testing::Rgb;
using testing::share_near;
using toolkit::Color;
using toolkit::Quad;
using toolkit::Rectangle;
using toolkit::Renderer;

// Draws small scenes with known coordinates and colours, then reads pixels back to prove where the
// ink landed. The scene tests go through draw(), which renders to a PNG on a white ground unless
// told otherwise and decodes it again. The frame tests drive D2DRenderer on in-memory WIC bitmaps
// instead, so they can follow the frame order, the bitmap cache and the text masks across several
// frames and targets. Expected mixed colours come from blending the drawn colour over the ground
// by its opacity.
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
// Matches the Color::from_rgb8(0, 160, 0) the quads below are filled with; kNavy matches their
// borders in the same way.
constexpr Rgb kGreen{0, 160, 0};
constexpr Rgb kNavy{0, 0, 128};
const Color kRedColor{1, 0, 0, 1};
const Color kBlueColor{0, 0, 1, 1};
const Color kBlack{0, 0, 0, 1};

Quad solid(Rectangle r, Color c) {
  Quad q;
  q.bounds = r;
  q.background = c;
  return q;
}

// The device-pixel box of a logical rectangle, shrunk by `inset` device pixels on each side.
PixelBox box(Rectangle r, float scale, int inset = 0) {
  // Rounding the near edges up and the far edges down keeps only pixels wholly inside. The red
  // quad {10, 10, 30, 20} at scale 1.5 spans x 15 to 60 and y 15 to 45, so an inset of 1 gives 16
  // to 59 and 16 to 44. A box shrunk to nothing has a share of 0, so its check fails instead of
  // passing unnoticed.
  return {static_cast<int>(std::ceil(r.x * scale)) + inset,
          static_cast<int>(std::ceil(r.y * scale)) + inset,
          static_cast<int>(std::floor(r.right() * scale)) - inset,
          static_cast<int>(std::floor(r.bottom() * scale)) - inset};
}

using D2DScene = testing::SceneFixture;

TEST_F(D2DScene, QuadsFillExactlyTheirBoundsAtEveryScale) {
  const Rectangle red{10, 10, 30, 20}, blue{50, 30, 40, 40};
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(scale);
    // The scale times ten goes into the name, giving quads-10, quads-15 and quads-20, so no scale
    // overwrites another's file.
    PngImage image = draw("quads-" + std::to_string(static_cast<int>(scale * 10)), {100, 80}, scale,
                          [&](Renderer& r) {
                            r.fill_quad(solid(red, kRedColor));
                            r.fill_quad(solid(blue, kBlueColor));
                          });
    ASSERT_EQ(image.width, static_cast<std::uint32_t>(std::ceil(100 * scale)));
    ASSERT_EQ(image.height, static_cast<std::uint32_t>(std::ceil(80 * scale)));
    EXPECT_GE(share_near(image, box(red, scale, 1), kRed), 0.99);
    EXPECT_GE(share_near(image, box(blue, scale, 1), kBlue), 0.99);
    // Nothing outside the quads: the band between them, the margins, the far corner.
    EXPECT_GE(share_near(image, box({42, 0, 6, 80}, scale, 1), kWhite), 0.99);
    // The quads together span x 10 to 90 and y 10 to 70. This strip and the next two stop 2 units
    // short of them, which leaves room for edge rounding.
    EXPECT_GE(share_near(image, box({0, 0, 100, 8}, scale, 1), kWhite), 0.99);
    EXPECT_GE(share_near(image, box({0, 72, 48, 8}, scale, 1), kWhite), 0.99);
    EXPECT_GE(share_near(image, box({92, 0, 8, 80}, scale, 1), kWhite), 0.99);
  }
}

TEST_F(D2DScene, FailuresAreReportedAndLeaveNoFile) {
  auto paint = [](Renderer& r) { r.fill_quad(solid({0, 0, 4, 4}, kRedColor)); };
  struct Case {
    const char* name;
    std::filesystem::path file;
    toolkit::Size size;
    float scale;
    std::function<void(Renderer&)> scene;
    // Only a part of the failure text. For the missing folder it is the file name, so the message
    // has to say which file could not be written.
    const char* message;
  };
  const Case cases[] = {
      {"no width", dir_ / "a.png", {0, 10}, 1, paint, "no size"},
      {"no scale", dir_ / "b.png", {10, 10}, 0, paint, "no size"},
      {"too large", dir_ / "c.png", {20000, 10}, 1, paint, "too large"},
      {"missing folder", dir_ / "missing" / "d.png", {10, 10}, 1, paint, "d.png"},
      {"throwing scene",
       dir_ / "e.png",
       {10, 10},
       1,
       [](Renderer&) { throw std::runtime_error("scene broke"); },
       "scene broke"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Called directly because draw() would itself record the expected failure as a test failure. A
    // throwing scene has to come back as a failed result too, not as an exception.
    auto result = platform::windows::render_to_png(c.file, c.size, c.scale, c.scene);
    ASSERT_FALSE(result);
    EXPECT_NE(failure_text(result).find(c.message), std::string::npos) << failure_text(result);
    EXPECT_FALSE(std::filesystem::exists(c.file));
    auto temporary = c.file;
    // Appended to the whole name, as in "e.png.tmp", so a half-written file left beside the target
    // is noticed as well.
    temporary += ".tmp";
    EXPECT_FALSE(std::filesystem::exists(temporary));
  }
  auto missing = platform::windows::read_png(dir_ / "none.png");
  ASSERT_FALSE(missing);
  EXPECT_NE(failure_text(missing).find("none.png"), std::string::npos);
}

TEST_F(D2DScene, TransparentBackgroundStaysTransparent) {
  PngImage image = draw(
      "transparent", {40, 40}, 1,
      [&](Renderer& r) {
        r.fill_quad(solid({10, 10, 20, 20}, kRedColor));
      },
      Color::transparent());
  // draw() returns an empty image when something failed; asserting the size first ends the test
  // before any pixel is read from it.
  ASSERT_EQ(image.width, 40u);
  // close_to compares only red, green and blue, so alpha needs checks of its own.
  EXPECT_EQ(image.at(2, 2).a, 0);
  EXPECT_EQ(image.at(20, 20).a, 255);
  EXPECT_TRUE(testing::close_to(image.at(20, 20), kRed));
}

TEST_F(D2DScene, RoundedQuadsWithBordersKeepTheirCornersAndBands) {
  Quad rounded = solid({10, 10, 80, 60}, Color::from_rgb8(0, 160, 0));
  rounded.border = {Color::from_rgb8(0, 0, 128), 4, toolkit::Radius::all(16)};
  // Square top-left and bottom-right, round top-right and bottom-left.
  Quad mixed = solid({110, 10, 80, 60}, Color::from_rgb8(0, 160, 0));
  // The radii run clockwise from the top left, so the two 20s round the top-right and bottom-left
  // corners.
  mixed.border.radius = {0, 20, 0, 20};
  Quad framed = solid({210, 10, 40, 40}, Color::transparent());
  // The fill is transparent and the radii are left at zero, so only a square 3-pixel band may
  // show, with the ground visible through the middle.
  framed.border = {Color::from_rgb8(0, 0, 128), 3, {}};

  Quad mixed_frame = solid({260, 10, 80, 60}, Color::transparent());
  mixed_frame.border = {Color::from_rgb8(0, 0, 128), 4, {0, 20, 0, 20}};

  PngImage image = draw("rounded", {350, 80}, 1, [&](Renderer& r) {
    r.fill_quad(rounded);
    r.fill_quad(mixed);
    r.fill_quad(framed);
    r.fill_quad(mixed_frame);
  });
  ASSERT_EQ(image.width, 350u);
  struct Probe {
    int x, y;
    Rgb expected;
    const char* what;
  };
  // The first quad spans x 10 to 90 and y 10 to 70 with a 4-pixel band, so y 11 is border and y 16
  // is fill. At (181, 17) the mixed quad's corner has its centre at (170, 30): the pixel is about
  // 17 away, inside the radius of 20 but beyond the straight line between the ends of the arc. A
  // corner cut off flat would leave it white.
  const Probe probes[] = {
      {50, 40, kGreen, "rounded: inside"},
      {50, 11, kNavy, "rounded: top border band"},
      {11, 40, kNavy, "rounded: left border band"},
      {88, 40, kNavy, "rounded: right border band"},
      {50, 68, kNavy, "rounded: bottom border band"},
      {50, 16, kGreen, "rounded: just inside the top band"},
      {11, 11, kWhite, "rounded: cut off top-left corner"},
      {88, 68, kWhite, "rounded: cut off bottom-right corner"},
      {5, 5, kWhite, "outside everything"},
      {50, 9, kWhite, "rounded: the border stays inside, nothing above"},
      {9, 40, kWhite, "rounded: nothing left of it"},
      {209, 30, kWhite, "framed: nothing left of it"},
      {150, 40, kGreen, "mixed: inside"},
      {111, 11, kGreen, "mixed: square top-left"},
      {188, 68, kGreen, "mixed: square bottom-right"},
      {188, 11, kWhite, "mixed: round top-right"},
      {181, 17, kGreen, "mixed: the corner follows its curve, not the chord"},
      {111, 68, kWhite, "mixed: round bottom-left"},
      {211, 30, kNavy, "framed: left band"},
      {230, 30, kWhite, "framed: hollow middle"},
      {230, 48, kNavy, "framed: bottom band"},
      {230, 52, kWhite, "framed: below"},
      {261, 40, kNavy, "mixed frame: left band"},
      {290, 11, kNavy, "mixed frame: top band"},
      {300, 40, kWhite, "mixed frame: hollow middle"},
      {332, 17, kNavy, "mixed frame: band along the round corner"},
      {338, 11, kWhite, "mixed frame: outside the round corner"},
      {338, 67, kNavy, "mixed frame: square corner"},
  };
  for (const Probe& p : probes) {
    const auto px = image.at(p.x, p.y);
    EXPECT_TRUE(testing::close_to(px, p.expected, 30))
        << p.what << " at " << p.x << "," << p.y << ": " << int(px.r) << "," << int(px.g) << ","
        << int(px.b);
  }
}

TEST_F(D2DScene, ClipsNestAndFollowTranslation) {
  PngImage image = draw("clips", {200, 100}, 1, [&](Renderer& r) {
    // One clip.
    r.push_clip({10, 10, 20, 20});
    // Covers the whole canvas, so the clip alone decides where red appears.
    r.fill_quad(solid({0, 0, 200, 100}, kRedColor));
    r.pop_clip();
    // Nested clips keep only their overlap.
    r.push_clip({40, 10, 40, 40});
    // The outer clip spans x 40 to 80 and y 10 to 50, this one x 60 to 100 and y 0 to 30. Only x
    // 60 to 80 and y 10 to 30 lie in both.
    r.push_clip({60, 0, 40, 30});
    r.fill_quad(solid({0, 0, 200, 100}, kBlueColor));
    r.pop_clip();
    r.pop_clip();
    // Translations add up, and a clip pushed under one moves with it.
    r.push_translation({100, 10});
    // The offsets add up to (110, 10), so the clip pushed next lands on x 110 to 130 and y 10 to
    // 30. The red quad reaches past it on all sides.
    r.push_translation({10, 0});
    r.push_clip({0, 0, 20, 20});
    r.fill_quad(solid({-50, -50, 200, 200}, kRedColor));
    r.pop_clip();
    r.pop_translation();
    // Only the outer translation is left, which puts this quad at (100, 50).
    r.fill_quad(solid({0, 40, 10, 10}, kBlueColor));
    r.pop_translation();
    // After every pop, drawing lands untranslated and unclipped.
    r.fill_quad(solid({0, 90, 200, 10}, kBlueColor));
  });
  ASSERT_EQ(image.width, 200u);
  EXPECT_GE(share_near(image, {11, 11, 29, 29}, kRed), 0.99);
  EXPECT_GE(share_near(image, {0, 0, 9, 9}, kWhite), 0.99);
  EXPECT_GE(share_near(image, {31, 31, 39, 89}, kWhite), 0.99);
  EXPECT_GE(share_near(image, {61, 11, 79, 29}, kBlue), 0.99);
  EXPECT_GE(share_near(image, {41, 11, 59, 49}, kWhite), 0.99);  // first clip only
  EXPECT_GE(share_near(image, {61, 31, 79, 49}, kWhite), 0.99);  // second clip only
  EXPECT_GE(share_near(image, {81, 0, 99, 29}, kWhite), 0.99);
  EXPECT_GE(share_near(image, {111, 11, 129, 29}, kRed), 0.99);
  EXPECT_GE(share_near(image, {101, 11, 109, 29}, kWhite), 0.99);
  EXPECT_GE(share_near(image, {131, 0, 199, 40}, kWhite), 0.99);
  EXPECT_GE(share_near(image, {101, 51, 109, 59}, kBlue), 0.99);
  // Blue would show here if the inner translation had still been in force for that quad.
  EXPECT_GE(share_near(image, {111, 51, 119, 59}, kWhite), 0.99);
  EXPECT_GE(share_near(image, {1, 91, 199, 99}, kBlue), 0.99);
}

TEST_F(D2DScene, AClipLeftOpenDoesNotSpoilTheFrame) {
  PngImage image = draw("open-clip", {40, 40}, 1, [&](Renderer& r) {
    r.pop_clip();  // pops without a push are ignored
    r.pop_translation();
    r.pop_opacity();
    r.push_clip({0, 0, 20, 40});
    r.push_translation({5, 5});
    r.push_opacity(0.5f);
    r.fill_quad(solid({0, 0, 40, 40}, kRedColor));
    // The clip, translation and opacity stay pushed when the frame ends.
  });
  ASSERT_EQ(image.width, 40u);
  // Red at half opacity over white: red stays 255, while green and blue come to about 128.
  EXPECT_TRUE(testing::close_to(image.at(10, 10), {255, 128, 128}, 6));
  // The translated quad reaches this pixel but the clip ends at x 20, so white shows that the clip
  // held to the end of the frame.
  EXPECT_TRUE(testing::close_to(image.at(30, 30), kWhite));
}

// Black over white makes the opacity readable: 0.5 leaves 128, and 0.5 times 0.5 is 0.25, which
// leaves three quarters of 255, or 191. Replacing the opacity instead of multiplying it would give
// 128 twice.
TEST_F(D2DScene, OpacityMultipliesThroughNesting) {
  PngImage image = draw("opacity", {90, 30}, 1, [&](Renderer& r) {
    r.fill_quad(solid({0, 0, 30, 30}, kBlack));
    r.push_opacity(0.5f);
    r.fill_quad(solid({30, 0, 30, 30}, kBlack));
    r.push_opacity(0.5f);
    r.fill_quad(solid({60, 0, 30, 30}, kBlack));
    r.pop_opacity();
    r.pop_opacity();
  });
  ASSERT_EQ(image.width, 90u);
  EXPECT_TRUE(testing::close_to(image.at(15, 15), {0, 0, 0}, 3));
  EXPECT_TRUE(testing::close_to(image.at(45, 15), {128, 128, 128}, 4));
  EXPECT_TRUE(testing::close_to(image.at(75, 15), {191, 191, 191}, 4));
}

// Two rows of two pixels, four bytes each. The last pixel is black with alpha 128, so over white
// it leaves 255 - 128 = 127.
toolkit::Image quadrant_image() {
  // Premultiplied BGRA: red, green / blue, black at half coverage.
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(
      std::vector<std::uint8_t>{0, 0, 255, 255, 0, 255, 0, 255,  //
                                255, 0, 0, 255, 0, 0, 0, 128});
  return {2, 2, pixels};
}

TEST_F(D2DScene, ImagesScaleIntoTheirBoundsWithOpacity) {
  const toolkit::Image image = quadrant_image();
  toolkit::Image broken = image;
  // 40 by 2 pixels would take 320 bytes against the 16 there are. The renderer has to skip the
  // image, which the last check confirms by finding only white from x 100 on.
  broken.width = 40;  // claims more pixels than it holds
  PngImage png = draw("image", {140, 60}, 1, [&](Renderer& r) {
    r.draw_image(image, {10, 10, 40, 40});
    r.push_opacity(0.5f);
    r.draw_image(image, {60, 10, 40, 40});
    r.pop_opacity();
    r.draw_image(broken, {100, 10, 40, 40});
  });
  ASSERT_EQ(png.width, 140u);
  // Linear filtering blends between texel centres; the outer quarter of each stays pure.
  EXPECT_GE(share_near(png, {11, 11, 19, 19}, kRed), 0.99);
  EXPECT_GE(share_near(png, {41, 11, 49, 19}, {0, 255, 0}), 0.99);
  EXPECT_GE(share_near(png, {11, 41, 19, 49}, kBlue), 0.99);
  EXPECT_GE(share_near(png, {41, 41, 49, 49}, {127, 127, 127}, 4), 0.99);
  EXPECT_GE(share_near(png, {61, 11, 69, 19}, {255, 128, 128}, 6), 0.99);
  // The pixel's own alpha of about one half is halved again by the pushed opacity: a quarter of
  // black over white gives 191.
  EXPECT_GE(share_near(png, {91, 41, 99, 49}, {191, 191, 191}, 6), 0.99);
  EXPECT_GE(share_near(png, {0, 0, 140, 9}, kWhite), 0.99);
  EXPECT_GE(share_near(png, {100, 0, 140, 60}, kWhite), 0.99);
}

TEST_F(D2DScene, LinesAndPolylinesCoverTheirPath) {
  // An L: down the left side, then right along the bottom.
  const toolkit::Point chart[] = {{10, 10}, {10, 90}, {90, 90}};
  PngImage image = draw("lines", {200, 100}, 1, [&](Renderer& r) {
    r.draw_polyline(chart, kBlack, 3);
    r.draw_line({110, 50}, {190, 50}, kRedColor, 2);
    r.draw_line({150, 60}, {150, 95}, kBlueColor, 1.8f);
    r.draw_polyline(std::span<const toolkit::Point>(chart, 1), kBlack, 3);  // one point: nothing
  });
  ASSERT_EQ(image.width, 200u);
  // A 3-pixel stroke centred on x 10 covers 8.5 to 11.5, so columns 9 and 10 lie wholly within it.
  EXPECT_GE(share_near(image, {9, 15, 11, 85}, {0, 0, 0}, 30), 0.99);
  EXPECT_GE(share_near(image, {15, 89, 85, 91}, {0, 0, 0}, 30), 0.99);
  EXPECT_GE(share_near(image, {15, 10, 90, 85}, kWhite), 0.99);  // inside the L
  EXPECT_GE(share_near(image, {115, 49, 185, 51}, kRed, 30), 0.99);
  EXPECT_GE(share_near(image, {110, 40, 190, 46}, kWhite), 0.99);
  EXPECT_GE(share_near(image, {110, 54, 145, 60}, kWhite), 0.99);
  // The box has 31 rows, y 62 to 92. At least 31 inked pixels amounts to one per row, however many
  // columns a 1.8-pixel stroke fills.
  EXPECT_GE(testing::count_not_near(image, {148, 62, 152, 93}, kWhite), 31);
}

// A WIC bitmap with its own Direct2D target, driven directly rather than through the PNG
// writer, to follow the renderer across frames and targets.
class BitmapTarget {
 public:
  BitmapTarget(ID2D1Factory& d2d, IWICImagingFactory& wic, UINT size) : size_(size) {
    HRESULT hr = wic.CreateBitmap(size, size, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad,
                                  bitmap_.GetAddressOf());
    if (SUCCEEDED(hr)) {
      hr = d2d.CreateWicBitmapRenderTarget(
          bitmap_.Get(),
          D2D1::RenderTargetProperties(
              D2D1_RENDER_TARGET_TYPE_DEFAULT,
              D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
          target_.GetAddressOf());
    }
    // One check covers both steps, since the second is skipped when the first fails. ASSERT cannot
    // be used in a constructor, so tests ask ready() before they touch target().
    EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
  }
  ID2D1RenderTarget& target() { return *target_.Get(); }
  bool ready() const { return target_.Get() != nullptr; }
  // The premultiplied BGRA of one pixel.
  std::uint32_t pixel(UINT x, UINT y) {
    // Copies the whole bitmap for a single pixel, which is affordable only at the small sizes used
    // here. Call it after end_frame, because Direct2D may hold drawing back until the frame ends.
    std::vector<std::uint32_t> all(size_ * size_);
    WICRect rect{0, 0, static_cast<INT>(size_), static_cast<INT>(size_)};
    EXPECT_TRUE(SUCCEEDED(bitmap_->CopyPixels(&rect, size_ * 4, size_ * size_ * 4,
                                              reinterpret_cast<BYTE*>(all.data()))));
    return all[y * size_ + x];
  }

 private:
  UINT size_;
  platform::windows::ComPtr<IWICBitmap> bitmap_;
  // Declared after the bitmap it draws into, so it is released first.
  platform::windows::ComPtr<ID2D1RenderTarget> target_;
};

// Supplies the text engine and the two factories, while each test makes its own targets and
// renderers. Those are locals of the test body, so they are gone before TearDown releases the
// factories.
class D2DFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    // The result is kept because only a successful call, including one that finds COM already
    // initialised on this thread, must be balanced by CoUninitialize.
    com_ = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    auto made = platform::windows::DWriteText::create();
    ASSERT_TRUE(made) << failure_text(made);
    text_ = std::move(*made);
    auto d2d = platform::windows::create_d2d_factory();
    ASSERT_TRUE(d2d) << failure_text(d2d);
    d2d_ = std::move(*d2d);
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_PPV_ARGS(wic_.GetAddressOf()))));
  }
  void TearDown() override {
    // Members are destroyed only after TearDown, so without these resets the factories would be
    // released when COM had already been shut down.
    wic_.Reset();
    d2d_.Reset();
    if (SUCCEEDED(com_)) CoUninitialize();
  }

  HRESULT com_ = E_FAIL;
  std::unique_ptr<platform::windows::DWriteText> text_;
  platform::windows::ComPtr<ID2D1Factory> d2d_;
  platform::windows::ComPtr<IWICImagingFactory> wic_;
};

constexpr std::uint32_t kOpaqueRed = 0xFFFF0000;  // as a little-endian BGRA word

TEST_F(D2DFrames, FramesMustBeginAndEndInTurn) {
  BitmapTarget surface(*d2d_.Get(), *wic_.Get(), 16);
  ASSERT_TRUE(surface.ready());
  platform::windows::D2DRenderer renderer(*text_);
  EXPECT_FALSE(renderer.end_frame());
  renderer.fill_quad(solid({0, 0, 16, 16}, kRedColor));  // outside a frame: ignored
  ASSERT_TRUE(renderer.begin_frame(surface.target(), Color::transparent()));
  // The refused second begin must leave the open frame usable: the 8 by 8 fill that follows still
  // has to land.
  EXPECT_FALSE(renderer.begin_frame(surface.target(), Color::transparent()));
  renderer.fill_quad(solid({0, 0, 8, 8}, kRedColor));
  EXPECT_TRUE(renderer.end_frame());
  EXPECT_FALSE(renderer.target_lost());
  EXPECT_EQ(surface.pixel(2, 2), kOpaqueRed);
  // Empty here also proves that the fill before begin_frame was dropped, since that one covered
  // the whole surface.
  EXPECT_EQ(surface.pixel(12, 12), 0u);
}

TEST_F(D2DFrames, BitmapsAreKeptPerTargetAndRemadeForANewOne) {
  BitmapTarget first(*d2d_.Get(), *wic_.Get(), 16), second(*d2d_.Get(), *wic_.Get(), 16);
  ASSERT_TRUE(first.ready() && second.ready());
  auto red = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0, 0, 255, 255});
  const toolkit::Image image{1, 1, red};
  // The same bytes in a separate buffer. It gets its own cache entry, so the cache goes by the
  // buffer and not by its contents.
  const toolkit::Image other{1, 1, std::make_shared<std::vector<std::uint8_t>>(*red)};
  platform::windows::D2DRenderer renderer(*text_);

  // Four draws of one image over two frames must share a single bitmap.
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(renderer.begin_frame(first.target(), Color::transparent()));
    renderer.draw_image(image, {0, 0, 8, 8});
    renderer.draw_image(image, {8, 8, 8, 8});
    ASSERT_TRUE(renderer.end_frame());
    EXPECT_EQ(renderer.cached_bitmaps(), 1u);
  }
  ASSERT_TRUE(renderer.begin_frame(first.target(), Color::transparent()));
  renderer.draw_image(other, {0, 0, 8, 8});
  ASSERT_TRUE(renderer.end_frame());
  EXPECT_EQ(renderer.cached_bitmaps(), 2u);

  // A bitmap made for the first target would fail the second target's frame.
  ASSERT_TRUE(renderer.begin_frame(second.target(), Color::transparent()));
  // Checked before anything is drawn: beginning on another target is what empties the cache.
  EXPECT_EQ(renderer.cached_bitmaps(), 0u);
  renderer.draw_image(image, {0, 0, 16, 16});
  EXPECT_TRUE(renderer.end_frame());
  EXPECT_EQ(second.pixel(8, 8), kOpaqueRed);
  EXPECT_EQ(first.pixel(4, 4), kOpaqueRed);
}

// The CPU path's text masks: a layout met again gives the same mask without walking it, at a
// new scale it is made again, and however many texts pass the kept masks stay within their bytes.
TEST_F(D2DFrames, TextMasksAreKeptPerLayoutWithinTheirBytes) {
  platform::windows::D2DRenderer renderer(*text_);
  auto run = [](std::string text) {
    return toolkit::TextRun{std::move(text), toolkit::default_text_style(), kRedColor,
                            Rectangle{0, 0, 200, 20}, toolkit::TextAlign::Start,
                            toolkit::TextAlign::Start, toolkit::TextWrap::None};
  };
  struct Case {
    std::string text;
    float scale;
    // The number of masks held in total after this row, so the rows depend on their order.
    std::size_t kept_after;
    bool new_glyphs_allowed;
  };
  const Case cases[] = {
      {"CPU load: 42.5%", 1, 1, true},
      {"CPU load: 42.5%", 1, 1, false},   // kept: nothing rasterised, the same mask
      {"CPU load: 42.6%", 1, 2, true},    // another layout
      {"CPU load: 42.5%", 1.5f, 2, true},  // the same layout at a new scale replaces its mask
      {"CPU load: 42.5%", 1.5f, 2, false},
  };
  std::vector<std::pair<std::string, toolkit::CoverageMask>> seen;
  for (const Case& k : cases) {
    // The counter only means something as a difference, so it is noted just before the call.
    const std::size_t rasterised = renderer.text_masks().rasterised();
    toolkit::CoverageMask mask;
    ASSERT_TRUE(renderer.text_mask(run(k.text), k.scale, mask)) << k.text;
    EXPECT_FALSE(mask.empty()) << k.text;
    EXPECT_EQ(renderer.kept_masks(), k.kept_after) << k.text << " at " << k.scale;
    if (!k.new_glyphs_allowed) {
      EXPECT_EQ(renderer.text_masks().rasterised(), rasterised) << k.text;
      const std::string key = k.text + "@" + std::to_string(k.scale);
      // Finds the earliest entry with this text and scale, so a kept mask is compared with the one
      // made first and not with a later copy.
      auto before = std::find_if(seen.begin(), seen.end(),
                                 [&](const auto& entry) { return entry.first == key; });
      ASSERT_NE(before, seen.end());
      EXPECT_EQ(mask.width, before->second.width);
      EXPECT_EQ(mask.height, before->second.height);
      EXPECT_EQ(mask.alpha, before->second.alpha);
    }
    seen.emplace_back(k.text + "@" + std::to_string(k.scale), mask);
  }
  toolkit::CoverageMask small, large;
  ASSERT_TRUE(renderer.text_mask(run("CPU load: 42.5%"), 1, small));
  ASSERT_TRUE(renderer.text_mask(run("CPU load: 42.5%"), 2, large));
  EXPECT_GT(large.width, small.width);

  // The multiplied index gives 3000 different texts, each needing a mask of its own, which is
  // meant to push the cache past its limit.
  for (int i = 0; i < 3000; ++i) {
    toolkit::CoverageMask mask;
    ASSERT_TRUE(renderer.text_mask(run("Sample value " + std::to_string(i * 7919)), 1, mask));
  }
  EXPECT_LE(renderer.kept_mask_bytes(),
            platform::windows::D2DRenderer::kMaxKeptMaskBytes);
  // Fewer than 3000 left shows that masks were dropped, and more than 10 shows that making room
  // does not throw nearly everything away.
  EXPECT_LT(renderer.kept_masks(), 3000u);
  EXPECT_GT(renderer.kept_masks(), 10u);
}

// A number Direct2D draws comes from its glyphs with no layout made, pixel for pixel where the
// number's layout would have put it.
TEST_F(D2DFrames, ANumberIsDrawnWithoutALayoutWhereItsLayoutWouldPutIt) {
  auto made = platform::windows::DWriteText::create();
  ASSERT_TRUE(made) << failure_text(made);
  std::unique_ptr<platform::windows::DWriteText> laid_out = std::move(*made);
  // Forces this engine to make a layout for every line, as the reference that the shortcut in
  // `text_` is measured against.
  laid_out->use_simple_lines(false);
  BitmapTarget simple_surface(*d2d_.Get(), *wic_.Get(), 64),
      laid_out_surface(*d2d_.Get(), *wic_.Get(), 64);
  ASSERT_TRUE(simple_surface.ready() && laid_out_surface.ready());
  platform::windows::D2DRenderer simple(*text_), other(*laid_out);
  // The half-pixel left edge and the different alignments make placement matter: a rounding
  // difference between the two routes would show up as differing pixels.
  const toolkit::TextRun runs[] = {
      {"12.5%", toolkit::default_text_style(), kRedColor, Rectangle{2.5f, 3, 58, 20},
       toolkit::TextAlign::End, toolkit::TextAlign::Center, toolkit::TextWrap::None},
      {"CPU 7", toolkit::default_text_style(), kBlueColor, Rectangle{1, 30, 60, 30},
       toolkit::TextAlign::Center, toolkit::TextAlign::End, toolkit::TextWrap::Word},
  };
  for (auto [renderer, surface] : {std::pair{&simple, &simple_surface},
                                   std::pair{&other, &laid_out_surface}}) {
    ASSERT_TRUE(renderer->begin_frame(surface->target(), Color::transparent()));
    for (const auto& run : runs)
      renderer->draw_text(run);
    ASSERT_TRUE(renderer->end_frame());
    EXPECT_EQ(renderer->cached_text_bitmaps(), std::size(runs));
  }
  // Together with the next check this proves that the two engines took different routes; otherwise
  // the pixel comparison could be matching one route with itself.
  EXPECT_EQ(text_->layouts_made(), 0u);
  EXPECT_EQ(laid_out->layouts_made(), std::size(runs));
  int inked = 0, differ = 0;
  for (UINT y = 0; y < 64; ++y) {
    for (UINT x = 0; x < 64; ++x) {
      const std::uint32_t a = simple_surface.pixel(x, y);
      inked += a != 0;
      differ += a != laid_out_surface.pixel(x, y);
    }
  }
  // Two blank surfaces would also be equal, so a minimum of ink is required before the count of
  // differences means anything.
  EXPECT_GT(inked, 40);
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace quellmark
