#pragma once

// An ordered map kept in one sorted array, for maps that are walked and searched far more often
// than they change: a walk reads consecutive memory and a search touches a handful of cache
// lines, where a tree chases a pointer per step.
//
// Changes: an insert after the last key appends; an insert elsewhere shifts the later entries
// (or takes the place of an erased neighbour). An erase only marks its entry, which keeps its
// key so that the order still holds; the array is compacted once erased entries make up half of
// it, so erasing many entries, in any order, costs linear time in all.
//
// Treat every insert and erase as invalidating iterators and references: an insert may shift
// or move the array, a compaction moves it, and erasing the last entry drops it and the erased
// ones before it. layout() tells whether any of that happened since a slot was taken.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace quellmark {

template <class Key, class T, class Compare>
class FlatMap {
  struct Entry {
    std::pair<Key, T> value;
    bool live = true;
  };
  using Storage = std::vector<Entry>;

 public:
  using key_type = Key;
  using mapped_type = T;
  using value_type = std::pair<Key, T>;
  using size_type = std::size_t;
  using key_compare = Compare;

  template <bool Const>
  class Iterator {
    using Base = std::conditional_t<Const, typename Storage::const_iterator,
                                    typename Storage::iterator>;

   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = FlatMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;

    Iterator() = default;
    template <bool Other, class = std::enable_if_t<Const && !Other>>
    Iterator(const Iterator<Other>& other)  // NOLINT: a mutable iterator converts implicitly
        : at_(other.at_), end_(other.end_) {}

