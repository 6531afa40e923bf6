// Stand-in until the string tables exist: no table holds any key, so every text shows its key.

#include "ui/strings/strings.h"

#include <atomic>

namespace quellmark {

namespace {

std::shared_ptr<const std::string>& locale_cell() {
  static std::shared_ptr<const std::string> cell = std::make_shared<const std::string>("en");
  return cell;
}

}  // namespace

std::optional<std::string_view> translate(std::string_view, std::string_view) {
  return std::nullopt;
}

std::string translate_or_key(std::string_view key) {
  std::shared_ptr<const std::string> locale = current_locale();
  if (std::optional<std::string_view> text = translate(*locale, key)) return std::string(*text);
  return std::string(key);
}

std::string fill_placeholders(std::string_view text, std::span<const std::string_view> names,
                              std::span<const std::string_view> values) {
  const std::size_t pairs = names.size() < values.size() ? names.size() : values.size();
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '{') {
      const std::size_t close = text.find('}', i + 2);
      if (close != std::string_view::npos) {
        const std::string_view name = text.substr(i + 2, close - i - 2);
        bool filled = false;
        for (std::size_t p = 0; p < pairs; ++p) {
          if (names[p] == name) {
            out.append(values[p]);
            filled = true;
            break;
          }
        }
        if (!filled) out.append(text.substr(i, close - i + 1));
        i = close + 1;
        continue;
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

std::shared_ptr<const std::string> current_locale() { return std::atomic_load(&locale_cell()); }

void set_current_locale(std::string_view locale) {
  std::atomic_store(&locale_cell(), std::make_shared<const std::string>(locale));
}

}  // namespace quellmark
