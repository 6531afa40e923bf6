#pragma once

// A value or a failure, in the shape of std::expected (which C++20 lacks).
// Failures are values: the user-facing message is composed where the failure is found and passed
// up unchanged.

#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quellmark {

// The default failure: the message a user or a log sees.
struct Failure {
  std::string message;

  friend bool operator==(const Failure&, const Failure&) = default;
};

// Wraps an error value so a Result can be built from it unambiguously (std::unexpected).
template <class E>
struct Err {
  E error;
};

template <class E>
Err(E) -> Err<E>;

inline Err<Failure> fail(std::string message) { return Err<Failure>{Failure{std::move(message)}}; }

template <class E>
Err<std::decay_t<E>> err(E&& error) {
  return Err<std::decay_t<E>>{std::forward<E>(error)};
}

namespace detail {
[[noreturn]] inline void bad_result_access() { std::abort(); }
}  // namespace detail

template <class T, class E = Failure>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  template <class U = T>
  requires std::is_constructible_v<T, U&&> &&
      (!std::is_same_v<std::decay_t<U>, Result>)Result(U&& value)
      : state_(std::in_place_index<0>, std::forward<U>(value)) {}

  template <class G>
  requires std::is_constructible_v<E, G&&> Result(Err<G> error)
      : state_(std::in_place_index<1>, std::move(error.error)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & {
    if (!has_value()) detail::bad_result_access();
    return std::get<0>(state_);
  }
  const T& value() const& {
    if (!has_value()) detail::bad_result_access();
    return std::get<0>(state_);
  }
  T&& value() && {
    if (!has_value()) detail::bad_result_access();
    return std::get<0>(std::move(state_));
  }

  const E& error() const& {
    if (has_value()) detail::bad_result_access();
    return std::get<1>(state_);
  }
  E&& error() && {
    if (has_value()) detail::bad_result_access();
    return std::get<1>(std::move(state_));
  }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
  }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  // addressof: COM smart pointers overload unary & to release what they hold.
  T* operator->() { return std::addressof(value()); }
  const T* operator->() const { return std::addressof(value()); }

  friend bool operator==(const Result&, const Result&) = default;

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;

  template <class G>
  requires std::is_constructible_v<E, G&&> Result(Err<G> error)
      : error_(std::move(error.error)), failed_(true) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  void value() const {
    if (failed_) detail::bad_result_access();
  }

  const E& error() const& {
    if (!failed_) detail::bad_result_access();
    return error_;
  }
  E&& error() && {
    if (!failed_) detail::bad_result_access();
    return std::move(error_);
  }

  friend bool operator==(const Result&, const Result&) = default;

 private:
  E error_{};
  bool failed_ = false;
};

// The message of a Result<..., Failure>, for callers that only pass text on.
template <class T>
const std::string& failure_text(const Result<T, Failure>& result) {
  return result.error().message;
}

}  // namespace quellmark