    reference operator*() const { return at_->value; }
    pointer operator->() const { return &at_->value; }
    Iterator& operator++() {
      ++at_;
      skip_erased();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    Iterator& operator--() {
      do {
        --at_;
      } while (!at_->live);
      return *this;
    }
    Iterator operator--(int) {
      Iterator before = *this;
      --*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

   private:
    friend class FlatMap;
    template <bool>
    friend class Iterator;

    Iterator(Base at, Base end) : at_(at), end_(end) { skip_erased(); }
    void skip_erased() {
      while (at_ != end_ && !at_->live)
        ++at_;
    }

    Base at_{};
    Base end_{};
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  FlatMap() = default;
  FlatMap(std::initializer_list<value_type> items) {
    for (const value_type& item : items)
      try_emplace(item.first, item.second);
  }
  FlatMap(const FlatMap& other) { copy_live(other); }
  FlatMap(FlatMap&& other) noexcept
      : entries_(std::move(other.entries_)), erased_(std::exchange(other.erased_, 0)) {
    other.entries_.clear();
    other.note_layout();
  }
  FlatMap& operator=(const FlatMap& other) {
    if (this != &other) {
      note_layout();
      Storage().swap(entries_);
      copy_live(other);
    }
    return *this;
  }
  FlatMap& operator=(FlatMap&& other) noexcept {
    if (this != &other) {
      note_layout();
      other.note_layout();
      entries_ = std::move(other.entries_);
      erased_ = std::exchange(other.erased_, 0);
      other.entries_.clear();
    }
    return *this;
  }

  iterator begin() { return {entries_.begin(), entries_.end()}; }
  iterator end() { return {entries_.end(), entries_.end()}; }
  const_iterator begin() const { return {entries_.begin(), entries_.end()}; }
  const_iterator end() const { return {entries_.end(), entries_.end()}; }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  size_type size() const { return entries_.size() - erased_; }
  bool empty() const { return size() == 0; }
  void clear() {
    note_layout();
    entries_.clear();
    erased_ = 0;
  }
  void reserve(size_type count) { entries_.reserve(count); }

  template <class K>
  iterator lower_bound(const K& key) {
    return {first_not_before(key), entries_.end()};
  }
  template <class K>
  const_iterator lower_bound(const K& key) const {
    return {const_cast<FlatMap&>(*this).first_not_before(key), entries_.end()};
  }
  template <class K>
  iterator find(const K& key) {
    return {found(key), entries_.end()};
  }
  template <class K>
  const_iterator find(const K& key) const {
    return {const_cast<FlatMap&>(*this).found(key), entries_.end()};
  }
  template <class K>
  bool contains(const K& key) const {
    return find(key) != end();
  }
  template <class K>
  size_type count(const K& key) const {
    return contains(key) ? 1 : 0;
  }
  template <class K>
  T& at(const K& key) {
    auto it = found(key);
    if (it == entries_.end()) throw std::out_of_range("FlatMap::at");
    return it->value.second;
  }
  template <class K>
  const T& at(const K& key) const {
    return const_cast<FlatMap&>(*this).at(key);
  }

  // The slot of an entry in the array, and the entry found again from it: `key` is looked up
  // when the slot no longer holds it, so a slot kept across changes costs a search at worst.
  size_type slot_of(const_iterator it) const {
    return static_cast<size_type>(it.at_ - entries_.cbegin());
  }
  const value_type& at_slot(size_type slot) const { return entries_.at(slot).value; }
  // What the map's insert and erase count is now; see find_from_slot.
  std::uint64_t layout() const { return layout_; }
  // The entry at `slot`, taken when the map's layout() was `layout`: no key is compared while
  // the map has not changed since.
  template <class K>
  iterator find_from_slot(size_type slot, const K& key, std::uint64_t layout) {
    if (layout == layout_ && slot < entries_.size() && entries_[slot].live) {
      return {entries_.begin() + static_cast<std::ptrdiff_t>(slot), entries_.end()};
    }
    return find_from_slot(slot, key);
  }
  template <class K>
  iterator find_from_slot(size_type slot, const K& key) {
    if (slot < entries_.size() && entries_[slot].live && same_key(entries_[slot].value.first, key)) {
      return {entries_.begin() + static_cast<std::ptrdiff_t>(slot), entries_.end()};
    }
    return find(key);
  }

  template <class K, class... Args>
  std::pair<iterator, bool> try_emplace(K&& key, Args&&... args) {
    // The usual order of arrival is ascending: the last entry is looked at first.
    if (entries_.empty() || comp_(entries_.back().value.first, key)) {
      note_layout();
      entries_.push_back(make_entry(std::forward<K>(key), std::forward<Args>(args)...));
      return {std::prev(end()), true};
    }
    auto at = first_not_before(key);
    if (at != entries_.end() && !comp_(key, at->value.first)) {
      if (at->live) return {iterator(at, entries_.end()), false};
      note_layout();
      // An erased entry of the same key is taken over in place.
      *at = make_entry(std::forward<K>(key), std::forward<Args>(args)...);
      --erased_;
      return {iterator(at, entries_.end()), true};
    }
    note_layout();
    // An erased neighbour on either side keeps the order when overwritten.
    if (at != entries_.end() && !at->live) {
      *at = make_entry(std::forward<K>(key), std::forward<Args>(args)...);
      --erased_;
      return {iterator(at, entries_.end()), true};
    }
    if (at != entries_.begin() && !std::prev(at)->live) {
      auto before = std::prev(at);
      *before = make_entry(std::forward<K>(key), std::forward<Args>(args)...);
      --erased_;
      return {iterator(before, entries_.end()), true};
    }
    at = entries_.insert(at, make_entry(std::forward<K>(key), std::forward<Args>(args)...));
    return {iterator(at, entries_.end()), true};
  }
  template <class... Args>
  std::pair<iterator, bool> emplace(Args&&... args) {
    value_type item(std::forward<Args>(args)...);
    return try_emplace(std::move(item.first), std::move(item.second));
  }
  std::pair<iterator, bool> insert(const value_type& item) {
    return try_emplace(item.first, item.second);
  }
  std::pair<iterator, bool> insert(value_type&& item) {
    return try_emplace(std::move(item.first), std::move(item.second));
  }
  template <class K>
  T& operator[](K&& key) {
    return try_emplace(std::forward<K>(key)).first->second;
  }

  // The entry after the erased one.
  iterator erase(const_iterator position) {
    note_layout();
    const auto at = entries_.begin() + (position.at_ - entries_.cbegin());
    if (std::next(at) == entries_.end()) {
      entries_.pop_back();
      drop_erased_tail();
      return end();
    }
    at->live = false;
    ++erased_;
    if (erased_ < kCompactAfter || erased_ * 2 < entries_.size()) {
      return {std::next(at), entries_.end()};
    }
    return compact(at - entries_.begin());
  }
  iterator erase(iterator position) { return erase(const_iterator(position)); }
  template <class K, class = std::enable_if_t<!std::is_convertible_v<const K&, const_iterator>>>
  size_type erase(const K& key) {
    auto it = found(key);
    if (it == entries_.end()) return 0;
    erase(const_iterator(it, entries_.end()));
    return 1;
  }

  void swap(FlatMap& other) noexcept {
    entries_.swap(other.entries_);
    std::swap(erased_, other.erased_);
    note_layout();
    other.note_layout();
  }

  friend bool operator==(const FlatMap& a, const FlatMap& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  static constexpr size_type kCompactAfter = 16;

  // Unique across maps, so that a map copied, moved or assigned never shows a count it had.
  static std::uint64_t next_layout() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  void note_layout() { layout_ = next_layout(); }

  template <class K, class... Args>
  static Entry make_entry(K&& key, Args&&... args) {
    return Entry{value_type(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                            std::forward_as_tuple(std::forward<Args>(args)...)),
                 true};
  }

  template <class A, class B>
  bool same_key(const A& a, const B& b) const {
    return !comp_(a, b) && !comp_(b, a);
  }

  // Erased entries keep their keys, so the whole array is searched.
  template <class K>
  typename Storage::iterator first_not_before(const K& key) {
    return std::partition_point(entries_.begin(), entries_.end(),
                                [&](const Entry& entry) { return comp_(entry.value.first, key); });
  }
  template <class K>
  typename Storage::iterator found(const K& key) {
    auto at = first_not_before(key);
    if (at == entries_.end() || !at->live || comp_(key, at->value.first)) return entries_.end();
    return at;
  }

  void drop_erased_tail() {
    while (!entries_.empty() && !entries_.back().live) {
      entries_.pop_back();
      --erased_;
    }
  }

  // Into a new array, so that no iterator into the old one looks valid; the live entry that
  // followed `slot` is returned.
  iterator compact(std::ptrdiff_t slot) {
    Storage kept;
    kept.reserve(size());
    std::size_t next = 0;
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(entries_.size()); ++i) {
      if (i == slot) next = kept.size();
      if (entries_[static_cast<std::size_t>(i)].live) {
        kept.push_back(std::move(entries_[static_cast<std::size_t>(i)]));
      }
    }
    entries_.swap(kept);
    erased_ = 0;
    return {entries_.begin() + static_cast<std::ptrdiff_t>(next), entries_.end()};
  }

  void copy_live(const FlatMap& other) {
    entries_.reserve(other.size());
    for (const Entry& entry : other.entries_) {
      if (entry.live) entries_.push_back(entry);
    }
    erased_ = 0;
  }

  Storage entries_;
  size_type erased_ = 0;
  // Moves on every insert and erase: a slot taken at one count still holds its entry at it.
  std::uint64_t layout_ = next_layout();
  [[no_unique_address]] Compare comp_{};
};

}  // namespace quellmark
