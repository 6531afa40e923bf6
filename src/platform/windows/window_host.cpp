#include "platform/windows/window_host.h"

#include <imm.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "core/fault_text.h"
#include "core/diagnostics_log.h"
#include "platform/windows/dynamic_function.h"
#include "platform/windows/input_method.h"
#include "platform/windows/wide.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

void WindowHost::WakeTarget::post() {
  // One wake in the queue is enough: it handles everything that has arrived by then.
  if (pending.exchange(true)) return;
  // A null window would make this a thread message, which modal loops drop.
  HWND target = window.load();
  if (target == nullptr || !PostMessageW(target, kWakeMessage, 0, 0)) {
    pending.store(false);  // a full queue must not stop every later wake
  }
}

namespace {

constexpr wchar_t kWindowClass[] = L"QuellmarkMainWindow";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;

// Declared here rather than taken from the headers: each may be missing at run time.
using SetContextFn = BOOL WINAPI(HANDLE);
using SetAwarenessFn = HRESULT WINAPI(int);
using SetAwareFn = BOOL WINAPI();
using DpiForWindowFn = UINT WINAPI(HWND);
// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
const HANDLE kPerMonitorV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
constexpr int kProcessPerMonitorAware = 2;
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005L);

DpiAwareness declare_once() {
  if (auto* set = resolve_function<SetContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    if (set(kPerMonitorV2)) return DpiAwareness::PerMonitorV2;
    if (GetLastError() == ERROR_ACCESS_DENIED) return DpiAwareness::AlreadyDeclared;
  }
  if (auto* set = resolve_function<SetAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness")) {
    HRESULT hr = set(kProcessPerMonitorAware);
    if (SUCCEEDED(hr)) return DpiAwareness::PerMonitor;
    if (hr == kAccessDenied) return DpiAwareness::AlreadyDeclared;
  }
  if (auto* set = resolve_function<SetAwareFn>(L"user32.dll", "SetProcessDPIAware")) {
    if (set()) return DpiAwareness::System;
  }
  return DpiAwareness::Unaware;
}

Result<void> register_class(WNDPROC proc) {
  static std::once_flag once;
  static DWORD failure = 0;
  std::call_once(once, [proc] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      failure = GetLastError();
    }
  });
  if (failure != 0)
    return fail("The window class could not be registered: " + windows_error_text(failure));
  return {};
}

// One runtime call on the stack, for as long as it runs, however it ends.
class BusyScope {
 public:
  explicit BusyScope(int& depth) : depth_(depth) { ++depth_; }
  ~BusyScope() { --depth_; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  int& depth_;
};

// BeginPaint with its EndPaint.
class PaintScope {
 public:
  explicit PaintScope(HWND window) : window_(window) { BeginPaint(window_, &paint_); }
  ~PaintScope() { EndPaint(window_, &paint_); }
  const RECT& area() const { return paint_.rcPaint; }
  HDC dc() const { return paint_.hdc; }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
};

LPCWSTR system_cursor(toolkit::MouseCursor shape) {
  switch (shape) {
    case toolkit::MouseCursor::Pointer:
      return IDC_HAND;
    case toolkit::MouseCursor::Text:
      return IDC_IBEAM;
    case toolkit::MouseCursor::Grab:
    case toolkit::MouseCursor::Grabbing:
      return IDC_SIZEALL;
    case toolkit::MouseCursor::ResizeHorizontal:
      return IDC_SIZEWE;
    case toolkit::MouseCursor::ResizeVertical:
      return IDC_SIZENS;
    case toolkit::MouseCursor::NotAllowed:
      return IDC_NO;
    case toolkit::MouseCursor::None:
    case toolkit::MouseCursor::Idle:
      break;
  }
  return IDC_ARROW;
}

}  // namespace

DpiAwareness declare_dpi_awareness() {
  static const DpiAwareness answer = declare_once();
  return answer;
}

