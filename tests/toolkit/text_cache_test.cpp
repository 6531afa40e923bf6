// The measurement cache's lookups: which requests are the same measurement, and that finding one
// that is kept copies nothing.

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "support/toolkit/harness.h"
#include "toolkit/text.h"

#if defined(__SANITIZE_ADDRESS__)
// Declared by hand, as the address sanitizer's runtime supplies the definition. It is needed only
// in builds that have the sanitizer.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*,
                                                                  std::size_t),
                                                         void (*)(const volatile void*));
#endif

namespace quellmark::toolkit {
namespace {

using testing::FixedTextMeasurer;

// Stands for no limit on the width.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Owns its strings, so a case can alter one request without touching the other.
struct Request {
  std::string text;
  TextStyle style;
  float max_width;
  TextWrap wrap;
};

Request base_request() {
  return {"Usage: 774.1 MB / 23.5 GB", TextStyle{"Interface Sans Display", 600, 14, 18}, kInf,
          TextWrap::None};
}

TEST(CachedTextMeasurer, EachPartOfARequestTellsMeasurementsApart) {
  struct Case {
    const char* name;
    // A captureless lambda converts to this pointer. Each one changes a single part of the
    // request, so a failure points at the part the lookup ignored.
    void (*change)(Request&);
    bool same;
  };
  const Case cases[] = {
      {"the same request", [](Request&) {}, true},
      {"another text", [](Request& r) { r.text += "!"; }, false},
      {"a prefix of the text", [](Request& r) { r.text.pop_back(); }, false},
      {"another family", [](Request& r) { r.style.family = "Interface Sans"; }, false},
      {"the interface font", [](Request& r) { r.style.family.clear(); }, false},
      {"another weight", [](Request& r) { r.style.weight = 400; }, false},
      {"another size", [](Request& r) { r.style.size = 20; }, false},
      {"another line height", [](Request& r) { r.style.line_height = 24; }, false},
      {"another width", [](Request& r) { r.max_width = 60; }, false},
      {"wrapped", [](Request& r) { r.wrap = TextWrap::Word; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each case, so its call count starts at zero and shows exactly how many requests got
    // past the cache.
    FixedTextMeasurer inner;
    CachedTextMeasurer cached(inner);
    const Request first = base_request();
    const TextMetrics kept = cached.measure(first.text, first.style, first.max_width, first.wrap);
    Request second = base_request();
    c.change(second);
    // Measures without the cache and apart from the inner measurer, so it gives the right answer
    // and leaves the inner count alone.
    FixedTextMeasurer reference;
    const TextMetrics expected =
        reference.measure(second.text, second.style, second.max_width, second.wrap);
    EXPECT_EQ(cached.measure(second.text, second.style, second.max_width, second.wrap), expected);
    // The first request always misses. The second adds a call only if it differs, giving 1 or 2.
    EXPECT_EQ(inner.calls, c.same ? 1 : 2);
    EXPECT_EQ(cached.size(), c.same ? 1u : 2u);
    // Both stay kept.
    EXPECT_EQ(cached.measure(first.text, first.style, first.max_width, first.wrap), kept);
    EXPECT_EQ(cached.measure(second.text, second.style, second.max_width, second.wrap), expected);
    EXPECT_EQ(inner.calls, c.same ? 1 : 2);
  }
}

TEST(CachedTextMeasurer, ATextIsFoundByItsBytesWhereverTheyLie) {
  FixedTextMeasurer inner;
  CachedTextMeasurer cached(inner);
  const TextStyle style;
  const std::string line = "3.9% of 8 cores";
  // The substring is a temporary that is gone after this statement, so the cache must have kept
  // its own copy for the next lookup to work.
  const TextMetrics whole = cached.measure(line.substr(0, 4), style, kInf, TextWrap::None);
  // The same bytes inside a longer buffer, not ended where the text ends.
  const std::string_view inside = std::string_view(line).substr(0, 4);
  EXPECT_EQ(cached.measure(inside, style, kInf, TextWrap::None), whole);
  EXPECT_EQ(inner.calls, 1);
  // One byte shorter, so it must not match the kept "3.9%". The fixed measurer makes each of these
  // characters half the font size wide: at size 14, three of them take 21.
  EXPECT_EQ(cached.measure(std::string_view(line).substr(0, 3), style, kInf, TextWrap::None).width,
            3 * style.size / 2);
  EXPECT_EQ(inner.calls, 2);
}

#if defined(__SANITIZE_ADDRESS__)
// Per thread, because the hooks are called for allocations on other threads too and those must not
// be counted.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
void on_allocation(const volatile void*, std::size_t) {
  if (counting) ++allocations;
}
void on_free(const volatile void*) {}

// The allocations made on this thread while `f` runs.
template <typename F>
std::size_t allocations_in(F&& f) {
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks(on_allocation, on_free) != 0;
  EXPECT_TRUE(installed);
  allocations = 0;
  // Switched on only around the call, so what the check above allocates is left out.
  counting = true;
  f();
  counting = false;
  return allocations;
}
#endif

TEST(CachedTextMeasurer, AKeptMeasurementIsFoundWithoutAllocating) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "allocations are counted through the address sanitizer's hooks";
#else
  FixedTextMeasurer inner;
  CachedTextMeasurer cached(inner);
  // Longer than a string keeps inline, so a copy of either would allocate.
  const Request r = base_request();
  // An empty string's capacity is what it can hold inline, so a longer text must live on the heap.
  ASSERT_GT(r.text.size(), std::string().capacity());
  ASSERT_GT(r.style.family.size(), std::string().capacity());
  const TextMetrics first = cached.measure(r.text, r.style, r.max_width, r.wrap);
  // A miss keeps a copy: the count can see what a hit must not do.
  const std::string other = r.text + "x";
  // The longer text was built beforehand, so only the cache's work is counted. More than one
  // allocation is expected, as the text and the family both need a copy.
  EXPECT_GT(allocations_in([&] { cached.measure(other, r.style, kInf, TextWrap::None); }), 1u);
  TextMetrics again;
  EXPECT_EQ(allocations_in([&] { again = cached.measure(r.text, r.style, r.max_width, r.wrap); }),
            0u);
  EXPECT_EQ(again, first);
  // The first text and the longer one each reached the inner measurer once; the repeated lookup
  // did not.
  EXPECT_EQ(inner.calls, 2);
#endif
}

}  // namespace
}  // namespace quellmark::toolkit
