#pragma once

// Text styles and the synchronous text measurer that view, layout and update code call.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/message_text.h"
#include "toolkit/byte_budget.h"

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

// At most `max_characters` characters of `text`, cut at a character and ended with "…" when
// longer: what a widget lays out stays bounded whatever a file, the user or the system handed in.
inline constexpr std::size_t kMaxLaidOutCharacters = 4096;
inline std::string bounded_text(std::string_view text,
                                std::size_t max_characters = kMaxLaidOutCharacters) {
  return shorten_for_message(text, max_characters);
}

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
  // Changes whenever earlier measurements may no longer hold (another language's fonts), so
  // that layouts kept from before are made again.
  virtual std::uint64_t generation() const { return 0; }
};

// Remembers measurements by text and style, since views measure the same labels every pass.
// Every new number a chart or a log row shows is a new text, so what it keeps is bounded in
// bytes and the measurements used longest ago go first.
class CachedTextMeasurer final : public TextMeasurer {
 public:
  static constexpr std::size_t kMaxBytes = 2u << 20;  // a visit of every page held 1.1 MB at most

  explicit CachedTextMeasurer(TextMeasurer& inner, std::size_t max_bytes = kMaxBytes)
      : inner_(inner), budget_(max_bytes) {}
  TextMetrics measure(std::string_view text, const TextStyle& style, float max_width,
                      TextWrap wrap) override;
  std::vector<float> cluster_positions(std::string_view text, const TextStyle& style,
                                       std::vector<std::size_t>* byte_offsets) override;
  std::uint64_t generation() const override { return generation_ + inner_.generation(); }
  std::size_t size() const { return metrics_.size(); }
  std::size_t bytes() const { return budget_.bytes(); }
  CacheFigures figures() const { return budget_.figures(); }
  void clear();

 private:
  struct Key {
    std::string text;
    TextStyle style;
    float max_width;
    TextWrap wrap;
    friend bool operator==(const Key&, const Key&) = default;
  };
  // A lookup's key, pointing at the caller's text and style: a hit copies neither.
  struct KeyView {
    std::string_view text;
    const TextStyle& style;
    float max_width;
    TextWrap wrap;
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(const Key& k) const;
    std::size_t operator()(const KeyView& k) const;
  };
  struct KeyEqual {
    using is_transparent = void;
    bool operator()(const Key& a, const Key& b) const { return a == b; }
    bool operator()(const KeyView& a, const Key& b) const {
      return a.text == b.text && a.style == b.style && a.max_width == b.max_width &&
             a.wrap == b.wrap;
    }
    bool operator()(const Key& a, const KeyView& b) const { return (*this)(b, a); }
  };
  TextMeasurer& inner_;
  std::unordered_map<Key, TextMetrics, KeyHash, KeyEqual> metrics_;
  ByteBudget<Key, KeyHash, KeyEqual> budget_;
  std::uint64_t generation_ = 0;
};

}  // namespace quellmark::toolkit
