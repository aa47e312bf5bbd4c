// Places and sizes in twips turned into pixels for the font in use. The control table was drawn
// for a font of kDesignFontPixels pixels (9 points at 96 dots per inch, kTwipsPerPixel twips to
// the pixel); a larger font, a larger point size or more dots per inch, makes every place and
// size grow by the same factor, so the controls keep their relative places.
#pragma once

#include <QRect>
#include <QSize>

class QFont;

namespace pointtool {

struct Control;

inline constexpr double kDesignFontPixels = 12;

// The factor for `font`: its height in pixels relative to kDesignFontPixels.
double FontFactor(const QFont& font);

// `twips` in pixels at `factor`, rounded to the nearest.
int TwipsToPixels(int twips, double factor);

// The place and size of `control` in pixels at `factor`, each edge rounded on its own.
QRect ScaledRect(const Control& control, double factor);

// The client area of Form1 at `factor`.
QSize ScaledClientSize(double factor);

}  // namespace pointtool
