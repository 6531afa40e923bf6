#pragma once

// An optional value held on the heap with value semantics: copies are deep and equality compares
// the values. A record can hold an optional copy of its own type this way (std::optional needs a
// complete type).

#include <memory>
#include <utility>

namespace quellmark {

template <class T>
class OwnedOptional {
 public:
  OwnedOptional() = default;
  OwnedOptional(const OwnedOptional& other)
      : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  OwnedOptional(OwnedOptional&&) noexcept = default;
  OwnedOptional& operator=(const OwnedOptional& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  OwnedOptional& operator=(OwnedOptional&&) noexcept = default;
  ~OwnedOptional() = default;

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }
  T* get() { return value_.get(); }
  const T* get() const { return value_.get(); }

  T& emplace(T value) {
    value_ = std::make_unique<T>(std::move(value));
    return *value_;
  }
  void reset() { value_.reset(); }

  friend bool operator==(const OwnedOptional& a, const OwnedOptional& b) {
    if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
    return *a.value_ == *b.value_;
  }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace quellmark
