/*
 * Derives a full set of interface colours from a small palette and keeps track of which theme and
 * text colour are in force. ExtendedPalette::generate blends the base colours into graded levels
 * and swatches, and readable picks a text colour for each. The theme and text colour in force sit
 * in thread-local slots that the scope objects set and put back, so scopes have to end in the
 * reverse order of their creation.
 */
#include "toolkit/theme.h"

#include <algorithm>
#include <cmath>

namespace quellmark::toolkit {

namespace {

// WCAG's minimum for body text.
constexpr float kReadableContrast = 4.5f;

// How far each background level moves from the background toward the text.
constexpr float kWeakest = 0.03f;
constexpr float kWeaker = 0.06f;
constexpr float kWeak = 0.10f;
constexpr float kNeutral = 0.15f;
constexpr float kStrong = 0.25f;
constexpr float kStronger = 0.40f;
constexpr float kStrongest = 0.55f;
// Secondary is the text greyed halfway into the background.
constexpr float kSecondary = 0.55f;
// Weak shades of a colour lean toward the background, strong ones toward the text.
constexpr float kSwatchWeak = 0.4f;
constexpr float kSwatchStrong = 0.2f;

Color lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

float linear(float channel) {
  // Undoes the sRGB transfer curve for a channel from 0 to 1: a straight line near black, a power
  // curve above it.
  return channel <= 0.04045f ? channel / 12.92f : std::pow((channel + 0.055f) / 1.055f, 2.4f);
}

Pair pair(Color color, Color text) { return {color, readable(color, text)}; }

// The colour itself, then its weak and strong shades. With a channel of 0.2 on a background of
// 1.0, the weak shade has 0.2 + 0.8 * 0.4 = 0.52.
Swatch swatch(Color c, const Palette& p) {
  return {pair(c, p.text), pair(lerp(c, p.background, kSwatchWeak), p.text),
          pair(lerp(c, p.text, kSwatchStrong), p.text)};
}

// Does not own the theme; the ThemeScope that set it keeps it alive.
thread_local const Theme* installed_theme = nullptr;
thread_local bool has_text_color = false;
thread_local Color installed_text_color;

Palette light_palette() {
  return {Color::from_rgb8(0xF3, 0xF4, 0xF5), Color::from_rgb8(0x20, 0x23, 0x27),
          Color::from_rgb8(0x35, 0xBF, 0xFF), Color::from_rgb8(0x47, 0x7D, 0x23),
          Color::from_rgb8(0xE8, 0xB4, 0x5B), Color::from_rgb8(0xE5, 0x6D, 0x76)};
}

Palette dark_palette() {
  return {Color::from_rgb8(0x0F, 0x10, 0x11), Color::from_rgb8(0xF0, 0xF0, 0xF2),
          Color::from_rgb8(0x35, 0xBF, 0xFF), Color::from_rgb8(0xA4, 0xDB, 0x61),
          Color::from_rgb8(0xE8, 0xB4, 0x5B), Color::from_rgb8(0xE5, 0x6D, 0x76)};
}

}  // namespace

Color with_alpha(Color c, float f) { return {c.r, c.g, c.b, c.a * f}; }

Color mix(Color a, Color b, float t) {
  float alpha = a.a + (b.a - a.a) * t;
  // Weights the colour by alpha, so a transparent end adds no tint: halfway from clear to opaque
  // red, alpha is 0.5 and w is 1, giving pure red. At zero alpha the plain t avoids dividing by
  // zero.
  float w = alpha > 0 ? b.a * t / alpha : t;
  return {a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w, alpha};
}

float luminance(Color c) {
  return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
}

float contrast(Color a, Color b) {
  float la = luminance(a), lb = luminance(b);
  // The order of the arguments does not matter. The result runs from 1 for equal luminance to 1.05
  // / 0.05 = 21 for black on white.
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

bool is_dark(Color c) {
  const Color white{1, 1, 1, 1}, black{0, 0, 0, 1};
  return contrast(c, white) > contrast(c, black);
}

Color readable(Color background, Color preferred) {
  if (contrast(background, preferred) >= kReadableContrast) return preferred;
  // The better of white and black always reaches the minimum: their two contrasts multiply to 21,
  // so the larger is at least about 4.58. Alpha plays no part.
  return is_dark(background) ? Color{1, 1, 1, 1} : Color{0, 0, 0, 1};
}

ExtendedPalette ExtendedPalette::generate(const Palette& p) {
  ExtendedPalette e;
  auto level = [&p](float f) { return pair(lerp(p.background, p.text, f), p.text); };
  // Filled by position, so the order here must match the order of the fields.
  e.background = {pair(p.background, p.text),
                  level(kWeakest),
                  level(kWeaker),
                  level(kWeak),
                  level(kNeutral),
                  level(kStrong),
                  level(kStronger),
                  level(kStrongest)};
  e.primary = swatch(p.primary, p);
  e.secondary = swatch(lerp(p.background, p.text, kSecondary), p);
  e.success = swatch(p.success, p);
  e.warning = swatch(p.warning, p);
  e.danger = swatch(p.danger, p);
  e.is_dark = toolkit::is_dark(p.background);
  return e;
}

std::shared_ptr<const Theme> Theme::custom(std::string name, const Palette& palette) {
  return std::make_shared<const Theme>(
      Theme{std::move(name), palette, ExtendedPalette::generate(palette)});
}

std::shared_ptr<const Theme> Theme::light() {
  // Built on the first call and shared by later ones.
  static const auto theme = custom("Light", light_palette());
  return theme;
}

std::shared_ptr<const Theme> Theme::dark() {
  static const auto theme = custom("Dark", dark_palette());
  return theme;
}

const Theme& current_theme() {
  return installed_theme != nullptr ? *installed_theme : *Theme::light();
}

ThemeScope::ThemeScope(std::shared_ptr<const Theme> theme)
    : theme_(std::move(theme)), previous_(installed_theme) {
  // A null theme leaves the current one in force; previous_ was saved all the same, so the
  // destructor then changes nothing.
  if (theme_) installed_theme = theme_.get();
}

ThemeScope::~ThemeScope() { installed_theme = previous_; }

Color current_text_color() {
  return has_text_color ? installed_text_color : current_theme().palette.text;
}

TextColorScope::TextColorScope(Color color)
    : had_previous_(has_text_color), previous_(installed_text_color) {
  has_text_color = true;
  installed_text_color = color;
}

TextColorScope::~TextColorScope() {
  has_text_color = had_previous_;
  installed_text_color = previous_;
}

}  // namespace quellmark::toolkit
