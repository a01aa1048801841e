// What a control shows in a given desktop palette: its text colour on its background. The
// windows give fixed colours (red warnings, green lamps, a navy row); the desktop may be light
// or dark. A fixed colour keeps its hue, but its shade is chosen so that the text keeps a
// contrast of at least 4.5:1 (WCAG) against what it stands on; lamps keep their colours.
#pragma once

#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/form.h"

namespace quartell::ui {

// The desktop's colours by role, as plain 0x00BBGGRR values.
struct Palette {
  Colour window;       // dialog background
  Colour window_text;  // text on it
  Colour base;         // edit and list background
  Colour text;         // text on it
  Colour button;       // button face
  Colour button_text;

  static Palette Light();  // the usual light desktop
  static Palette Dark();   // a dark desktop theme (Fusion with a dark palette)
};

inline constexpr double kMinContrast = 4.5;

// Relative luminance and contrast ratio (1 to 21) of plain colours.
double Luminance(Colour c);
double Contrast(Colour a, Colour b);
// `fg` itself when it stands out from `bg` by `ratio`; otherwise the shade of its hue, lighter
// or darker (whichever reaches the ratio nearer to `fg`), that does; a grey (black, white)
// becomes black or white, whichever stands out more.
Colour Readable(Colour fg, Colour bg, double ratio = kMinContrast);
// A system colour (kClWindow, kClBtnFace) in the palette; plain colours as they are.
Colour Resolve(Colour c, const Palette& p);

struct ShownPair {
  Colour text;        // as drawn
  Colour background;  // what it stands on
};
// The text and background a control shows: its own colours where it has them (the stale marks
// included), else its role's in the palette, else its container's background; the text in a
// readable shade.
ShownPair ShownColours(const Control& c, const Palette& p);

// A text that stands out from its background by less than kMinContrast.
struct ContrastFault {
  std::string where;  // "Form/Control" (with ": text" for a line or a drawn text)
  Colour text;
  Colour background;
  double ratio;
};
// Every text of the form as it is shown in `p`: captions, values, lines of logs, texts drawn
// on canvases against what they are drawn on. With `as_given`, the colours the window gave,
// before any shade was chosen (what the window would show without this module).
std::vector<ContrastFault> CheckContrast(const Form& form, const Palette& p, bool as_given = false);

}  // namespace quartell::ui
