#pragma once

// Text styles and the synchronous text measurer that view, layout and update code call.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quellmark::toolkit {

enum class TextAlign : std::uint8_t { Start, Center, End };
enum class TextWrap : std::uint8_t { None, Word };

struct TextStyle {
  std::string family;
  std::uint16_t weight = 400;
  float size = 14;
  float line_height = 1.3f * 14;  // in pixels
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct TextMetrics {
  float width = 0;
  float height = 0;
  friend bool operator==(const TextMetrics&, const TextMetrics&) = default;
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Size of the run laid out within max_width (unbounded when infinite).
  virtual TextMetrics measure(std::string_view text, const TextStyle& style, float max_width,
                              TextWrap wrap) = 0;
  // The x offset of the start of every cluster, and one more for the end of the run, for the
  // caret. Byte offsets of the clusters go to `byte_offsets` when it is not null.
  virtual std::vector<float> cluster_positions(std::string_view text, const TextStyle& style,
                                               std::vector<std::size_t>* byte_offsets) = 0;
};

// Remembers measurements by text and style, since views measure the same labels every pass.
class CachedTextMeasurer final : public TextMeasurer {
 public:
  explicit CachedTextMeasurer(TextMeasurer& inner) : inner_(inner) {}
  TextMetrics measure(std::string_view text, const TextStyle& style, float max_width,
                      TextWrap wrap) override;
  std::vector<float> cluster_positions(std::string_view text, const TextStyle& style,
                                       std::vector<std::size_t>* byte_offsets) override;
  std::size_t size() const { return metrics_.size(); }
  void clear();

 private:
  struct Key {
    std::string text;
    TextStyle style;
    float max_width;
    TextWrap wrap;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  TextMeasurer& inner_;
  std::unordered_map<Key, TextMetrics, KeyHash> metrics_;
};

}  // namespace quellmark::toolkit
