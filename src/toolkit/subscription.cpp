/*
 * Builds the flat recipe list a Subscription holds. Each recipe gets an identity hashed from a
 * seed for its kind (1, 2 or 3) and from what tells it apart within that kind: the period or the
 * filter's address. Batching joins lists and mapping rewrites recipes in place, so nesting leaves
 * no trace in the result.
 */
#include "toolkit/subscription.h"

namespace quellmark::toolkit {

namespace {
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}
}  // namespace

Subscription Subscription::batch(std::vector<Subscription> subscriptions) {
  Subscription all;
  for (auto& s : subscriptions) {
    // Recipes of equal identity are not merged here: two timers of one period come out as two
    // entries with the same identity.
    for (auto& r : s.recipes_)
      all.recipes_.push_back(std::move(r));
  }
  return all;
}

Subscription Subscription::every(std::chrono::nanoseconds period) {
  Subscription s;
  s.recipes_.push_back(Recipe{Recipe::Kind::Every,
                              mix(1, static_cast<std::uint64_t>(period.count())), period, nullptr,
                              nullptr});
  return s;
}

Subscription Subscription::listen_with(EventFilter filter) {
  return listen_as(reinterpret_cast<std::uintptr_t>(filter), filter);
}

Subscription Subscription::listen_as(
    std::uintptr_t identity,
    std::function<std::optional<AnyMessage>(const Event&, EventStatus, WindowId)> filter) {
  Subscription s;
  s.recipes_.push_back(
      Recipe{Recipe::Kind::Events, mix(2, identity), {}, std::move(filter), nullptr});
  return s;
}

Subscription Subscription::close_requests() {
  Subscription s;
  s.recipes_.push_back(Recipe{Recipe::Kind::CloseRequests, mix(3, 0), {}, nullptr, nullptr});
  return s;
}

Subscription Subscription::map_with(std::uintptr_t identity,
                                    std::function<AnyMessage(AnyMessage)> map) && {
  auto shared = std::make_shared<const std::function<AnyMessage(AnyMessage)>>(std::move(map));
  for (auto& r : recipes_) {
    // Without this, one timer mapped by two different functions would keep a single identity for
    // both.
    r.identity = mix(r.identity, identity);
    if (!r.mapper) {
      r.mapper = shared;
    } else {
      // Holds the earlier mapper before r.mapper is replaced. It runs first, so mapping by f and
      // then g turns m into g(f(m)).
      auto inner = r.mapper;
      r.mapper = std::make_shared<const std::function<AnyMessage(AnyMessage)>>(
          [inner, shared](AnyMessage m) { return (*shared)((*inner)(std::move(m))); });
    }
  }
  return std::move(*this);
}

}  // namespace quellmark::toolkit
