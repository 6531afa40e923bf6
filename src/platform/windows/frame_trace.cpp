#include "platform/windows/frame_trace.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "core/diagnostics_log.h"
#include "platform/windows/area_cache.h"
#include "platform/windows/d2d_renderer.h"
#include "platform/windows/dwrite_text.h"
#include "toolkit/display_list.h"
#include "toolkit/text.h"

namespace quellmark::platform::windows {

namespace {

long long filetime_100ns(const FILETIME& t) {
  ULARGE_INTEGER v;
  v.LowPart = t.dwLowDateTime;
  v.HighPart = t.dwHighDateTime;
  return static_cast<long long>(v.QuadPart);
}

long long filetime_ms(const FILETIME& t) { return filetime_100ns(t) / 10000; }

#ifdef QUELLMARK_TRACE_FILES
// A trace file: the variable names it, and it lies beside the executable. Only the bench variant
// of the program and the tests read it: the shipped program runs elevated from the user's own
// session and reads no variable that names a file. A name with a folder, a drive or a stream in
// it traces nothing.
std::optional<std::wstring> trace_file(const wchar_t* variable, const char* variable_name) {
  wchar_t name[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(variable, name, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  const std::wstring_view plain(name, length);
  if (plain == L"." || plain == L".." || plain.find_first_of(L"\\/:") != std::wstring_view::npos) {
    write_diagnostics_line(log_level::error,
                           std::string(variable_name) +
                               " must be a file name without a folder; it names a file beside "
                               "the executable. Nothing is traced.");
    return std::nullopt;
  }
  wchar_t executable[MAX_PATH];
  const DWORD executable_length = GetModuleFileNameW(nullptr, executable, MAX_PATH);
  if (executable_length == 0 || executable_length >= MAX_PATH) return std::nullopt;
  std::wstring path(executable, executable_length);
  path.resize(path.find_last_of(L'\\') + 1);
  path += plain;
  return path;
}
#endif

}  // namespace

FrameTrace::FrameTrace() : opened_(std::chrono::steady_clock::now()) {
  FILETIME created{}, exited{}, kernel{}, user{}, now{};
  if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
    GetSystemTimeAsFileTime(&now);
    started_before_ms_ = std::max(0LL, filetime_ms(now) - filetime_ms(created));
  }
#ifdef QUELLMARK_TRACE_FILES
  if (const std::optional<std::wstring> path =
          trace_file(L"QUELLMARK_FRAME_TRACE", "QUELLMARK_FRAME_TRACE"))
    file_ = _wfopen(path->c_str(), L"a");
  cache_file_ = trace_file(L"QUELLMARK_CACHE_TRACE", "QUELLMARK_CACHE_TRACE");
#endif
}

FrameTrace::~FrameTrace() {
  if (file_) std::fclose(file_);
}

long long FrameTrace::since_start_ms() const {
  return started_before_ms_ + std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - opened_)
                                  .count();
}

void FrameTrace::showing() {
  if (!shown_) shown_ = std::chrono::steady_clock::now();
}

void FrameTrace::drawn(std::span<const RECT> areas) {
  if (areas.empty()) return;
  ++frames_;
  if (frames_ == 1) {
    write_diagnostics_line(log_level::info, "First frame drawn " +
                                                std::to_string(since_start_ms()) +
                                                " ms after start.");
    if (shown_) {
      const auto shown_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - *shown_);
      write_diagnostics_line(log_level::info, "First frame drawn " +
                                                  std::to_string(shown_ms.count()) +
                                                  " ms after the window was shown.");
    }
  }
  if (!file_) return;
  long long pixels = 0;
  RECT box = areas.front();
  for (const RECT& r : areas) {
    pixels += static_cast<long long>(std::max(0L, r.right - r.left)) *
              std::max(0L, r.bottom - r.top);
    UnionRect(&box, &box, &r);
  }
  long long spent_us[kPhases];
  for (std::size_t i = 0; i < kPhases; ++i) {
    spent_us[i] = std::chrono::duration_cast<std::chrono::microseconds>(spent_[i]).count();
    spent_[i] = {};
  }
  FILETIME created{}, exited{}, kernel{}, user{};
  long long cpu_us = -1;
  if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
    cpu_us = (filetime_100ns(kernel) + filetime_100ns(user)) / 10;
  }
  std::fprintf(file_, "%lld %lld %ld %ld %ld %ld %lld %lld %lld %lld %lld %zu\n", since_start_ms(),
               pixels, box.left, box.top, box.right - box.left, box.bottom - box.top, spent_us[0],
               spent_us[1], spent_us[2], spent_us[3], cpu_us, areas.size());
  std::fflush(file_);
}

void FrameTrace::caches(const WindowCaches& caches) {
  if (!cache_file_) return;
  std::vector<std::pair<const char*, toolkit::CacheFigures>> now;
  if (caches.measurer) now.emplace_back("text_measurements", caches.measurer->figures());
  if (caches.text) now.emplace_back("text_layouts", caches.text->layout_figures());
  if (caches.renderer) {
    now.emplace_back("glyphs", caches.renderer->text_masks().figures());
    now.emplace_back("text_bitmaps", caches.renderer->text_bitmap_figures());
    now.emplace_back("kept_text_masks", caches.renderer->kept_mask_figures());
  }
  if (caches.kept) now.emplace_back("kept_areas", caches.kept->figures());
  if (caches.shown) {
    // The frame shown is not a cache with a bound of its own; its size is reported beside them.
    const std::size_t bytes = AreaCache::calls_bytes(caches.shown->items());
    now.emplace_back("shown_display_list",
                     toolkit::CacheFigures{bytes, caches.shown->items().size(), bytes,
                                           caches.shown->items().size(), 0, 0});
  }
  bool grew = false;
  for (const auto& [name, figures] : now) {
    toolkit::CacheFigures& peak = cache_peaks_[name];
    if (figures.peak_bytes > peak.peak_bytes || figures.peak_entries > peak.peak_entries ||
        figures.dropped > peak.dropped || figures.max_bytes != peak.max_bytes) {
      peak.peak_bytes = std::max(peak.peak_bytes, figures.peak_bytes);
      peak.peak_entries = std::max(peak.peak_entries, figures.peak_entries);
      peak.dropped = std::max(peak.dropped, figures.dropped);
      peak.max_bytes = figures.max_bytes;
      grew = true;
    }
  }
  if (!grew) return;
  std::FILE* file = _wfopen(cache_file_->c_str(), L"wb");
  if (!file) return;
  for (const auto& [name, peak] : cache_peaks_) {
    std::fprintf(file, "%s %zu %zu %zu %zu\n", name.c_str(), peak.peak_bytes, peak.peak_entries,
                 peak.dropped, peak.max_bytes);
  }
  std::fclose(file);
}

}  // namespace quellmark::platform::windows
