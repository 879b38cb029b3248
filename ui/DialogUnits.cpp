/*
 * Scales a dialog template's units to pixels: the base units come from the font's measurements,
 * and each rectangle is then mapped with them.
 */
#include "ui/DialogUnits.h"

namespace sentor {
namespace {

// MulDiv: a * b / c rounded half away from zero.
int MulDiv(int a, int b, int c) {
  const std::int64_t p = static_cast<std::int64_t>(a) * b;
  const std::int64_t half = c / 2;
  return static_cast<int>(p >= 0 ? (p + half) / c : (p - half) / c);
}

}  // namespace

DialogBaseUnits BaseUnitsFromFont(int lettersWidth, int fontHeight) {
  // Halves the two-letter average, rounding up: a width of 390 gives 390 / 26 = 15, then (15 + 1)
  // / 2 = 8.
  return {(lettersWidth / 26 + 1) / 2, fontHeight};
}

PixelRect MapDialogRect(DialogBaseUnits base, int x, int y, int cx, int cy) {
  const int left = MulDiv(x, base.x, 4);
  const int top = MulDiv(y, base.y, 8);
  // The size is the difference of two rounded edges, so controls that touch in dialog units also
  // touch in pixels.
  const int right = MulDiv(x + cx, base.x, 4);
  const int bottom = MulDiv(y + cy, base.y, 8);
  return {left, top, right - left, bottom - top};
}

}  // namespace sentor
