#pragma once

// The main window: runs the toolkit's application loop from the window's messages, translates
// input into the core's events and draws frames with Direct2D.

#include <windows.h>

#include <d2d1.h>
#include <wrl/client.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "platform/windows/area_cache.h"
#include "platform/windows/clipboard.h"
#include "platform/windows/d2d_renderer.h"
#include "platform/windows/dwrite_text.h"
#include "platform/windows/frame_canvas.h"
#include "platform/windows/frame_trace.h"
#include "platform/windows/input_translation.h"
#include "toolkit/clipboard.h"
#include "toolkit/raster.h"
#include "toolkit/repeating_timer.h"
#include "toolkit/runtime.h"
#include "toolkit/text.h"

namespace quellmark::platform::windows {

using WindowMode = toolkit::WindowMode;

enum class DpiAwareness : std::uint8_t {
  PerMonitorV2,
  PerMonitor,
  AlreadyDeclared,  // by the manifest or an earlier call; the system keeps what it has
  System,
  Unaware,
};

// Declares per-monitor DPI awareness for the process, falling back to older calls where the
// newer ones fail or are missing (Wine lacks or refuses some). Once per process; later calls
// return the first answer.
DpiAwareness declare_dpi_awareness();

// The DPI of the monitor the window is on (96 when nothing says otherwise).
UINT window_dpi(HWND window);

struct WindowOptions {
  std::string title = "Quellmark";
  toolkit::Size size{1024, 720};     // client area, logical pixels
  toolkit::Size min_size{640, 480};  // client area, logical pixels
  toolkit::Color background{1, 1, 1, 1};
  bool visible = true;
  // Frames are drawn on the CPU, and through Direct2D only where that fails; tests turn it off
  // to draw every frame through Direct2D.
  bool cpu_drawing = true;
};

class WindowHost final : public toolkit::WindowShell {
 public:
  static constexpr toolkit::WindowId kMainWindowId = 1;
  // Wakes from worker threads; posted to the window, since modal loops (menus, moves) drop
  // thread messages.
  static constexpr UINT kWakeMessage = WM_APP + 0x51;
  static constexpr UINT_PTR kFrameTimer = 1;
  static constexpr UINT_PTR kDeadlineTimer = 2;
  static constexpr UINT kFramePeriodMs = 16;
  // Frames up to this size are kept while the window is hidden (about 8 MB).
  static constexpr long long kKeptFramePixels = 1920LL * 1080;

  // Opens the window: boots the application, builds the first view, shows the window when the
  // options say so, and runs the boot task.
  static Result<std::unique_ptr<WindowHost>> open(std::unique_ptr<toolkit::Application> app,
                                                  WindowOptions options,
                                                  const Clock& clock = system_clock());
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Runs the message loop until the application exits.
  void run();
  // Runs the message loop until `done` holds, the application exits or the time is up; says
  // whether `done` held.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  HWND hwnd() const { return hwnd_; }
  // The window's state as last seen from the window itself.
  WindowMode mode() const { return mode_; }
  float scale() const { return input_.scale(); }
  toolkit::Runtime& runtime() { return *runtime_; }
  std::uint64_t frames_drawn() const { return frames_drawn_; }
  const std::string& text_locale() const { return locale_; }
  // Whether the text engine, the renderer and their factories exist: only while the window shows.
  bool drawing_stack() const { return dwrite_ != nullptr; }
  // What areas the CPU could not draw are drawn with; null until one needs it and while hidden.
  ID2D1DCRenderTarget* render_target() const { return target_.Get(); }
  bool exited() const { return exited_; }

  // WindowShell
  toolkit::WindowId main_window() const override { return kMainWindowId; }
  void with_native_window(toolkit::WindowId id,
                          const std::function<void(toolkit::NativeWindow)>& run) override;
  void set_visible(toolkit::WindowId id, bool visible) override;
  void minimize(toolkit::WindowId id, bool minimized) override;

 private:
  struct WakeTarget {
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> pending{false};
    // Posts the wake message unless one is already waiting; from any thread.
    void post();
  };

