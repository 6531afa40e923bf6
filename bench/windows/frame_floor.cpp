// The least a frame that shows one changed line costs a window's thread under Wine: a 1120 x 760
// window drawn on the CPU as the program draws (a canvas, the span raster, DirectWrite's glyphs
// kept as masks) and nothing else. A second thread posts a new number once every pace, as the
// dashboard's sampler does; the window thread formats it, marks its line, clears and draws the
// line and copies it to the screen. The same three steps are timed as the program's frame trace
// times them (handling the message, the raster, the copy; not the marking of the line, which
// the program does not time either), then one whole-window frame is drawn.
// bench/frame_floor.sh runs it.
//   quellmark_frame_floor.exe [frames] [pace_ms]   (30 and 1000 by default)
// Prints one line a frame ("frame <px> <handle us> <raster us> <copy us>") and then their
// medians, and the whole-window frame's.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows/d2d_renderer.h"
#include "platform/windows/dwrite_text.h"
#include "platform/windows/frame_canvas.h"
#include "toolkit/raster.h"
#include "floor_window.h"

namespace {

namespace win = quellmark::platform::windows;
namespace toolkit = quellmark::toolkit;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = quellmark::bench::kFloorWidth;
constexpr int kHeight = quellmark::bench::kFloorHeight;
constexpr UINT kSample = WM_APP + 1;
// One detail line of a metric card, where the program draws one.
constexpr RECT kLine{274, 266, 274 + 247, 266 + 10};

struct Frame {
  long long pixels = 0, handle_us = 0, raster_us = 0, copy_us = 0;
  long long total() const { return handle_us + raster_us + copy_us; }
};

struct Floor {
  win::FrameCanvas* canvas = nullptr;
  win::D2DRenderer* renderer = nullptr;
  std::string text = "Usage: 500.0 MB / 23.5 GB";
  bool whole = false;
  long long handle_us = 0;
  std::vector<Frame> frames;
  Frame whole_frame;
  int wanted = 30;
} g;

long long micros(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

void paint(HWND window) {
  PAINTSTRUCT painting;
  HDC dc = BeginPaint(window, &painting);
  const RECT area = painting.rcPaint;
  Frame frame;
  frame.pixels = static_cast<long long>(area.right - area.left) * (area.bottom - area.top);
  frame.handle_us = g.handle_us;
  g.handle_us = 0;
  const auto raster_start = Clock::now();
  const toolkit::PixelView pixels{g.canvas->writable_pixels(), kWidth, kHeight, kWidth * 4};
  toolkit::RasterRenderer raster(
      pixels, 1, {area.left, area.top, area.right, area.bottom},
      [](const toolkit::TextRun& run, float s, toolkit::CoverageMask& mask) {
        return g.renderer->text_mask(run, s, mask);
      });
  const toolkit::Rectangle line{static_cast<float>(kLine.left), static_cast<float>(kLine.top),
                                static_cast<float>(kLine.right - kLine.left), 40};
  raster.clear({static_cast<float>(area.left), static_cast<float>(area.top),
                static_cast<float>(area.right - area.left),
                static_cast<float>(area.bottom - area.top)},
               {1, 1, 1, 1});
  raster.draw_text({g.text, {}, {0.1f, 0.1f, 0.12f, 1}, line});
  const auto copy_start = Clock::now();
  frame.raster_us = micros(copy_start - raster_start);
  g.canvas->copy_to(dc, POINT{area.left, area.top}, area);
  frame.copy_us = micros(Clock::now() - copy_start);
  EndPaint(window, &painting);
  if (g.whole) {
    g.whole_frame = frame;
    PostQuitMessage(0);
  } else if (frame.pixels < kWidth * kHeight) {
    g.frames.push_back(frame);
  }
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      paint(window);
      return 0;
    case kSample: {
      const auto start = Clock::now();
      if (static_cast<int>(g.frames.size()) >= g.wanted) {
        g.whole = true;
        InvalidateRect(window, nullptr, FALSE);
      } else {
        char text[64];
        std::snprintf(text, sizeof text, "Usage: %u.%u MB / 23.5 GB",
                      500 + static_cast<unsigned>(wparam * 37 % 400),
                      static_cast<unsigned>(wparam % 10));
        g.text = text;
        // The program marks its changed areas outside its traced steps: so does this.
        g.handle_us += micros(Clock::now() - start);
        InvalidateRect(window, &kLine, FALSE);
        return 0;
      }
      g.handle_us += micros(Clock::now() - start);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

long long median(std::vector<long long> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  g.wanted = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const DWORD pace = argc > 2 ? static_cast<DWORD>(std::max(10, std::atoi(argv[2]))) : 1000;
  auto text = win::DWriteText::create("en-us");
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().message.c_str());
    return 1;
  }
  auto renderer = std::make_unique<win::D2DRenderer>(**text);
  auto canvas = win::FrameCanvas::create(kWidth, kHeight);
  if (!canvas) return 1;
  g.canvas = canvas.get();
  g.renderer = renderer.get();
  HWND window = quellmark::bench::create_floor_window(window_proc, L"QuellmarkFrameFloor",
                                                      L"Quellmark frame floor");
  if (!window) return 1;
  // The first paints (the window showing, the glyphs met for the first time) are not counted.
  MSG message;
  const ULONGLONG settle = GetTickCount64() + 2000;
  while (GetTickCount64() < settle) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  g.frames.clear();
  struct Sampler {
    HWND window;
    DWORD pace;
  } sampler{window, pace};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        const auto* s = static_cast<const Sampler*>(p);
        for (WPARAM n = 1; IsWindow(s->window); ++n) {
          Sleep(s->pace);
          PostMessageW(s->window, kSample, n, 0);
        }
        return 0;
      },
      &sampler, 0, nullptr);
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  std::vector<long long> handle, raster, copy, total, pixels;
  for (const Frame& f : g.frames) {
    std::printf("frame %lld %lld %lld %lld\n", f.pixels, f.handle_us, f.raster_us, f.copy_us);
    handle.push_back(f.handle_us);
    raster.push_back(f.raster_us);
    copy.push_back(f.copy_us);
    total.push_back(f.total());
    pixels.push_back(f.pixels);
  }
  std::printf("small frames: %zu of %lld px; medians: handling %lld us, raster %lld us, copy %lld "
              "us, all three %lld us (fastest %lld us)\n",
              g.frames.size(), median(pixels), median(handle), median(raster), median(copy),
              median(total), total.empty() ? 0 : *std::min_element(total.begin(), total.end()));
  // The first frames meet new glyphs; the later half draws from kept ones.
  const std::vector<long long> later(total.begin() + static_cast<long>(total.size() / 2),
                                     total.end());
  std::printf("the later half: all three %lld us (median)\n", median(later));
  std::printf("whole-window frame: %lld px, handling %lld us, raster %lld us, copy %lld us\n",
              g.whole_frame.pixels, g.whole_frame.handle_us, g.whole_frame.raster_us,
              g.whole_frame.copy_us);
  std::fflush(stdout);
  DestroyWindow(window);
  WaitForSingleObject(thread, pace + 1000);
  return 0;
}
