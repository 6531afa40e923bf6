#pragma once

// Test-only: Wine answers neither the critical nor the protection query, so the real gate
// refuses every process there. This decorator answers "not critical, not protected" for the
// processes a test started itself and passes everything else to the real implementation. The
// runner asks from its own thread while a test adds processes.

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "platform/processes.h"

namespace quellmark::testing {

class TrustingProcesses final : public platform::Processes {
 public:
  explicit TrustingProcesses(platform::Processes& real) : real_(real) {}

  void trust(std::uint32_t pid) {
    std::lock_guard lock(mutex_);
    trusted_.insert(pid);
  }
  // Every process whose image is this path (as Windows reports it), for children too short-lived
  // to be trusted one by one before the runner meets them.
  void trust_image(std::string path) {
    std::lock_guard lock(mutex_);
    trusted_image_ = std::move(path);
  }

  platform::ToolhelpWalk walk_processes() override { return real_.walk_processes(); }
  platform::OsResult<std::uint32_t> session_id(std::uint32_t pid) override {
    return real_.session_id(pid);
  }
  platform::OsResult<std::unique_ptr<platform::ProcessHandle>> open_process(
      std::uint32_t pid, std::uint32_t access) override {
    return real_.open_process(pid, access);
  }
  platform::OsResult<platform::ProcessTimes> times(platform::ProcessHandle& process) override {
    return real_.times(process);
  }
  platform::OsResult<bool> is_critical(platform::ProcessHandle& process) override {
    if (trusted(process)) return false;
    return real_.is_critical(process);
  }
  platform::OsResult<std::uint32_t> protection_level(platform::ProcessHandle& process) override {
    if (trusted(process)) return platform::kProtectionLevelNone;
    return real_.protection_level(process);
  }
  platform::OsResult<std::uint32_t> granted_access(platform::ProcessHandle& process) override {
    return real_.granted_access(process);
  }
  platform::OsResult<platform::NativePath> image_path(platform::ProcessHandle& process) override {
    return real_.image_path(process);
  }
  std::optional<platform::TokenUser> token_user(platform::ProcessHandle& process) override {
    return real_.token_user(process);
  }
  std::optional<std::string> account_name(const platform::TokenUser& user) override {
    return real_.account_name(user);
  }
  platform::WellKnownAccount well_known_account(const platform::TokenUser& user) override {
    return real_.well_known_account(user);
  }
  platform::OsResult<std::uint64_t> working_set(platform::ProcessHandle& process) override {
    return real_.working_set(process);
  }
  platform::OsResult<platform::PowerThrottling> power_throttling(
      platform::ProcessHandle& process) override {
    return real_.power_throttling(process);
  }
  platform::OsResult<std::uint32_t> priority_class(platform::ProcessHandle& process) override {
    return real_.priority_class(process);
  }
  platform::OsResult<platform::IoTransferCounts> io_transfer_counts(
      platform::ProcessHandle& process) override {
    return real_.io_transfer_counts(process);
  }

 private:
  bool trusted(platform::ProcessHandle& process) {
    std::string image;
    {
      std::lock_guard lock(mutex_);
      if (trusted_.count(process.pid())) return true;
      if (trusted_image_.empty()) return false;
      image = trusted_image_;
    }
    auto name = real_.image_path(process);
    return name && name->text == image;
  }

  platform::Processes& real_;
  std::mutex mutex_;
  std::set<std::uint32_t> trusted_;
  std::string trusted_image_;
};

}  // namespace quellmark::testing
