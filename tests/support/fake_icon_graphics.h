#pragma once

// The shell and GDI calls of icon drawing in memory: every object made is counted until it is
// released, and any one call can be told to fail.

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/icon_graphics.h"

namespace quellmark::testing {

class FakeIconGraphics final : public platform::IconGraphics {
 public:
  enum class Step { Extract, Dc, Dib, Select, Draw };

  std::set<Step> failing;
  std::vector<std::string> calls;
  std::set<Handle> live;  // made and not yet released
  std::uint8_t alpha = 200;

  Handle extract_icon(const platform::NativePath& path, int size) override {
    calls.push_back("extract " + path.text + " " + std::to_string(size));
    return failing.count(Step::Extract) ? 0 : make();
  }
  Handle create_memory_dc() override {
    calls.push_back("dc");
    return failing.count(Step::Dc) ? 0 : make();
  }
  std::optional<DibSection> create_dib_section(Handle, int width, int height) override {
    calls.push_back("dib " + std::to_string(width) + "x" + std::to_string(height));
    if (failing.count(Step::Dib)) return std::nullopt;
    pixels_.assign(static_cast<std::size_t>(width) * height * 4, 0xAB);
    bitmap_ = make();
    return DibSection{bitmap_, pixels_.data()};
  }
  Handle select_object(Handle, Handle object) override {
    calls.push_back(object == bitmap_ ? "select bitmap" : "select previous");
    if (object == bitmap_ && failing.count(Step::Select)) return 0;
    return object == bitmap_ ? kPrevious : bitmap_;
  }
  bool draw_icon(Handle, Handle, int size) override {
    calls.push_back("draw " + std::to_string(size));
    if (failing.count(Step::Draw)) return false;
    // A square of colour with partial alpha in the middle, premultiplied.
    for (int y = 16; y < 48; ++y)
      for (int x = 16; x < 48; ++x) {
        std::uint8_t* p = pixels_.data() + (y * 64 + x) * 4;
        p[0] = 10;
        p[1] = 20;
        p[2] = 30;
        p[3] = alpha;
      }
    return true;
  }
  void delete_object(Handle h) override { release("delete object", h); }
  void delete_dc(Handle h) override { release("delete dc", h); }
  void destroy_icon(Handle h) override { release("destroy icon", h); }

 private:
  static constexpr Handle kPrevious = 0x7777;
  Handle make() {
    live.insert(++next_);
    return next_;
  }
  void release(const char* what, Handle h) {
    calls.push_back(what);
    live.erase(h);
  }
  Handle next_ = 100;
  Handle bitmap_ = 0;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace quellmark::testing
