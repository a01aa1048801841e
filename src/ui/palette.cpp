/*
 * Works out the colours a control shows in a desktop palette and checks a form's texts for
 * contrast. A fixed text colour keeps its hue, and its shade is moved toward white or black by
 * bisection until the ratio is met. ShownColours takes the background from the control's role, its
 * own colour or the nearest filling container. CheckContrast audits every visible control,
 * rich-text line and canvas text.
 */
#include "ui/palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <variant>

namespace quartell::ui {

namespace {

// Red goes in the low byte and blue at bit 16, matching the 0x00BBGGRR layout.
constexpr Colour Rgb(int r, int g, int b) {
  return static_cast<Colour>(r) | (static_cast<Colour>(g) << 8) | (static_cast<Colour>(b) << 16);
}

double Channel(Colour c, int shift) {
  const double v = static_cast<double>((c >> shift) & 0xFF) / 255.0;
  // Undoes sRGB gamma so luminance is computed on linear light; small values take the straight
  // segment of the curve.
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The colour moved towards white (t > 0) or black (t < 0) by |t|, its hue kept.
Colour Shade(Colour c, double t) {
  auto mix = [&](int shift) {
    const double v = static_cast<double>((c >> shift) & 0xFF);
    const double target = t > 0 ? 255.0 : 0.0;
    // Example: channel 100, t = 0.5 gives 100 + (255 - 100) * 0.5 = 177.5, which rounds to 178.
    return static_cast<Colour>(std::lround(v + (target - v) * std::fabs(t))) << shift;
  };
  return mix(0) | mix(8) | mix(16);
}

// The smallest move of `fg` in one direction that reaches the ratio, or none.
bool Reach(Colour fg, Colour bg, double ratio, bool lighter, Colour& out) {
  const double sign = lighter ? 1.0 : -1.0;
  // It first tries the full move to white or black; if even that falls short, this direction is
  // given up.
  if (Contrast(Shade(fg, sign), bg) < ratio) return false;
  double lo = 0, hi = 1;
  // hi always reaches the ratio and lo does not. Twenty halvings narrow the gap to about a
  // millionth of the full move, far below one channel step.
  for (int i = 0; i < 20; ++i) {
    const double mid = (lo + hi) / 2;
    if (Contrast(Shade(fg, sign * mid), bg) >= ratio)
      hi = mid;
    else
      lo = mid;
  }
  out = Shade(fg, sign * hi);
  return true;
}

// These are the kinds whose own colour is painted behind their children, so ShownColours takes the
// background from them.
bool FillsBackground(Kind k) {
  switch (k) {
    case Kind::Label:
    case Kind::Lamp:
    case Kind::Panel:
    case Kind::GroupBox:
    case Kind::CheckBox:
    case Kind::RadioGroup:
      return true;
    default:
      return false;
  }
}

bool UsesBase(Kind k) {
  return k == Kind::Edit || k == Kind::ComboBox || k == Kind::RichText || k == Kind::ListView;
}

// Does the control show a text at all?
bool ShowsText(const Control& c) {
  switch (c.GetKind()) {
    case Kind::Label:
    case Kind::Lamp:
    case Kind::Panel:
    case Kind::GroupBox:
    case Kind::CheckBox:
    case Kind::RadioGroup:
    case Kind::Button:
    case Kind::StatusBar:
      // An empty caption, or one of a single space, counts as no text, so blank lamps and labels
      // go unchecked.
      return !c.Caption().empty() && c.Caption() != " ";
    case Kind::Edit:
    case Kind::ComboBox:
    case Kind::ListView:
    case Kind::TabControl:
      return true;
    default:
      return false;
  }
}

std::string Hex(Colour c) {
  char b[16];
  // The bytes are written in the reverse of their storage order, so the string reads red, green,
  // blue.
  std::snprintf(b, sizeof b, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return b;
}

}  // namespace

Palette Palette::Light() {
  return {Rgb(0xEF, 0xEF, 0xEF), Rgb(0, 0, 0),          Rgb(0xFF, 0xFF, 0xFF),
          Rgb(0, 0, 0),          Rgb(0xEF, 0xEF, 0xEF), Rgb(0, 0, 0)};
}

Palette Palette::Dark() {
  return {Rgb(0x35, 0x35, 0x35), Rgb(0xFF, 0xFF, 0xFF), Rgb(0x2A, 0x2A, 0x2A),
          Rgb(0xFF, 0xFF, 0xFF), Rgb(0x35, 0x35, 0x35), Rgb(0xFF, 0xFF, 0xFF)};
}

double Luminance(Colour c) {
  return 0.2126 * Channel(c, 0) + 0.7152 * Channel(c, 8) + 0.0722 * Channel(c, 16);
}

double Contrast(Colour a, Colour b) {
  const double la = Luminance(a), lb = Luminance(b);
  // Example: black on white gives (1 + 0.05) / (0 + 0.05) = 21; a colour on itself gives 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Colour Readable(Colour fg, Colour bg, double ratio) {
  // Clears the high byte, so system-colour flags stay out of the arithmetic.
  fg &= 0xFFFFFF;
  bg &= 0xFFFFFF;
  if (Contrast(fg, bg) >= ratio) return fg;
  // Black, grey or white has no hue to keep: the end that stands out most.
  const bool grey = (fg & 0xFF) == ((fg >> 8) & 0xFF) && (fg & 0xFF) == ((fg >> 16) & 0xFF);
  // Example: grey 0x777777 on white becomes black, since black scores 21 against white while white
  // scores 1.
  if (grey) return Contrast(kClBlack, bg) >= Contrast(kClWhite, bg) ? kClBlack : kClWhite;
  Colour light = 0, dark = 0;
  const bool can_light = Reach(fg, bg, ratio, true, light);
  const bool can_dark = Reach(fg, bg, ratio, false, dark);
  // On a tie the lighter shade wins.
  if (can_light && can_dark)  // the nearer of the two to what was asked for
    return std::fabs(Luminance(light) - Luminance(fg)) <= std::fabs(Luminance(dark) - Luminance(fg))
               ? light
               : dark;
  if (can_light) return light;
  if (can_dark) return dark;
  // When neither direction reaches the ratio, backgrounds brighter than 0.18 luminance get black
  // text and the rest get white.
  return Luminance(bg) > 0.18 ? kClBlack : kClWhite;
}

Colour Resolve(Colour c, const Palette& p) {
  if (c == kClWindow) return p.base;
  if (c == kClBtnFace) return p.button;
  // Any other value with a high byte set, not only the two named above, falls back to the dialog
  // background.
  if ((c & 0xFF000000u) != 0) return p.window;  // the toolkit's own: the dialog background
  return c;
}

ShownPair ShownColours(const Control& c, const Palette& p) {
  const Kind kind = c.GetKind();
  Colour bg = 0, fg = 0;
  if (UsesBase(kind)) {
    bg = p.base, fg = p.text;
  } else if (kind == Kind::Button) {
    bg = p.button, fg = p.button_text;
  } else {
    bg = p.window, fg = p.window_text;
    // A control without a background of its own stands on its container's.
    for (const Control* up = c.Parent(); up; up = up->Parent()) {
      if (up->ShownColour() != kClDefault && FillsBackground(up->GetKind())) {
        bg = Resolve(up->ShownColour(), p);
        break;
      }
    }
  }
  // The control's own colours override both its role and its container.
  if (c.ShownColour() != kClDefault) bg = Resolve(c.ShownColour(), p);
  if (c.ShownFontColour() != kClDefault) fg = Resolve(c.ShownFontColour(), p);
  // Only the text is shifted to a readable shade; the background is reported as it is.
  return {Readable(fg, bg), bg};
}

std::vector<ContrastFault> CheckContrast(const Form& form, const Palette& p, bool as_given) {
  std::vector<ContrastFault> faults;
  auto check = [&](const std::string& where, Colour fg, Colour bg) {
    const double r = Contrast(fg, bg);
    if (r < kMinContrast)
      faults.push_back(
          {form.ClassName() + "/" + where + " " + Hex(fg) + " on " + Hex(bg), fg, bg, r});
  };
  for (const auto& cp : form.Controls()) {
    const Control& c = *cp;
    if (!c.Visible()) continue;
    ShownPair shown = ShownColours(c, p);
    // The text goes back to the raw colour the window gave, but the background still comes from
    // ShownColours.
    if (as_given && c.ShownFontColour() != kClDefault) shown.text = Resolve(c.ShownFontColour(), p);
    if (ShowsText(c)) check(c.Name(), shown.text, shown.background);
    if (c.GetKind() == Kind::RichText) {
      for (const RichText::Line& l : static_cast<const RichText&>(c).Lines()) {
        const Colour given = l.colour == kClDefault ? p.text : Resolve(l.colour, p);
        // Rich-text lines always stand on the palette's edit background.
        check(c.Name() + ": " + l.text, as_given ? given : Readable(given, p.base), p.base);
      }
    }
    if (c.GetKind() == Kind::Canvas) {
      const auto& canvas = static_cast<const Canvas&>(c);
      for (int layer = 0; layer < Canvas::kLayers; ++layer) {
        const auto& ops = canvas.Ops(layer);
        for (size_t i = 0; i < ops.size(); ++i) {
          const auto* t = std::get_if<Canvas::TextOp>(&ops[i]);
          if (!t || t->text.empty()) continue;
          // What the text stands on: the last filled shape drawn under its anchor before it.
          Colour under = Resolve(canvas.Background(), p);
          // Later shapes overwrite `under`, so the last covering shape drawn before the text wins;
          // only this layer's ops are scanned.
          for (size_t j = 0; j < i; ++j) {
            if (const auto* d = std::get_if<Canvas::DiscOp>(&ops[j])) {
              const long dx = t->x - d->cx, dy = t->y - d->cy;
              // Compares squared distance with the squared radius, so no square root is needed; an
              // anchor on the rim counts as covered.
              if (dx * dx + dy * dy <= static_cast<long>(d->r) * d->r)
                under = Resolve(d->colour, p);
            } else if (const auto* r = std::get_if<Canvas::RectOp>(&ops[j])) {
              if (r->filled && t->x >= r->left && t->x <= r->right && t->y >= r->top &&
                  t->y <= r->bottom)
                under = Resolve(r->colour, p);
            }
          }
          check(c.Name() + ": " + t->text, Resolve(t->colour, p), under);
        }
      }
    }
  }
  return faults;
}

}  // namespace quartell::ui
