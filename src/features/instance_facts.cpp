/*
 * Keeps a table of facts by process id and creation time, so that paths, name list answers and
 * rule lookups need not be worked out again in each cycle. refresh matches the table to a new
 * process list and notes which slot belongs to which row; find then goes from a row to its fact.
 * learn_path fills in the path, on which the image answers depend. Rule answers carry the settings
 * revision they were found under and stop counting once it changes.
 */
#include "features/instance_facts.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/text.h"
#include "core/windows_path.h"

namespace quellmark {

namespace {

// Marks a row that has no fact, such as one without a creation time. The largest value cannot be a
// real position in the table.
constexpr std::size_t kNoSlot = std::numeric_limits<std::size_t>::max();
// More new instances than this are merged into the table in one pass instead of one by one,
// each of which may shift the facts after it.
constexpr std::size_t kInsertOneByOne = 16;

const ProcessNameSet& name_set(NameList list) {
  switch (list) {
    case NameList::DefaultExcluded:
      return default_excluded_names();
    case NameList::EfficiencySafe:
      return background_efficiency_protected_names(EfficiencyAggressiveness::Safe);
    case NameList::EfficiencyBalanced:
      return background_efficiency_protected_names(EfficiencyAggressiveness::Balanced);
    case NameList::EfficiencyAggressive:
      return background_efficiency_protected_names(EfficiencyAggressiveness::Aggressive);
    case NameList::BuiltInProtected:
    case NameList::ImageBuiltInProtected:
      break;
  }
  return built_in_protected_names();
}

}  // namespace

bool InstanceFact::listed_in(NameList list, std::string_view row_name) {
  // One bit for each list: EfficiencySafe is 2, so its bit is 4, and ImageBuiltInProtected is 5,
  // so its bit is 32. kNamesImage takes the top bit, 128, so a list numbered 7 would collide with
  // it.
  const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(list));
  // Two masks are needed to tell "not on the list" from "not asked yet".
  if ((answered_ & bit) != 0) return (answers_ & bit) != 0;
  bool listed = false;
  if (list == NameList::ImageBuiltInProtected) {
    // Without a path or a file name nothing is known: counted as listed, so that whoever asks
    // checks for itself.
    const auto file_name = path_known_ ? last_path_component(image_path_) : std::nullopt;
    // Returned without setting the answered bit, so the real answer is still worked out once a
    // path is learned.
    if (!file_name) return true;
    listed = name_set(list).contains(*file_name);
  } else {
    listed = name_set(list).contains(row_name);
  }
  answered_ |= bit;
  if (listed) answers_ |= bit;
  return listed;
}

bool InstanceFact::names_image(std::string_view row_name) {
  if ((answered_ & kNamesImage) != 0) return (answers_ & kNamesImage) != 0;
  // Not remembered either, since the path may still be learned. With a path, a missing, empty or
  // badly encoded file name is a lasting no.
  if (!path_known_) return false;
  const auto file_name = last_path_component(image_path_);
  const bool names = file_name && !file_name->empty() && is_valid_utf8(*file_name) &&
                     names_equal_trimmed(*file_name, row_name);
  answered_ |= kNamesImage;
  if (names) answers_ |= kNamesImage;
  return names;
}

void InstanceFacts::close_handles() {
  for (auto& [id, fact] : facts_)
    fact.held_.end_cycle();
}

void InstanceFacts::refresh(std::span<const ProcessSnapshotEntry> rows) {
  // No handle outlives the list its instance was proved against.
  for (auto& [id, fact] : facts_)
    fact.held_.handle.reset();
  // Zero is the stamp of a fact that no refresh has listed, so the counter must skip it when it
  // wraps.
  if (++refresh_ == 0) {
    // After four billion refreshes the stamps start again.
    for (auto& [id, fact] : facts_)
      fact.listed_ = 0;
    refresh_ = 1;
  }
  // The old slots serve as guesses below: while the list keeps its order, row i finds its fact
  // where it was last time.
  previous_slots_.swap(row_slots_);
  row_slots_.assign(rows.size(), kNoSlot);
  fresh_.clear();
  std::size_t listed = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ProcessSnapshotEntry& row = rows[i];
    if (!row.creation_time) continue;
    const InstanceId id{row.pid, *row.creation_time};
    auto it = i < previous_slots_.size() ? facts_.find_from_slot(previous_slots_[i], id)
                                         : facts_.find(id);
    if (it == facts_.end()) {
      fresh_.emplace_back(id, i);
      continue;
    }
    // A row that repeats an instance is counted once, or listed could not be compared with the
    // size of the table.
    if (it->second.listed_ != refresh_) {
      it->second.listed_ = refresh_;
      ++listed;
    }
    row_slots_[i] = facts_.slot_of(it);
  }
  // Nothing left and nothing came, so no fact has moved and the slots just noted still hold.
  if (listed == facts_.size() && fresh_.empty()) return;

  if (listed != facts_.size()) {
    for (auto it = facts_.begin(); it != facts_.end();)
      it = it->second.listed_ == refresh_ ? std::next(it) : facts_.erase(it);
  }
  take_new_instances();
  // The changes moved the facts: each row's is found once more.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ProcessSnapshotEntry& row = rows[i];
    if (!row.creation_time) continue;
    row_slots_[i] = facts_.slot_of(facts_.find(InstanceId{row.pid, *row.creation_time}));
  }
}