UINT window_dpi(HWND window) {
  if (auto* dpi_for = resolve_function<DpiForWindowFn>(L"user32.dll", "GetDpiForWindow")) {
    if (UINT dpi = dpi_for(window); dpi != 0) return dpi;
  }
  UINT dpi = 0;
  if (HDC dc = GetDC(window)) {
    dpi = static_cast<UINT>(GetDeviceCaps(dc, LOGPIXELSX));
    ReleaseDC(window, dc);
  }
  return dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

WindowHost::WindowHost(WindowOptions options, const Clock& clock)
    : options_(std::move(options)), clock_(clock) {}

Result<std::unique_ptr<WindowHost>> WindowHost::open(std::unique_ptr<toolkit::Application> app,
                                                     WindowOptions options, const Clock& clock) {
  declare_dpi_awareness();
  if (auto r = register_class(&WindowHost::window_proc); !r) return err(r.error());

  std::unique_ptr<WindowHost> host(new WindowHost(std::move(options), clock));
  if (auto built = host->build_drawing_stack(); !built) return err(built.error());

  HWND window = CreateWindowExW(kExStyle, kWindowClass, to_wide(host->options_.title).c_str(),
                                kStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) {
    return fail("The main window could not be created: " + last_windows_error().message);
  }
  host->hwnd_ = window;
  // The instance lives in the user data, so whoever subclasses the window later (and chains to
  // the procedure before theirs) still reaches it; nothing here compares procedures.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host.get()));
  host->wake_->window.store(window);
  // Text fields copy and paste through the system clipboard while the window lives.
  host->clipboard_ = std::make_unique<WindowsClipboard>(window);
  host->clipboard_scope_.emplace(*host->clipboard_);

  host->apply_scale(window_dpi(window));
  RECT frame{0, 0, static_cast<LONG>(std::lround(host->options_.size.width * host->scale())),
             static_cast<LONG>(std::lround(host->options_.size.height * host->scale()))};
  AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  std::weak_ptr<WakeTarget> wake = host->wake_;
  host->runtime_ = std::make_unique<toolkit::Runtime>(
      std::move(app), *host, host->current_measurer_, clock, [wake] {
        if (auto target = wake.lock()) target->post();
      });
  host->runtime_->boot();
  // The first layout already measures in the interface's language.
  if (auto locale = host->runtime_->application().text_locale(); !locale.empty()) {
    host->dwrite_->set_locale(locale);
    host->locale_ = host->dwrite_->locale();
  }
  host->runtime_->window_opened(host->logical_client_size());
  // A start in the notification area never shows the window, not even for a frame.
  if (host->options_.visible && !host->runtime_->application().opens_hidden()) {
    ShowWindow(window, SW_SHOWNORMAL);
  }
  host->resync_mode();
  host->process();
  return host;
}

WindowHost::~WindowHost() {
  // The runtime first: it waits for workers that are still waking us.
  runtime_.reset();
  clipboard_scope_.reset();
  release_drawing_stack();
  wake_->window.store(nullptr);
  if (hwnd_ != nullptr) {
    HWND window = hwnd_;
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    hwnd_ = nullptr;
    DestroyWindow(window);
  }
}

LRESULT CALLBACK WindowHost::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* host = reinterpret_cast<WindowHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (host == nullptr || host->hwnd_ != window) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  // Nothing may unwind into the system's frames: the fault is recorded, the message gets the
  // system's default handling and the window keeps running. A close stays a request: its
  // default would destroy the window the application decides about.
  try {
    return host->handle(message, wparam, lparam);
  } catch (...) {
    report_current_fault("Window message handler panicked");
  }
  if (message == WM_CLOSE) return 0;
  return DefWindowProcW(window, message, wparam, lparam);
}

toolkit::Size WindowHost::logical_client_size() const {
  RECT r{};
  GetClientRect(hwnd_, &r);
  return {static_cast<float>(r.right - r.left) / scale(),
          static_cast<float>(r.bottom - r.top) / scale()};
}

