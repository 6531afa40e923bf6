#pragma once

// Machine-wide marks of a simulated machine: the ones this process holds, and the ones other
// processes hold or left behind when they ended.

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine_marks.h"

namespace quellmark::testing {

class FakeMachineMarks final : public platform::MachineMarks {
 public:
  enum class Other { Held, Abandoned };

  platform::OsResult<std::unique_ptr<platform::HeldMark>> hold(std::string_view name) override {
    const std::string key(name);
    holds.push_back(key);
    if (hold_failures.count(key) > 0 || others.count(key) > 0 || held_here->count(key) > 0)
      return platform::os_error(platform::OsErrorKind::Failed, 170, "The mark is taken.");
    held_here->insert(key);
    return std::unique_ptr<platform::HeldMark>(std::make_unique<Mark>(held_here, key));
  }

  platform::MarkProbe probe(std::string_view name, std::chrono::milliseconds wait) override {
    const std::string key(name);
    probes.emplace_back(key, wait);
    if (held_here->count(key) > 0) return platform::MarkProbe::Held;
    auto other = others.find(key);
    if (other == others.end()) return platform::MarkProbe::Absent;
    if (other->second == Other::Held) {
      auto ends = ends_after.find(key);
      if (ends == ends_after.end() || wait < ends->second) return platform::MarkProbe::Held;
    }
    // The probe took the last handle and let go: the mark is gone.
    others.erase(other);
    return platform::MarkProbe::Free;
  }

  bool holds_here(const std::string& name) const { return held_here->count(name) > 0; }

  std::map<std::string, Other> others;
  // A held mark whose owner is ending: a probe that waits at least this long finds it given up.
  std::map<std::string, std::chrono::milliseconds> ends_after;
  std::set<std::string> hold_failures;
  std::vector<std::string> holds;
  std::vector<std::pair<std::string, std::chrono::milliseconds>> probes;

 private:
  class Mark final : public platform::HeldMark {
   public:
    Mark(std::shared_ptr<std::set<std::string>> held, std::string name)
        : held_(std::move(held)), name_(std::move(name)) {}
    ~Mark() override { held_->erase(name_); }

   private:
    std::shared_ptr<std::set<std::string>> held_;
    std::string name_;
  };

  // Shared with the marks handed out, which may outlive a test's fake.
  std::shared_ptr<std::set<std::string>> held_here = std::make_shared<std::set<std::string>>();
};

}  // namespace quellmark::testing
