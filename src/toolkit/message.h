#pragma once

// A type-erased message. The application has one message type; widgets and tasks carry it
// without being templated on it, and `map` turns a page's message into the application's.

#include <cstdlib>
#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>

namespace quellmark::toolkit {

class AnyMessage {
 public:
  AnyMessage() = default;

  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, AnyMessage>>>
  AnyMessage(T&& value)  // NOLINT: implicit on purpose, publishing a message reads naturally
      : box_(std::make_unique<Box<std::decay_t<T>>>(std::forward<T>(value))) {}

  bool has_value() const { return box_ != nullptr; }

  template <class T>
  bool is() const {
    return box_ && box_->type() == typeid(T);
  }

  // Null when the message is absent or of another type.
  template <class T>
  T* get() {
    return is<T>() ? &static_cast<Box<T>*>(box_.get())->value : nullptr;
  }
  template <class T>
  const T* get() const {
    return is<T>() ? &static_cast<const Box<T>*>(box_.get())->value : nullptr;
  }

  // Moves the value out; asking for the wrong type is a programming error.
  template <class T>
  T take() {
    T* value = get<T>();
    if (value == nullptr) std::abort();
    T out = std::move(*value);
    box_.reset();
    return out;
  }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual const std::type_info& type() const = 0;
  };
  template <class T>
  struct Box final : Base {
    template <class U>
    explicit Box(U&& v) : value(std::forward<U>(v)) {}
    const std::type_info& type() const override { return typeid(T); }
    T value;
  };
  std::unique_ptr<Base> box_;
};

// Turns one message into another; an absent result drops the message.
using MessageMapper = std::shared_ptr<const std::function<AnyMessage(AnyMessage)>>;

}  // namespace quellmark::toolkit