void WindowHost::apply_scale(UINT dpi) {
  input_.set_scale(static_cast<float>(dpi) / USER_DEFAULT_SCREEN_DPI);
  if (target_) target_->SetDpi(static_cast<float>(dpi), static_cast<float>(dpi));
  drop_canvas();
}

void WindowHost::min_track_size(POINT& size) const {
  RECT r{0, 0, static_cast<LONG>(std::lround(options_.min_size.width * scale())),
         static_cast<LONG>(std::lround(options_.min_size.height * scale()))};
  AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
  size.x = r.right - r.left;
  size.y = r.bottom - r.top;
}

Result<void> WindowHost::build_drawing_stack() {
  if (dwrite_) return {};
  auto dwrite = DWriteText::create(locale_);
  if (!dwrite) return err(dwrite.error());
  // The factory alone costs little; its render target is made when an area needs one.
  auto factory = create_d2d_factory();
  if (!factory) return err(factory.error());
  factory_ = std::move(factory).value();
  dwrite_ = std::move(dwrite).value();
  measurer_ = std::make_unique<toolkit::CachedTextMeasurer>(*dwrite_);
  renderer_ = std::make_unique<D2DRenderer>(*dwrite_);
  current_measurer_.target = measurer_.get();
  return {};
}

void WindowHost::release_drawing_stack() {
  // A render target holds far more memory than the window; its factories hold the rest. The
  // canvas stays unless it is large: showing the window again then shows it at once.
  current_measurer_.target = nullptr;
  kept_.clear();
  if (canvas_ && static_cast<long long>(canvas_->width()) * canvas_->height() > kKeptFramePixels)
    drop_canvas();
  target_.Reset();
  renderer_.reset();
  factory_.Reset();
  measurer_.reset();
  dwrite_.reset();
}

void WindowHost::resync_mode() {
  WindowMode now = WindowMode::Windowed;
  if (!IsWindowVisible(hwnd_)) {
    now = WindowMode::Hidden;
  } else if (IsIconic(hwnd_)) {
    now = WindowMode::Minimized;
  }
  const bool changed = now != mode_ || !mode_known_;
  mode_ = now;
  mode_known_ = true;
  if (runtime_) {
    if (now == WindowMode::Windowed) {
      // A stack that cannot be built now is tried again at the next change; meanwhile nothing
      // is drawn.
      if (build_drawing_stack()) runtime_->set_view_suspended(false);
    } else if (drawing_stack()) {
      // Also when a show that built the frame ahead was called off.
      runtime_->set_view_suspended(true);
      release_drawing_stack();
    }
  }
  // Handled with the next process(); never inside the call that changed the window.
  if (runtime_ && changed) {
    runtime_->queue_event(toolkit::WindowModeChanged{now});
    wake_->post();
  }
}

void WindowHost::deliver(std::vector<toolkit::Event>& events) {
  if (!runtime_) return;
  for (auto& e : events)
    runtime_->queue_event(std::move(e));
  events.clear();
  process();
}

void WindowHost::process() {
  if (!runtime_ || exited_) return;
  if (busy_ > 0) return;  // the outer call handles what was queued, once the stack unwinds
  {
    FrameTrace::Timed timed(trace_, FrameTrace::Phase::Process);
    BusyScope busy(busy_);
    runtime_->process();
  }
  follow_text_locale();
  sync_input_method();
  schedule();
}

void WindowHost::sync_input_method() {
  if (!runtime_ || hwnd_ == nullptr) return;
  const bool wanted = runtime_->input_method().enabled;
  if (input_method_on_ == wanted) return;
  input_method_on_ = wanted;
  enable_input_method(hwnd_, wanted);
}

