#pragma once

// The home page: its message, its state (the dashboard's latest sample and histories, the
// metrics' pause, the By Time line, whether crash protection is off) and its update and view.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/clock.h"
#include "core/result.h"
#include "observation/dashboard_metrics.h"
#include "platform/time_zone.h"
#include "runtime/runtime_status.h"
#include "settings/settings.h"
#include "toolkit/task.h"
#include "toolkit/widget.h"
#include "ui/page.h"
#include "ui/page_outcome.h"

namespace quellmark {

struct HomeMessage {
  struct OpenPage {
    Page page = Page::Home;
  };
  struct SetMetricsPaused {
    bool paused = false;
  };
  // The dashboard job's answer to the sample the tick asked for.
  struct DashboardSampled {
    Result<SystemMetricsSample, std::string> result = SystemMetricsSample{};
  };
  // The red "Crash protection is off" line: what it means and what to do.
  struct ExplainCrashProtection {};
  std::variant<OpenPage, SetMetricsPaused, DashboardSampled, ExplainCrashProtection> value;
};

inline constexpr std::size_t DASHBOARD_HISTORY_LEN = 30;

// The groups of a sample that the memory, disk and network histories keep.
struct MemoryMetrics {
  std::optional<std::uint64_t> used_bytes;
  std::optional<std::uint64_t> total_bytes;
  std::optional<std::uint64_t> cache_bytes;
  std::optional<float> load_percent;
  friend bool operator==(const MemoryMetrics&, const MemoryMetrics&) = default;
};
struct DiskIoMetrics {
  std::optional<double> total_bytes_per_sec;
  std::optional<double> read_bytes_per_sec;
  std::optional<double> write_bytes_per_sec;
  friend bool operator==(const DiskIoMetrics&, const DiskIoMetrics&) = default;
};
struct NetworkMetrics {
  std::optional<double> total_bytes_per_sec;
  std::optional<double> download_bytes_per_sec;
  std::optional<double> upload_bytes_per_sec;
  friend bool operator==(const NetworkMetrics&, const NetworkMetrics&) = default;
};

// An entry's two chart captions, written once as the entry joins its history: a chart keeps 30
// entries, and writing all of them again for every sample was most of a card's rebuild. The
// language they were written in goes with them, since an absent value reads "Collecting".
struct ChartCaptions {
  std::shared_ptr<const std::string> locale;
  std::string first;
  std::string second;
  friend bool operator==(const ChartCaptions&, const ChartCaptions&) = default;
};

// A card's history: at most N entries, oldest first, in a block that is never changed once made.
// A copy shares the block, so the view can take a card's histories as its inputs every second
// for the price of a pointer, and see them unchanged by comparing addresses.
template <class T, std::size_t N>
class HistoryRing {
  static_assert(N > 0);
  // Plain entries are copied into the next block; the others are shared by pointer, so a push
  // makes one entry and one block however full the history is.
  static constexpr bool kInline = std::is_trivially_copyable_v<T>;
  using Slot = std::conditional_t<kInline, T, std::shared_ptr<const T>>;
  struct Block {
    std::array<Slot, N> slots{};
    std::size_t first = 0;  // the oldest entry's slot
    std::size_t count = 0;
  };

  static const T& entry(const Slot& slot) {
    if constexpr (kInline) {
      return slot;
    } else {
      return *slot;
    }
  }
  static bool same_entry(const Slot& a, const Slot& b) {
    if constexpr (kInline) {
      return a == b;
    } else {
      return a == b || *a == *b;
    }
  }

 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    reference operator*() const { return (*ring_)[i_]; }
    pointer operator->() const { return &(*ring_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++i_;
      return was;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    friend class HistoryRing;
    const_iterator(const HistoryRing* ring, std::size_t i) : ring_(ring), i_(i) {}
    const HistoryRing* ring_ = nullptr;
    std::size_t i_ = 0;
  };

  std::size_t size() const { return block_ ? block_->count : 0; }
  bool empty() const { return size() == 0; }
  // `i` counts from the oldest entry.
  const T& operator[](std::size_t i) const {
    return entry(block_->slots[(block_->first + i) % N]);
  }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // Appends `value`, the oldest entry dropped when full. Copies made before keep what they had.
  void push(T value) {
    std::shared_ptr<Block> next =
        block_ ? std::make_shared<Block>(*block_) : std::make_shared<Block>();
    Slot slot;
    if constexpr (kInline) {
      slot = std::move(value);
    } else {
      slot = std::make_shared<const T>(std::move(value));
    }
    append(std::move(next), std::move(slot));
  }
  // Appends the last entry again, shared rather than copied. Does nothing while empty.
  void push_back_again() {
    if (empty()) return;
    std::shared_ptr<Block> next = std::make_shared<Block>(*block_);
    Slot slot = next->slots[(next->first + next->count - 1) % N];
    append(std::move(next), std::move(slot));
  }
  void clear() { block_.reset(); }

  // True when it is full and every entry equals `value`: pushing it would leave it as it is.
  bool full_of(const T& value) const {
    if (size() < N) return false;
    for (const Slot& slot : block_->slots)
      if (!(entry(slot) == value)) return false;
    return true;
  }

  // True when both hold the one block, which is what an unchanged history looks like.
  bool shares_block_with(const HistoryRing& other) const { return block_ == other.block_; }

  // The same block, or else the same entries: a history of 30 equal readings that gained one
  // more reads as it did before.
  friend bool operator==(const HistoryRing& a, const HistoryRing& b) {
    if (a.block_ == b.block_) return true;
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!same_entry(a.block_->slots[(a.block_->first + i) % N],
                      b.block_->slots[(b.block_->first + i) % N])) {
        return false;
      }
    }
    return true;
  }

