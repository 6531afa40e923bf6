#pragma once

// Dashboard samples whose every figure moves from one to the next, as on a busy machine: each
// sample changes every card's texts and chart.

#include <cstdint>

#include "observation/dashboard_metrics.h"

namespace quellmark::bench {

inline SystemMetricsSample moving_sample(int i) {
  SystemMetricsSample s;
  // Values that never repeat within a run.
  s.cpu.usage_percent = static_cast<float>(i * 7 % 1000) / 10.0f;
  s.cpu.frequency_mhz = 2000u + static_cast<std::uint32_t>(i * 37 % 1500);
  s.memory_used_bytes = (4ull << 30) + static_cast<std::uint64_t>(i % 97) * (37ull << 20);
  s.memory_total_bytes = 16ull << 30;
  s.memory_cache_bytes = (2ull << 30) + static_cast<std::uint64_t>(i % 89) * (11ull << 20);
  s.memory_load_percent = 40.0f + static_cast<float>(i % 91) / 10.0f;
  s.disk_total_bytes_per_sec = 3e6 + i * 1.7e4;
  s.disk_read_bytes_per_sec = 2e6 + i * 1.1e4;
  s.disk_write_bytes_per_sec = 1e6 + i * 0.6e4;
  s.network_total_bytes_per_sec = 5e5 + i * 1.3e3;
  s.network_download_bytes_per_sec = 4e5 + i * 1.1e3;
  s.network_upload_bytes_per_sec = 1e5 + i * 0.2e3;
  return s;
}

}  // namespace quellmark::bench