void WindowHost::follow_text_locale() {
  if (!runtime_ || !dwrite_) return;
  std::string wanted = runtime_->application().text_locale();
  for (char& c : wanted)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (wanted.empty() || wanted == dwrite_->locale()) return;
  dwrite_->set_locale(wanted);
  locale_ = dwrite_->locale();
  {
    // Measurements made for the old language are stale: lay the view out again.
    measurer_->clear();
    std::vector<toolkit::Event> relayout{toolkit::WindowResized{logical_client_size()}};
    deliver(relayout);
  }
}

void WindowHost::schedule() {
  if (!runtime_ || busy_ > 0) return;
  if (runtime_->exit_requested()) {
    exited_ = true;
    KillTimer(hwnd_, kFrameTimer);
    KillTimer(hwnd_, kDeadlineTimer);
    frame_timer_ = false;
    deadline_timer_.stopped();
    return;
  }
  // While frames are running the timer paces them; otherwise a change is drawn at once.
  if (runtime_->needs_frame() && !frame_timer_) prepare_frame();

  if (auto deadline = runtime_->next_deadline()) {
    const Instant now = clock_.now();
    // The timer keeps firing at its period: a periodic deadline (the tick) is met by the timer
    // already running, and setting it again would only cost a call into the system.
    if (!deadline_timer_.meets(*deadline)) {
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
      const auto period = static_cast<UINT>(
          std::clamp<long long>(wait, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
      if (SetTimer(hwnd_, kDeadlineTimer, period, nullptr) != 0) {
        deadline_timer_.armed(now, std::chrono::milliseconds(period));
      } else {
        deadline_timer_.stopped();
      }
    }
  } else if (deadline_timer_.running()) {
    KillTimer(hwnd_, kDeadlineTimer);
    deadline_timer_.stopped();
  }
}

bool WindowHost::ensure_target() {
  if (target_) return true;
  if (!factory_) return false;
  auto made = create_dc_target(*factory_.Get(), scale() * USER_DEFAULT_SCREEN_DPI);
  if (!made) return false;
  target_ = std::move(made).value();
  return true;
}

bool WindowHost::canvas_fits() const {
  RECT client{};
  GetClientRect(hwnd_, &client);
  return canvas_ && canvas_->width() == client.right && canvas_->height() == client.bottom;
}

bool WindowHost::ensure_canvas() {
  if (canvas_fits()) return true;
  drop_canvas();
  RECT client{};
  GetClientRect(hwnd_, &client);
  canvas_ = FrameCanvas::create(client.right, client.bottom);
  return canvas_ != nullptr;
}

void WindowHost::drop_canvas() {
  canvas_.reset();
  kept_.clear();
  stale_.clear();
  stale_all_ = true;
  canvas_clear_.reset();
}

RECT WindowHost::device_rect(const toolkit::Rectangle& area) const {
  RECT client{};
  GetClientRect(hwnd_, &client);
  const float s = scale();
  // Outward to whole pixels, so the repainted area covers every pixel the change touches.
  RECT r{static_cast<LONG>(std::floor(area.x * s)), static_cast<LONG>(std::floor(area.y * s)),
         static_cast<LONG>(std::ceil(area.right() * s)),
         static_cast<LONG>(std::ceil(area.bottom() * s))};
  RECT clipped{};
  if (!IntersectRect(&clipped, &r, &client)) return RECT{};
  return clipped;
}

void WindowHost::mark_stale(const std::vector<toolkit::Rectangle>& areas) {
  std::vector<RECT> rects;
  for (const toolkit::Rectangle& area : areas) {
    const RECT r = device_rect(area);
    if (IsRectEmpty(&r)) continue;
    stale_.push_back(area);
    rects.push_back(r);
  }
  if (rects.empty()) return;
  // One invalidation for all the areas: each is a call into the system (a server round trip
  // under Wine), while a region is made in the process.
  HRGN region = rects.size() > 1 ? CreateRectRgnIndirect(&rects[0]) : nullptr;
  bool joined = region != nullptr;
  for (std::size_t i = 1; joined && i < rects.size(); ++i) {
    HRGN more = CreateRectRgnIndirect(&rects[i]);
    joined = more != nullptr && CombineRgn(region, region, more, RGN_OR) != ERROR;
    if (more != nullptr) DeleteObject(more);
  }
  if (joined) {
    InvalidateRgn(hwnd_, region, FALSE);
  } else {
    for (const RECT& r : rects)
      InvalidateRect(hwnd_, &r, FALSE);
  }
  if (region != nullptr) DeleteObject(region);
}

void WindowHost::prepare_frame() {
  if (!runtime_ || busy_ > 0 || exited_ || !renderer_) return;
  std::vector<toolkit::Rectangle> changed;
  {
    FrameTrace::Timed timed(trace_, FrameTrace::Phase::Prepare);
    BusyScope busy(busy_);
    changed = runtime_->advance_frame();
    // What the frame published is handled now.
    runtime_->process();
  }
  mark_stale(changed);
  sync_input_method();
  // A widget that still animates asked for the next frame: the timer paces those.
  const bool more = runtime_->needs_frame() && mode_ == WindowMode::Windowed;
  if (more && !frame_timer_) {
    SetTimer(hwnd_, kFrameTimer, kFramePeriodMs, nullptr);
    frame_timer_ = true;
  } else if (!more && frame_timer_) {
    KillTimer(hwnd_, kFrameTimer);
    frame_timer_ = false;
  }
}

std::vector<RECT> WindowHost::render() {
  if (!renderer_ || !ensure_canvas()) return {};
  const toolkit::Color clear = clear_color();
  if (canvas_clear_ != clear) stale_all_ = true;
  if (!stale_all_ && stale_.empty()) return {};
  std::vector<toolkit::Rectangle> areas;
  if (stale_all_) {
    const toolkit::Size size = logical_client_size();
    areas.push_back({0, 0, size.width, size.height});
  } else {
    areas = toolkit::join_areas(std::move(stale_));
  }
  std::vector<RECT> repainted;
  const float s = scale();
  // On whole device pixels: the clip then cuts exactly along the repainted pixels.
  auto snapped_of = [s](const RECT& r) {
    return toolkit::Rectangle{r.left / s, r.top / s, (r.right - r.left) / s,
                              (r.bottom - r.top) / s};
  };
  for (const toolkit::Rectangle& area : areas) {
    const RECT r = device_rect(area);
    if (IsRectEmpty(&r)) continue;
    const toolkit::Rectangle snapped = snapped_of(r);
    // Only areas small enough to be kept are compared by their calls.
    const bool keepable =
        static_cast<long long>(r.right - r.left) * (r.bottom - r.top) <= AreaCache::kMaxPixels;
    std::vector<toolkit::DrawItem> calls;
    if (keepable) calls = runtime_->shown_frame().reaching(snapped);
    if (keepable && kept_.restore(r, calls, clear, *canvas_)) {
      repainted.push_back(r);
      continue;
    }
    if (options_.cpu_drawing && draw_on_cpu(r, snapped, clear)) {
      kept_.keep(r, std::move(calls), clear, *canvas_);
      repainted.push_back(r);
      continue;
    }
    // What the CPU could not draw (a text DirectWrite would not rasterise) Direct2D draws.
    if (!ensure_target()) continue;
    if (FAILED(target_->BindDC(canvas_->dc(), &r)) || !renderer_->begin_update(*target_.Get()))
      continue;
    // The target's origin is the area's corner.
    renderer_->push_translation({-snapped.x, -snapped.y});
    renderer_->clear(snapped, clear);
    runtime_->shown_frame().replay(*renderer_, snapped);
    renderer_->pop_translation();
    if (auto ended = renderer_->end_frame(); !ended) {
      if (renderer_->target_lost()) {
        renderer_->release_device_resources();
        target_.Reset();
        stale_all_ = true;
        InvalidateRect(hwnd_, nullptr, FALSE);
        return repainted;
      }
      continue;
    }
    kept_.keep(r, std::move(calls), clear, *canvas_);
    repainted.push_back(r);
  }
  stale_.clear();
  stale_all_ = false;
  canvas_clear_ = clear;
  ++frames_drawn_;
  return repainted;
}

bool WindowHost::draw_on_cpu(const RECT& r, const toolkit::Rectangle& snapped,
                             toolkit::Color clear) {
  const toolkit::PixelView pixels{canvas_->writable_pixels(), canvas_->width(), canvas_->height(),
                                  canvas_->width() * 4};
  toolkit::RasterRenderer raster(
      pixels, scale(), {r.left, r.top, r.right, r.bottom},
      [this](const toolkit::TextRun& run, float s, toolkit::CoverageMask& mask) {
        return renderer_->text_mask(run, s, mask);
      });
  raster.clear(snapped, clear);
  runtime_->shown_frame().replay(raster, snapped);
  return !raster.failed();
}

void WindowHost::paint() {
  // A frame that is due is taken first, so that this paint shows it.
  if (busy_ == 0 && runtime_ && runtime_->needs_frame() && !frame_timer_) prepare_frame();
  // A canvas made now is painted whole, so the whole window shows it.
  if (renderer_ && !canvas_fits() && ensure_canvas()) InvalidateRect(hwnd_, nullptr, FALSE);
  std::vector<RECT> repainted;
  {
    PaintScope painting(hwnd_);
    // Inside a runtime call (a task's window action running a modal loop) the frame is shown as
    // it stands: moving it on would disturb the call below us.
    if (runtime_ && !exited_) {
      FrameTrace::Timed timed(trace_, FrameTrace::Phase::Render);
      BusyScope busy(busy_);
      repainted = render();
    }
    if (canvas_) {
      FrameTrace::Timed timed(trace_, FrameTrace::Phase::Copy);
      canvas_->copy_to(painting.dc(), POINT{painting.area().left, painting.area().top},
                       painting.area());
    } else {
      // Nothing to show yet: the theme's background rather than whatever the window held.
      const toolkit::Color c = clear_color();
      auto byte = [](float v) {
        return static_cast<BYTE>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
      };
      HBRUSH brush = CreateSolidBrush(RGB(byte(c.r), byte(c.g), byte(c.b)));
      FillRect(painting.dc(), &painting.area(), brush);
      DeleteObject(brush);
    }
  }
  trace_.drawn(repainted);
  trace_.caches({measurer_.get(), dwrite_.get(), renderer_.get(), &kept_,
                 runtime_ ? &runtime_->shown_frame() : nullptr});
  if (!runtime_ || busy_ > 0) return;
  schedule();
}

void WindowHost::prepare_to_show() {
  if (!runtime_ || exited_ || IsIconic(hwnd_)) return;
  // The last frame, kept while the window was hidden, goes up at once; the runtime catches up
  // once the window shows and repaints what changed meanwhile.
  if (canvas_fits() || !build_drawing_stack()) return;
  // Nothing kept: the frame is drawn now, the first one from the view, later ones from the
  // last frame before the window hid.
  if (busy_ == 0 && runtime_->shown_frame().items().empty()) prepare_frame();
  BusyScope busy(busy_);
  trace_.drawn(render());
}

toolkit::Color WindowHost::clear_color() {
  // The theme's background shows wherever the view draws nothing.
  if (runtime_) {
    if (auto theme = runtime_->application().theme()) return theme->palette.background;
  }
  return options_.background;
}

void WindowHost::place_input_method() {
  if (!runtime_) return;
  const auto& request = runtime_->input_method();
  const float s = scale();
  const auto& c = request.caret;
  RECT caret{static_cast<LONG>(std::lround(c.x * s)), static_cast<LONG>(std::lround(c.y * s)),
             static_cast<LONG>(std::lround(c.right() * s)),
             static_cast<LONG>(std::lround(c.bottom() * s))};
  place_input_method_windows(hwnd_, caret);
}

bool WindowHost::set_cursor_shape() {
  if (!runtime_) return false;
  SetCursor(LoadCursorW(nullptr, system_cursor(runtime_->mouse_cursor())));
  return true;
}

LRESULT WindowHost::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  const HWND window = hwnd_;  // a task may destroy the window while this runs
  std::vector<toolkit::Event> events;
  switch (message) {
    case kWakeMessage:
      wake_->pending.store(false);
      process();
      return 0;
    case WM_TIMER:
      if (wparam == kFrameTimer) {
        process();
        // Hidden or minimized windows get no frames; showing one restarts them.
        if (runtime_ && runtime_->needs_frame() && mode_ == WindowMode::Windowed) {
          prepare_frame();
        } else {
          KillTimer(hwnd_, kFrameTimer);
          frame_timer_ = false;
        }
        return 0;
      }
      if (wparam == kDeadlineTimer) {
        // Left running: the next deadline is most often one period on.
        deadline_timer_.fired(clock_.now());
        process();
        return 0;
      }
      break;
    case WM_PAINT:
      paint();
      return 0;
    case WM_ERASEBKGND:
      // Showing the window erases it before it paints: the frame as last painted goes there
      // rather than nothing.
      if (canvas_fits()) {
        RECT client{};
        GetClientRect(hwnd_, &client);
        canvas_->copy_to(reinterpret_cast<HDC>(wparam), POINT{0, 0}, client);
      }
      return 1;  // the frame covers the whole client area
    case WM_SHOWWINDOW:
      // Sent before the window shows: the frame is ready by the time it does.
      if (wparam != FALSE) trace_.showing();
      if (wparam != FALSE && mode_ == WindowMode::Hidden) prepare_to_show();
      break;
    case WM_CLOSE:
      // Only a request: the application decides whether to hide, ask or exit.
      events.emplace_back(toolkit::CloseRequested{});
      deliver(events);
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      min_track_size(info->ptMinTrackSize);
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      // Moves by code (SetWindowPos, the shell) skip the min-max query; keep the minimum too.
      auto* pos = reinterpret_cast<WINDOWPOS*>(lparam);
      const bool minimized = (GetWindowLongW(hwnd_, GWL_STYLE) & WS_MINIMIZE) != 0;
      if (!(pos->flags & SWP_NOSIZE) && !minimized) {
        POINT min{};
        min_track_size(min);
        pos->cx = std::max(pos->cx, static_cast<int>(min.x));
        pos->cy = std::max(pos->cy, static_cast<int>(min.y));
      }
      break;
    }
    case WM_DPICHANGED: {
      RECT before{};
      GetClientRect(hwnd_, &before);
      apply_scale(HIWORD(wparam));
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      RECT after{};
      GetClientRect(hwnd_, &after);
      if (EqualRect(&before, &after)) {
        // No WM_SIZE came, yet the size in logical pixels changed.
        events.emplace_back(toolkit::WindowResized{logical_client_size()});
        deliver(events);
      }
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    }
    case WM_SIZE:
      resync_mode();
      input_.translate(message, wparam, lparam, events);
      deliver(events);
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lparam) == HTCLIENT && set_cursor_shape()) return TRUE;
      break;
    case WM_MOUSEMOVE:
      if (!tracking_leave_) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd_, 0};
        tracking_leave_ = TrackMouseEvent(&track) != FALSE;
      }
      break;
    case WM_MOUSELEAVE:
      tracking_leave_ = false;
      break;
    case WM_IME_STARTCOMPOSITION:
      // The system draws the composition; it and the candidates go where the caret is.
      place_input_method();
      break;
    case WM_IME_COMPOSITION:
      place_input_method();
      if (lparam & GCS_RESULTSTR) {
        if (auto text = input_method_result(hwnd_); text && !text->empty()) {
          // Committed text arrives as typed text; returning here keeps the system from sending
          // the same characters again as WM_IME_CHAR.
          events.emplace_back(toolkit::KeyPressed{toolkit::Key::character(*text), {}, *text});
          deliver(events);
          return 0;
        }
      }
      break;
    case WM_IME_ENDCOMPOSITION:
      break;
    case WM_DESTROY:
      // Destroyed by someone else: nothing can be shown any more.
      wake_->window.store(nullptr);
      exited_ = true;
      hwnd_ = nullptr;
      return 0;
    default:
      break;
  }

  if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
      message == WM_XBUTTONDOWN) {
    SetCapture(window);  // before the press is counted: a change of capture forgets presses
  }
  const bool handled = input_.translate(message, wparam, lparam, events);
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    // TranslateMessage has queued the key's characters before this runs; without any the key
    // typed nothing and its press goes out alone.
    MSG next;
    if (!PeekMessageW(&next, window, WM_CHAR, WM_DEADCHAR, PM_NOREMOVE) &&
        !PeekMessageW(&next, window, WM_SYSCHAR, WM_SYSDEADCHAR, PM_NOREMOVE)) {
      input_.finish_key(events);
    }
  }
  switch (message) {
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP:
      if (!input_.any_button_down()) ReleaseCapture();
      break;
    default:
      break;
  }
  if (!events.empty()) deliver(events);
  if (message == WM_WINDOWPOSCHANGED) {
    // Shown, hidden, minimized or restored, by us or behind our back.
    // Its default handling sends WM_SIZE, which may already resync the mode.
    const WindowMode before = mode_;
    LRESULT r = DefWindowProcW(window, message, wparam, lparam);
    if (hwnd_ != nullptr) {
      resync_mode();
      // Just shown: the frame prepared or kept goes up now, not when the queue reaches the paint.
      if (mode_ == WindowMode::Windowed && before != WindowMode::Windowed)
        RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    return r;
  }
  if (handled) return (message == WM_XBUTTONDOWN || message == WM_XBUTTONUP) ? TRUE : 0;
  return DefWindowProcW(window, message, wparam, lparam);
}

