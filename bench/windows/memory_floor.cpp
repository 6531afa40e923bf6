// The least an open window of the program's size costs under Wine: a 1120 x 760 window that makes
// the drawing stack the program does (the Direct2D factory, DirectWrite and its glyph masks; the
// program makes a render target only for what its CPU drawing cannot draw), draws one DirectWrite
// text on the CPU as the program does, shows a canvas of its size, then waits.
// bench/memory_floor.sh measures it from outside.
//   quellmark_memory_floor.exe [seconds] [release_after] [target]   (30 by default)
// With release_after, the window hides after that many seconds and lets go of the drawing stack
// and the canvas, as the program does when it hides: what stays then is what Wine keeps of them.
// With target, the stack also makes a Direct2D render target and draws the text with it, as the
// program did before it drew on the CPU.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <d2d1.h>

#include "platform/windows/d2d_renderer.h"
#include "platform/windows/dwrite_text.h"
#include "platform/windows/frame_canvas.h"
#include "toolkit/raster.h"
#include "floor_window.h"

namespace {

constexpr int kWidth = quellmark::bench::kFloorWidth;
constexpr int kHeight = quellmark::bench::kFloorHeight;
quellmark::platform::windows::FrameCanvas* g_canvas = nullptr;

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (g_canvas) g_canvas->copy_to(dc, POINT{0, 0}, RECT{0, 0, kWidth, kHeight});
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  const int release_after = argc > 2 ? std::atoi(argv[2]) : 0;
  const bool with_target = argc > 3 && std::string_view(argv[3]) == "target";
  namespace win = quellmark::platform::windows;
  namespace toolkit = quellmark::toolkit;
  auto factory = win::create_d2d_factory();
  auto text = win::DWriteText::create("en-us");
  if (!factory || !text) {
    std::fprintf(stderr, "%s\n", (!factory ? factory.error() : text.error()).message.c_str());
    return 1;
  }
  auto renderer = std::make_unique<win::D2DRenderer>(**text);
  auto canvas = win::FrameCanvas::create(kWidth, kHeight);
  if (!canvas) return 1;
  g_canvas = canvas.get();
  const toolkit::TextRun line{"Quellmark 0.9", {}, {0.1f, 0.1f, 0.12f, 1}, {16, 16, 400, 40}};
  Microsoft::WRL::ComPtr<ID2D1DCRenderTarget> target;
  if (with_target) {
    auto made = win::create_dc_target(*factory->Get(), USER_DEFAULT_SCREEN_DPI);
    if (!made) {
      std::fprintf(stderr, "%s\n", made.error().message.c_str());
      return 1;
    }
    target = std::move(made).value();
    const RECT area{0, 0, kWidth, kHeight};
    if (FAILED(target->BindDC(canvas->dc(), &area)) ||
        !renderer->begin_frame(*target.Get(), {1, 1, 1, 1}))
      return 1;
    renderer->draw_text(line);
    if (!renderer->end_frame()) return 1;
  } else {
    const toolkit::PixelView pixels{canvas->writable_pixels(), kWidth, kHeight, kWidth * 4};
    toolkit::RasterRenderer raster(
        pixels, 1, {0, 0, kWidth, kHeight},
        [&](const toolkit::TextRun& run, float s, toolkit::CoverageMask& mask) {
          return renderer->text_mask(run, s, mask);
        });
    raster.clear({0, 0, kWidth, kHeight}, {1, 1, 1, 1});
    raster.draw_text(line);
    if (raster.failed()) return 1;
  }
  HWND window = quellmark::bench::create_floor_window(window_proc, L"QuellmarkMemoryFloor",
                                                      L"Quellmark memory floor");
  if (!window) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  const ULONGLONG start = GetTickCount64();
  const ULONGLONG end = start + static_cast<ULONGLONG>(seconds) * 1000;
  const ULONGLONG release = start + static_cast<ULONGLONG>(release_after) * 1000;
  bool released = false;
  MSG message;
  while (GetTickCount64() < end) {
    if (release_after > 0 && !released && GetTickCount64() >= release) {
      ShowWindow(window, SW_HIDE);
      g_canvas = nullptr;
      canvas.reset();
      target.Reset();
      renderer.reset();
      text->reset();
      factory->Reset();
      released = true;
      std::printf("released\n");
      std::fflush(stdout);
    }
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
  }
  DestroyWindow(window);
  return 0;
}