 private:
  // Puts `slot` after the newest entry of `next`, the oldest dropped when full, and makes
  // `next` the ring's block.
  void append(std::shared_ptr<Block> next, Slot slot) {
    if (next->count < N) {
      next->slots[(next->first + next->count) % N] = std::move(slot);
      ++next->count;
    } else {
      next->slots[next->first] = std::move(slot);
      next->first = (next->first + 1) % N;
    }
    block_ = std::move(next);
  }

  std::shared_ptr<const Block> block_;
};

template <class T>
using DashboardHistory = HistoryRing<T, DASHBOARD_HISTORY_LEN>;

// The last sample stored and, per card, at most 30 entries, oldest first. An entry joins its
// history only when the card's key value is in the sample; its captions join beside it. The
// histories are shared blocks, replaced by a push: copying this is cheap, and a card can tell
// its history unchanged by address.
struct DashboardState {
  SystemMetricsSample latest_sample;
  DashboardHistory<CpuLoadSample> cpu_history;
  DashboardHistory<MemoryMetrics> memory_history;
  DashboardHistory<DiskIoMetrics> disk_history;
  DashboardHistory<NetworkMetrics> network_history;
  DashboardHistory<ChartCaptions> cpu_captions;
  DashboardHistory<ChartCaptions> memory_captions;
  DashboardHistory<ChartCaptions> disk_captions;
  DashboardHistory<ChartCaptions> network_captions;
  friend bool operator==(const DashboardState&, const DashboardState&) = default;
};

void push_dashboard_sample(DashboardState& state, const SystemMetricsSample& sample);

struct HomePageState {
  DashboardState dashboard;
  bool metrics_paused = false;
  // A sample was asked for and has not come back; the tick asks for none meanwhile.
  bool sample_pending = false;
  // The last failure of the dashboard job since its last success: the same one is not shown
  // again.
  std::optional<std::string> last_sample_failure;
  // The By Time line, worked out by the update while Home shows.
  std::string by_time_text;
  // No watchdog takes commands (read by each tick without waiting): the master switch's line
  // says so, and pressed it explains.
  bool crash_protection_off = false;
};

// A card opens its page; the title's button pauses or resumes the metrics; a sample joins the
// histories unless they are paused, and a failure is shown once; the crash-protection line tells
// what it means.
PageOutcome update_home(HomePageState& page, const HomeMessage& message);

// The Enabled Features line of By Time, from the schedule and the clock: worked out by the update
// (it asks the time zone), so the view only reads it.
std::string by_time_summary_text(const ByTimeSettings& by_time,
                                 const platform::LocalTimeZone& zone, WallTime now);
// Whether the line depends on the clock; without it, it reads kNoActiveByTimeRules.
bool by_time_schedule_in_use(const ByTimeSettings& by_time);
inline constexpr std::string_view kNoActiveByTimeRules = "No active By Time rules";

// Works the By Time line out again, from the schedule on show; true when it changed.
bool refresh_home_schedule(HomePageState& page, const ByTimeSettings& by_time,
                           const platform::LocalTimeZone& zone, WallTime now);

// What the page shows.
struct HomeView {
  const DashboardState& dashboard;
  bool metrics_paused = false;
  std::string_view by_time_text;
  bool crash_protection_off = false;
};
HomeView home_view_of(const HomePageState& page);

// The page for the width offered, over the settings in view and the last runtime status.
toolkit::Element home_page_view(const HomeView& home, const Settings& settings,
                                const RuntimeStatus& status, float width);

}  // namespace quellmark
