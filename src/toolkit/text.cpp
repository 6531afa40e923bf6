#include "toolkit/text.h"

#include <functional>

namespace quellmark::toolkit {

std::size_t CachedTextMeasurer::KeyHash::operator()(const KeyView& k) const {
  std::size_t h = std::hash<std::string_view>{}(k.text);
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<std::string_view>{}(k.style.family));
  mix(k.style.weight);
  mix(std::hash<float>{}(k.style.size));
  mix(std::hash<float>{}(k.style.line_height));
  mix(std::hash<float>{}(k.max_width));
  mix(static_cast<std::size_t>(k.wrap));
  return h;
}

std::size_t CachedTextMeasurer::KeyHash::operator()(const Key& k) const {
  return (*this)(KeyView{k.text, k.style, k.max_width, k.wrap});
}

TextMetrics CachedTextMeasurer::measure(std::string_view text, const TextStyle& style,
                                        float max_width, TextWrap wrap) {
  const KeyView view{text, style, max_width, wrap};
  if (auto it = metrics_.find(view); it != metrics_.end()) {
    budget_.touch(view);
    return it->second;
  }
  TextMetrics m = inner_.measure(text, style, max_width, wrap);
  Key key{std::string(text), style, max_width, wrap};
  // About what the entry holds: the key three times (the map, the budget's order and its
  // accounts), each with a node's overhead, and the metrics.
  const std::size_t bytes = 3 * (sizeof(Key) + key.text.capacity() + key.style.family.capacity() +
                                 4 * sizeof(void*)) +
                            sizeof(TextMetrics);
  for (const Key& old : budget_.charge(key, bytes))
    metrics_.erase(old);
  metrics_.emplace(std::move(key), m);
  return m;
}

std::vector<float> CachedTextMeasurer::cluster_positions(std::string_view text,
                                                         const TextStyle& style,
                                                         std::vector<std::size_t>* byte_offsets) {
  // The caret asks rarely and for the text being edited; not worth caching.
  return inner_.cluster_positions(text, style, byte_offsets);
}

void CachedTextMeasurer::clear() {
  metrics_.clear();
  budget_.clear();
  ++generation_;
}

}  // namespace quellmark::toolkit