void WindowHost::with_native_window(toolkit::WindowId id,
                                    const std::function<void(toolkit::NativeWindow)>& run) {
  if (id != kMainWindowId || hwnd_ == nullptr) return;
  run(toolkit::NativeWindow{hwnd_});
}

void WindowHost::set_visible(toolkit::WindowId id, bool visible) {
  if (id != kMainWindowId || hwnd_ == nullptr) return;
  // The shell or another thread may have changed the window since we last looked.
  resync_mode();
  if (visible && mode_ == WindowMode::Hidden) {
    ShowWindow(hwnd_, SW_SHOW);
  } else if (!visible && mode_ != WindowMode::Hidden) {
    ShowWindow(hwnd_, SW_HIDE);
  }
  resync_mode();
}

void WindowHost::minimize(toolkit::WindowId id, bool minimized) {
  if (id != kMainWindowId || hwnd_ == nullptr) return;
  resync_mode();
  if (minimized && mode_ != WindowMode::Minimized) {
    ShowWindow(hwnd_, SW_MINIMIZE);
  } else if (!minimized && mode_ == WindowMode::Minimized) {
    ShowWindow(hwnd_, SW_RESTORE);
  }
  resync_mode();
}

void WindowHost::run() { run_until(nullptr, std::chrono::milliseconds::max()); }

bool WindowHost::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const bool forever = timeout == std::chrono::milliseconds::max();
  const auto end = forever ? std::chrono::steady_clock::time_point::max()
                           : std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done && done()) return true;
    if (exited_) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if ((done && done()) || exited_) return done && done();
    }
    DWORD wait = INFINITE;
    if (!forever) {
      auto left =
          std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return done && done();
      wait = static_cast<DWORD>(std::min<long long>(left.count(), 0x7FFFFFFE));
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

}  // namespace quellmark::platform::windows
