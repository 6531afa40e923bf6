#pragma once

// Subscriptions: what the application listens to while a state holds. They are re-evaluated
// after updates that change something and matched by identity, so a timer keeps its schedule
// across updates.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "toolkit/event.h"
#include "toolkit/message.h"
#include "toolkit/task.h"

namespace quellmark::toolkit {

class Subscription {
 public:
  // Sees every event with whether a widget captured it; answers with a message or nothing.
  using EventFilter = std::optional<AnyMessage> (*)(const Event&, EventStatus, WindowId);

  struct Recipe {
    enum class Kind : std::uint8_t { Every, Events, CloseRequests };
    Kind kind;
    std::uint64_t identity;
    std::chrono::nanoseconds period{};  // Every: output is the Instant of the tick
    std::function<std::optional<AnyMessage>(const Event&, EventStatus, WindowId)> filter;
    MessageMapper mapper;  // CloseRequests: output is the WindowId
  };

  Subscription() = default;
  static Subscription none() { return Subscription(); }
  static Subscription batch(std::vector<Subscription> subscriptions);
  // Identified by its period: two of the same period are one timer.
  static Subscription every(std::chrono::nanoseconds period);
  // Identified by the filter function.
  static Subscription listen_with(EventFilter filter);
  template <class M>
  static Subscription listen_with(std::optional<M> (*filter)(const Event&, EventStatus, WindowId)) {
    return listen_as(
        reinterpret_cast<std::uintptr_t>(filter),
        [filter](const Event& e, EventStatus s, WindowId w) -> std::optional<AnyMessage> {
          auto m = filter(e, s, w);
          if (!m) return std::nullopt;
          return AnyMessage(std::move(*m));
        });
  }
  static Subscription close_requests();

  // The mapping is part of the identity, so it takes a plain function.
  template <class From, class To>
  Subscription map(To (*f)(From)) && {
    return std::move(*this).map_with(reinterpret_cast<std::uintptr_t>(f),
                                     [f](AnyMessage m) { return AnyMessage(f(m.take<From>())); });
  }

  const std::vector<Recipe>& recipes() const { return recipes_; }
  std::vector<Recipe> take_recipes() && { return std::move(recipes_); }

 private:
  static Subscription listen_as(
      std::uintptr_t identity,
      std::function<std::optional<AnyMessage>(const Event&, EventStatus, WindowId)> filter);
  Subscription map_with(std::uintptr_t identity, std::function<AnyMessage(AnyMessage)> map) &&;
  std::vector<Recipe> recipes_;
};

}  // namespace quellmark::toolkit
