#pragma once

// The bytes a cache holds, kept within a bound: each entry is charged what it holds, and past the
// bound the entries used longest ago are named for dropping. The cache keeps its own map; this
// only keeps the accounts and the order of use.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quellmark::toolkit {

// A cache's accounts as a trace reports them.
struct CacheFigures {
  std::size_t bytes = 0;
  std::size_t entries = 0;
  std::size_t peak_bytes = 0;
  std::size_t peak_entries = 0;
  std::size_t dropped = 0;
  std::size_t max_bytes = 0;
};

// With a transparent Hash and Equal, touch() takes anything they compare with a Key, so that a
// cache hit need not build a Key.
template <typename Key, typename Hash = std::hash<Key>, typename Equal = std::equal_to<Key>>
class ByteBudget {
 public:
  explicit ByteBudget(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  std::size_t bytes() const { return bytes_; }
  std::size_t entries() const { return accounts_.size(); }
  std::size_t max_bytes() const { return max_bytes_; }
  // The most the cache held at once since it was made, for choosing its bound.
  std::size_t peak_bytes() const { return peak_bytes_; }
  std::size_t peak_entries() const { return peak_entries_; }
  // Entries named for dropping to stay within the bound; none while the bound was never reached.
  std::size_t dropped() const { return dropped_; }

  // The entry was used: it goes last in line for dropping.
  template <typename K>
  void touch(const K& key) {
    if (auto it = accounts_.find(key); it != accounts_.end())
      order_.splice(order_.end(), order_, it->second.place);
  }

  // What `key` is charged; 0 when it is not.
  std::size_t charged(const Key& key) const {
    const auto it = accounts_.find(key);
    return it == accounts_.end() ? 0 : it->second.bytes;
  }

  // Charges `bytes` for `key` (replacing what it was charged before) and gives the entries the
  // cache must drop to come back within the bound, used longest ago first; they are no longer
  // charged. The entry just charged is never among them, nor any that `keep` holds on to: a cache
  // in the middle of using several entries may run over until it is done.
  std::vector<Key> charge(const Key& key, std::size_t bytes,
                          const std::function<bool(const Key&)>& keep = {}) {
    forget(key);
    order_.push_back(key);
    accounts_.emplace(key, Account{std::prev(order_.end()), bytes});
    bytes_ += bytes;
    std::vector<Key> dropped;
    for (auto it = order_.begin(); bytes_ > max_bytes_ && it != order_.end();) {
      if (*it == key || (keep && keep(*it))) {
        ++it;
        continue;
      }
      const auto account = accounts_.find(*it);
      bytes_ -= account->second.bytes;
      dropped.push_back(std::move(*it));
      accounts_.erase(account);
      it = order_.erase(it);
    }
    peak_bytes_ = std::max(peak_bytes_, bytes_);
    peak_entries_ = std::max(peak_entries_, accounts_.size());
    dropped_ += dropped.size();
    return dropped;
  }

  void forget(const Key& key) {
    const auto it = accounts_.find(key);
    if (it == accounts_.end()) return;
    bytes_ -= it->second.bytes;
    order_.erase(it->second.place);
    accounts_.erase(it);
  }

  CacheFigures figures() const {
    return {bytes_, accounts_.size(), peak_bytes_, peak_entries_, dropped_, max_bytes_};
  }

  void clear() {
    accounts_.clear();
    order_.clear();
    bytes_ = 0;
  }

 private:
  struct Account {
    typename std::list<Key>::iterator place;
    std::size_t bytes;
  };
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  std::size_t peak_bytes_ = 0;
  std::size_t peak_entries_ = 0;
  std::size_t dropped_ = 0;
  std::list<Key> order_;
  std::unordered_map<Key, Account, Hash, Equal> accounts_;
};

}  // namespace quellmark::toolkit
