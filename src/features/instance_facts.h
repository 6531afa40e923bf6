#pragma once

// What depends only on a process instance (its id and creation time), worked out once for the
// instance and kept across cycles until the instance leaves the process list: its image path and
// claim key, the answers of the built-in name lists, and the rule each pass's lookup found. An
// instance cannot change its image, so a path read once for it is its path for good. What the
// gates decide from the snapshot's row (critical, rights, session) is still decided from the row
// each cycle. The runner owns one table and lends it to each cycle's observations; the filters
// and the passes read it from there.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "control/process_target.h"
#include "core/flat_map.h"
#include "observation/process_lists.h"
#include "observation/process_snapshot.h"

namespace quellmark {

struct InstanceId {
  std::uint32_t pid = 0;
  std::uint64_t creation_time = 0;

  std::tuple<const std::uint32_t&, const std::uint64_t&> order() const {
    return std::tie(pid, creation_time);
  }
};

struct InstanceIdLess {
  bool operator()(const InstanceId& a, const InstanceId& b) const { return a.order() < b.order(); }
};

// Which rule list a lookup searched: the property its rules set and the owner that claims it.
// Within one settings revision a tag names one list.
struct RuleListTag {
  std::uintptr_t property = 0;
  std::uint8_t owner = 0;

  friend bool operator==(const RuleListTag&, const RuleListTag&) = default;
};

// The built-in lists whose answers an instance keeps: for the tool-help name of its row, and the
// built-in protected list once more for the file name of its image path (the open's check).
enum class NameList : std::uint8_t {
  BuiltInProtected = 0,
  DefaultExcluded = 1,
  EfficiencySafe = 2,
  EfficiencyBalanced = 3,
  EfficiencyAggressive = 4,
  ImageBuiltInProtected = 5,
};

class InstanceFacts;

class InstanceFact {
 public:
  bool path_known() const { return path_known_; }
  // Valid once the path is known.
  const std::string& image_path() const { return image_path_; }
  std::string_view trimmed_image_path() const {
    return std::string_view(image_path_).substr(trimmed_begin_, trimmed_size_);
  }
  const ProcessClaimKey& claim_key() const { return claim_key_; }

  // Whether the row's name (or, for ImageBuiltInProtected, the image's file name) is on the list.
  bool listed_in(NameList list, std::string_view row_name);
  // Whether the row's name is the file name of the image path, as the open compares them.
  bool names_image(std::string_view row_name);

  // Where an apply of the instance leaves its proved handle for the cycle's later ones; it is
  // closed when the cycle's observations end (close_handles).
  HeldProcessHandle* held_handle() { return &held_; }

 private:
  friend class InstanceFacts;

  // One lookup's answer: the index of the rule found in its list, or none.
  struct RuleMemo {
    RuleListTag tag;
    std::uint32_t revision = 0;  // 0: empty
    std::uint16_t rule = 0;
  };
  static constexpr std::uint16_t kNoRule = 0xFFFF;

  std::string image_path_;
  ProcessClaimKey claim_key_;
  HeldProcessHandle held_;
  std::array<RuleMemo, 4> rules_{};
  std::uint32_t listed_ = 0;  // the refresh that last listed the instance
  std::uint32_t trimmed_begin_ = 0;
  std::uint32_t trimmed_size_ = 0;
  std::uint8_t answered_ = 0;  // bits by NameList, and kNamesImage
  std::uint8_t answers_ = 0;
  static constexpr std::uint8_t kNamesImage = 0x80;
  bool path_known_ = false;
};

class InstanceFacts {
 public:
  // Takes the instances of a new process list: a new one gets an empty fact, one no longer
  // listed is dropped. Rows without a creation time are no instance.
  void refresh(std::span<const ProcessSnapshotEntry> rows);

  // The fact of a row's instance; `index` is the row's place in the list, which finds it
  // without a search while the list is the one last refreshed. Null for an instance the last
  // refresh did not list.
  InstanceFact* find(const ProcessSnapshotEntry& row, std::size_t index);

  // Records the image path read for the fact's instance, and makes its claim key.
  static void learn_path(InstanceFact& fact, std::string_view image_path);

  // The rule a lookup in the tagged list found for the instance, as an index into the list,
  // or none when no rule names it; `look_up` (returning the index or none) runs only when the
  // settings changed since the last lookup in that list.
  template <class LookUp>
  std::optional<std::size_t> rule_index(InstanceFact& fact, RuleListTag tag, LookUp&& look_up) {
    if (auto known = known_rule(fact, tag)) return *known;
    const std::optional<std::size_t> found = look_up();
    remember_rule(fact, tag, found);
    return found;
  }
  // The same in two steps, for a lookup that may not come to an answer: the remembered one
  // (none when there is none under these settings), and the one to remember.
  std::optional<std::optional<std::size_t>> known_rule(const InstanceFact& fact,
                                                       RuleListTag tag) const;
  void remember_rule(InstanceFact& fact, RuleListTag tag, std::optional<std::size_t> found);

  // Every fact's rule lookups are made again after this.
  void note_settings_change() { ++revision_; }

  // Ends the cycle of every held handle (closed, so that no process object is kept alive
  // between cycles).
  void close_handles();

  std::size_t size() const { return facts_.size(); }
  // Rule lookups the facts could not answer, since the table was made.
  std::uint64_t rule_lookups() const { return rule_lookups_; }

 private:
  void take_new_instances();

  FlatMap<InstanceId, InstanceFact, InstanceIdLess> facts_;
  // By row index of the last refresh: the slot of the row's fact, or kNoSlot. The refresh
  // before keeps its own, where a list in the same order finds each fact without a search.
  std::vector<std::size_t> row_slots_;
  std::vector<std::size_t> previous_slots_;
  std::vector<std::pair<InstanceId, std::size_t>> fresh_;
  std::uint32_t refresh_ = 0;
  std::uint32_t revision_ = 1;
  std::uint64_t rule_lookups_ = 0;
};

}  // namespace quellmark
