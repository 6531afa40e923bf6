#pragma once

// Immutable text whose copies share one counted buffer. Two copies of the same text compare
// equal by their addresses alone, without reading the characters: keys made once and copied
// into several maps compare at the cost of two words, wherever their texts sit in memory. Texts
// made apart compare by their characters, as std::string does. A text costs one allocation
// (none when empty), its copies none; the count is atomic, so copies may go to other threads.
// It converts to std::string and std::string_view wherever one is expected.

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quellmark {

class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string_view text) {  // NOLINT: implicit, as the std::string it stands for
    if (text.empty()) return;
    char* chars = allocate(text.size());
    std::memcpy(chars, text.data(), text.size());
  }
  SharedText(const std::string& text) : SharedText(std::string_view(text)) {}  // NOLINT
  SharedText(const char* text) : SharedText(std::string_view(text)) {}         // NOLINT

  // A text of `size` bytes written by `fill(char*)` straight into its buffer.
  template <class Fill>
  static SharedText make(std::size_t size, Fill&& fill) {
    SharedText text;
    if (size != 0) fill(text.allocate(size));
    return text;
  }

  SharedText(const SharedText& other) : data_(other.data_), size_(other.size_) { retain(); }
  SharedText& operator=(const SharedText& other) {
    if (data_ != other.data_) {
      SharedText copy(other);
      swap(copy);
    }
    size_ = other.size_;
    return *this;
  }
  // A text moved from is empty.
  SharedText(SharedText&& other) noexcept
      : data_(std::exchange(other.data_, kEmpty)), size_(std::exchange(other.size_, 0)) {}
  SharedText& operator=(SharedText&& other) noexcept {
    SharedText taken(std::move(other));
    swap(taken);
    return *this;
  }
  ~SharedText() { release(); }

  void swap(SharedText& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }

  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }          // NOLINT: implicit
  operator std::string() const { return std::string(view()); }  // NOLINT: implicit
  const char* data() const { return data_; }
  // The characters end in a NUL, as a C string's.
  const char* c_str() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t find(std::string_view part, std::size_t from = 0) const {
    return view().find(part, from);
  }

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
  // Joined with other text as a std::string would be.
  friend std::string operator+(std::string a, const SharedText& b) { return a.append(b.view()); }
  friend std::string operator+(const char* a, const SharedText& b) {
    return std::string(a).append(b.view());
  }
  friend std::string operator+(const SharedText& a, std::string_view b) {
    return std::string(a.view()).append(b);
  }
  friend std::string operator+(const SharedText& a, const char* b) {
    return std::string(a.view()).append(b);
  }

 private:
  // The count sits in front of the characters, so a text is its data pointer and size alone.
  struct Header {
    std::atomic<std::uint32_t> copies;
  };
  static constexpr std::size_t kHeader = alignof(std::max_align_t);
  static_assert(sizeof(Header) <= kHeader);
  static constexpr const char* kEmpty = "";

  char* allocate(std::size_t size) {
    auto* block = static_cast<char*>(::operator new(kHeader + size + 1));
    new (block) Header{1};
    char* chars = block + kHeader;
    chars[size] = '\0';
    data_ = chars;
    size_ = size;
    return chars;
  }
  Header* header() const {
    return size_ == 0 ? nullptr
                      : std::launder(reinterpret_cast<Header*>(const_cast<char*>(data_) - kHeader));
  }
  void retain() {
    if (Header* h = header()) h->copies.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    Header* h = header();
    if (!h || h->copies.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    h->~Header();
    ::operator delete(reinterpret_cast<char*>(h));
  }

  const char* data_ = kEmpty;
  std::size_t size_ = 0;
};

}  // namespace quellmark
