/*
 * Turns the form's twip measures into pixels with one factor taken from the font, rounding each
 * measure separately.
 */
#include "app/qt/twip_layout.h"

#include <QFont>
#include <QFontInfo>

#include <cmath>

#include "form/controls.h"

namespace pointtool {

// QFontInfo gives pixels even for a font sized in points, where QFont::pixelSize() is -1; 18
// pixels give 1.5.
double FontFactor(const QFont& font) { return QFontInfo(font).pixelSize() / kDesignFontPixels; }

int TwipsToPixels(int twips, double factor) {
  return static_cast<int>(std::lround(twips * factor / kTwipsPerPixel));
}

QRect ScaledRect(const Control& control, double factor) {
  return {TwipsToPixels(control.left, factor), TwipsToPixels(control.top, factor),
          TwipsToPixels(control.width, factor), TwipsToPixels(control.height, factor)};
}

QSize ScaledClientSize(double factor) {
  return {TwipsToPixels(kClientWidthTwips, factor), TwipsToPixels(kClientHeightTwips, factor)};
}

}  // namespace pointtool