void InstanceFacts::take_new_instances() {
  if (fresh_.empty()) return;
  const auto id_less = [](const auto& a, const auto& b) {
    return InstanceIdLess{}(a.first, b.first);
  };
  // The merge below relies on this order, which must be the table's own.
  std::sort(fresh_.begin(), fresh_.end(), id_less);
  // The claim key gets its id and time here; its path part stays empty until learn_path.
  const auto start = [&](InstanceFact& fact, const InstanceId& id) {
    fact.listed_ = refresh_;
    fact.claim_key_.process_id = id.pid;
    fact.claim_key_.creation_time = id.creation_time;
  };
  // 16 new instances still go in one by one, 17 are merged.
  if (fresh_.size() <= kInsertOneByOne) {
    for (const auto& [id, row] : fresh_) {
      auto [it, inserted] = facts_.try_emplace(id);
      if (inserted) start(it->second, id);
    }
    return;
  }
  FlatMap<InstanceId, InstanceFact, InstanceIdLess> merged;
  merged.reserve(facts_.size() + fresh_.size());
  auto old = facts_.begin();
  for (const auto& [id, row] : fresh_) {
    // Old facts that sort before the new one go first, so both sequences are walked once: old ids
    // 4 and 9 with a new 6 come out as 4, 6, 9.
    while (old != facts_.end() && InstanceIdLess{}(old->first, id)) {
      merged.try_emplace(old->first, std::move(old->second));
      ++old;
    }
    auto [it, inserted] = merged.try_emplace(id);  // a repeated row is taken once
    if (inserted) start(it->second, id);
  }
  for (; old != facts_.end(); ++old)
    merged.try_emplace(old->first, std::move(old->second));
  facts_ = std::move(merged);
}

// The pointer goes straight into the table, so it must not be kept across a refresh, which may
// move or erase facts.
InstanceFact* InstanceFacts::find(const ProcessSnapshotEntry& row, std::size_t index) {
  if (!row.creation_time) return nullptr;
  const InstanceId id{row.pid, *row.creation_time};
  auto it =
      index < row_slots_.size() ? facts_.find_from_slot(row_slots_[index], id) : facts_.find(id);
  return it == facts_.end() ? nullptr : &it->second;
}

void InstanceFacts::learn_path(InstanceFact& fact, std::string_view image_path) {
  fact.image_path_.assign(image_path);
  const std::string_view trimmed = trim_unicode_white_space(fact.image_path_);
  // Kept as an offset and a size, because a view could dangle when the fact is moved. For a path
  // of 9 characters with one leading space they are 1 and 8.
  fact.trimmed_begin_ = static_cast<std::uint32_t>(trimmed.data() - fact.image_path_.data());
  fact.trimmed_size_ = static_cast<std::uint32_t>(trimmed.size());
  fact.claim_key_.path_key = process_path_key(fact.image_path_);
  fact.path_known_ = true;
  // What depends on the image's file name is asked afresh.
  fact.answered_ &= static_cast<std::uint8_t>(~(
      (1u << static_cast<unsigned>(NameList::ImageBuiltInProtected)) | InstanceFact::kNamesImage));
}

// An empty outer result means the lookup has to be made; an outer result holding an empty one
// means it was made and no rule was found.
std::optional<std::optional<std::size_t>> InstanceFacts::known_rule(const InstanceFact& fact,
                                                                    RuleListTag tag) const {
  for (const InstanceFact::RuleMemo& memo : fact.rules_) {
    // revision_ starts at 1, so an empty memo, with its revision 0, does not match a first lookup.
    if (memo.revision != revision_ || !(memo.tag == tag)) continue;
    if (memo.rule == InstanceFact::kNoRule) return std::optional<std::size_t>();
    return std::optional<std::size_t>(memo.rule);
  }
  return std::nullopt;
}

void InstanceFacts::remember_rule(InstanceFact& fact, RuleListTag tag,
                                  std::optional<std::size_t> found) {
  ++rule_lookups_;
  // 65535 is the mark for "no rule", so 65534 is the highest index kept. A higher one is looked up
  // again each time and still counted above.
  if (found && *found >= InstanceFact::kNoRule) return;  // beyond what a memo holds
  // The same list's earlier answer, else one of an older revision, else the last.
  InstanceFact::RuleMemo* slot = nullptr;
  // Looking for the same tag first keeps a list from filling two memos.
  for (InstanceFact::RuleMemo& memo : fact.rules_) {
    if (memo.tag == tag) {
      slot = &memo;
      break;
    }
  }
  if (!slot) {
    for (InstanceFact::RuleMemo& memo : fact.rules_) {
      if (memo.revision != revision_) {
        slot = &memo;
        break;
      }
    }
  }
  if (!slot) slot = &fact.rules_.back();
  slot->tag = tag;
  slot->revision = revision_;
  slot->rule = found ? static_cast<std::uint16_t>(*found) : InstanceFact::kNoRule;
}

}  // namespace quellmark
