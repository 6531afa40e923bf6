#pragma once

// Immutable text whose copies share one buffer. Two copies of the same text compare equal by
// their addresses alone, without reading the characters: keys made once and copied into several
// maps compare at the cost of two words, wherever their texts sit in memory. Texts made apart
// compare by their characters, as std::string does.

#include <compare>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quellmark {

class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text)  // NOLINT: implicit, as the std::string it stands for
      : owner_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {
    if (owner_) {
      data_ = owner_->data();
      size_ = owner_->size();
    }
  }
  SharedText(std::string_view text) : SharedText(std::string(text)) {}  // NOLINT: implicit
  SharedText(const char* text) : SharedText(std::string_view(text)) {}   // NOLINT: implicit
  SharedText(const SharedText&) = default;
  SharedText& operator=(const SharedText&) = default;
  // A text moved from is empty: its view must not outlive the buffer it gave away.
  SharedText(SharedText&& other) noexcept
      : owner_(std::move(other.owner_)),
        data_(std::exchange(other.data_, "")),
        size_(std::exchange(other.size_, 0)) {}
  SharedText& operator=(SharedText&& other) noexcept {
    if (this != &other) {
      owner_ = std::move(other.owner_);
      data_ = std::exchange(other.data_, "");
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }

  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }  // NOLINT: implicit
  operator std::string() const { return std::string(view()); }  // NOLINT: implicit
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The same buffer (or both empty): equal without a look at the characters.
  bool shares_with(std::string_view other) const {
    return data_ == other.data() && size_ == other.size();
  }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.shares_with(b.view()) || a.view() == b.view();
  }
  friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) {
    if (a.shares_with(b.view())) return std::strong_ordering::equal;
    return a.view() <=> b.view();
  }
  // A view of a copy's text is recognised by its address too.
  template <class Text>
    requires(std::is_convertible_v<const Text&, std::string_view> &&
             !std::is_same_v<Text, SharedText>)
  friend bool operator==(const SharedText& a, const Text& b) {
    const std::string_view other(b);
    return a.shares_with(other) || a.view() == other;
  }
  template <class Text>
    requires(std::is_convertible_v<const Text&, std::string_view> &&
             !std::is_same_v<Text, SharedText>)
  friend std::strong_ordering operator<=>(const SharedText& a, const Text& b) {
    const std::string_view other(b);
    if (a.shares_with(other)) return std::strong_ordering::equal;
    return a.view() <=> other;
  }

  friend std::ostream& operator<<(std::ostream& out, const SharedText& text) {
    return out << text.view();
  }

 private:
  std::shared_ptr<const std::string> owner_;
  const char* data_ = "";
  std::size_t size_ = 0;
};

}  // namespace quellmark