  // What the runtime measures with: the text engine of the moment, which comes and goes with the
  // drawing stack. Nothing is measured while it is gone.
  class CurrentMeasurer final : public toolkit::TextMeasurer {
   public:
    toolkit::TextMetrics measure(std::string_view text, const toolkit::TextStyle& style,
                                 float max_width, toolkit::TextWrap wrap) override {
      return target ? target->measure(text, style, max_width, wrap) : toolkit::TextMetrics{};
    }
    std::vector<float> cluster_positions(std::string_view text, const toolkit::TextStyle& style,
                                         std::vector<std::size_t>* byte_offsets) override {
      return target ? target->cluster_positions(text, style, byte_offsets)
                    : std::vector<float>{0.0f};
    }
    toolkit::TextMeasurer* target = nullptr;
  };

  WindowHost(WindowOptions options, const Clock& clock);
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

  void deliver(std::vector<toolkit::Event>& events);
  void process();
  void schedule();
  // Moves the frame on and marks what changed for the next paint; nothing when nothing did.
  void prepare_frame();
  void paint();
  // Repaints the stale parts of the canvas; gives the device pixels repainted.
  std::vector<RECT> render();
  // Draws one stale area into the canvas on the CPU. Under Wine every Direct2D pass costs tens
  // of milliseconds, nearly all of it Direct3D's command thread spinning, however little it
  // draws. False when the area needs Direct2D.
  bool draw_on_cpu(const RECT& area, const toolkit::Rectangle& snapped, toolkit::Color clear);
  // Builds the frame while the window is still hidden, so that showing it only presents it.
  void prepare_to_show();
  void mark_stale(const std::vector<toolkit::Rectangle>& areas);
  // The canvas is gone or wrong as a whole: the next paint draws everything.
  void drop_canvas();
  RECT device_rect(const toolkit::Rectangle& area) const;
  bool ensure_target();
  bool canvas_fits() const;
  // Makes the canvas for the client area unless one fits; true when one exists.
  bool ensure_canvas();
  void resync_mode();
  // Builds the text engine, the renderer and the Direct2D factory; gives them all back. Hidden or
  // minimised, the window holds none of them.
  Result<void> build_drawing_stack();
  void release_drawing_stack();
  void apply_scale(UINT dpi);
  toolkit::Size logical_client_size() const;
  void min_track_size(POINT& size) const;
  bool set_cursor_shape();
  void place_input_method();
  void follow_text_locale();
  void sync_input_method();
  toolkit::Color clear_color();

  WindowOptions options_;
  const Clock& clock_;
  HWND hwnd_ = nullptr;
  std::shared_ptr<WakeTarget> wake_ = std::make_shared<WakeTarget>();
  std::string locale_ = "en-us";
  std::unique_ptr<DWriteText> dwrite_;
  std::unique_ptr<toolkit::CachedTextMeasurer> measurer_;
  CurrentMeasurer current_measurer_;
  std::unique_ptr<D2DRenderer> renderer_;
  ComPtr<ID2D1Factory> factory_;
  // Draws into the canvas, bound to one stale area at a time.
  ComPtr<ID2D1DCRenderTarget> target_;
  std::unique_ptr<FrameCanvas> canvas_;
  AreaCache kept_;
  std::vector<toolkit::Rectangle> stale_;  // logical pixels
  bool stale_all_ = true;
  std::optional<toolkit::Color> canvas_clear_;
  std::unique_ptr<toolkit::Runtime> runtime_;
  InputTranslator input_;
  std::unique_ptr<WindowsClipboard> clipboard_;
  std::optional<toolkit::ClipboardScope> clipboard_scope_;
  WindowMode mode_ = WindowMode::Hidden;
  bool mode_known_ = false;
  int busy_ = 0;  // depth of runtime calls on the stack; painting must not advance then
  bool frame_timer_ = false;
  // The deadline timer, left running between its firings.
  toolkit::RepeatingTimer deadline_timer_;
  bool tracking_leave_ = false;
  bool exited_ = false;
  std::optional<bool> input_method_on_;
  std::uint64_t frames_drawn_ = 0;
  FrameTrace trace_;
};

}  // namespace quellmark::platform::windows
