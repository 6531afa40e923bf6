#pragma once

// The theme: six base colours and the extended palette every style reads, with the one rule that
// derives the palette's levels. Themes are shared and immutable; a new one replaces the old as a
// whole, and a reader holding the old one keeps using it until it lets go.

#include <memory>
#include <string>

#include "toolkit/geometry.h"

namespace quellmark::toolkit {

struct Palette {
  Color background;
  Color text;
  Color primary;
  Color success;
  Color warning;
  Color danger;
  friend bool operator==(const Palette&, const Palette&) = default;
};

// A colour and the text colour readable on it.
struct Pair {
  Color color;
  Color text;
  friend bool operator==(const Pair&, const Pair&) = default;
};

struct BackgroundLevels {
  Pair base, weakest, weaker, weak, neutral, strong, stronger, strongest;
};

struct Swatch {
  Pair base, weak, strong;
};

struct ExtendedPalette {
  BackgroundLevels background;
  Swatch primary;
  Swatch secondary;
  Swatch success;
  Swatch warning;
  Swatch danger;
  bool is_dark = false;

  // The levels from the base colours: background levels mix the background toward the text,
  // weak levels mix a colour toward the background, strong ones toward the text, and every
  // text colour is the readable choice on its colour.
  static ExtendedPalette generate(const Palette& palette);
};

struct Theme {
  std::string name;
  Palette palette;
  ExtendedPalette extended;

  // A theme whose extended palette is the generated one.
  static std::shared_ptr<const Theme> custom(std::string name, const Palette& palette);
  // The themes used where an application names none.
  static std::shared_ptr<const Theme> light();
  static std::shared_ptr<const Theme> dark();
};

// --- Colour rules, shared by the derivation and by styles.

// `c` with its alpha multiplied by `f`.
Color with_alpha(Color c, float f);
// The interpolation of premultiplied colours, so mixing from a transparent colour keeps the
// target's hue and only fades it in. `t` is not clamped.
Color mix(Color a, Color b, float t);
// Relative luminance of the opaque colour (sRGB, 0 black to 1 white).
float luminance(Color c);
// Contrast ratio of two opaque colours, 1 to 21.
float contrast(Color a, Color b);
// Whether white text reads better on `c` than black does.
bool is_dark(Color c);
// `preferred` when it reaches the readable contrast on `background`, otherwise white or black,
// whichever contrasts more.
Color readable(Color background, Color preferred);

// The theme a draw pass reads: the one installed by the innermost live ThemeScope on this
// thread, or the light theme.
const Theme& current_theme();

// Installs a theme for the draws made while it lives; scopes nest.
class ThemeScope {
 public:
  explicit ThemeScope(std::shared_ptr<const Theme> theme);
  ~ThemeScope();
  ThemeScope(const ThemeScope&) = delete;
  ThemeScope& operator=(const ThemeScope&) = delete;

 private:
  std::shared_ptr<const Theme> theme_;
  const Theme* previous_;
};

// The text colour that text without its own colour draws with: a container's appearance may set
// it for its content; outside any, the theme's palette text.
Color current_text_color();

class TextColorScope {
 public:
  explicit TextColorScope(Color color);
  ~TextColorScope();
  TextColorScope(const TextColorScope&) = delete;
  TextColorScope& operator=(const TextColorScope&) = delete;

 private:
  bool had_previous_;
  Color previous_;
};

}  // namespace quellmark::toolkit
