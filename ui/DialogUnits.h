#pragma once
// Dialog units to pixels. A horizontal dialog unit is a quarter of the font's average character
// width, a vertical one an eighth of its height; the average width is that of the 52 Latin
// letters, rounded, as Windows measures a dialog font.
#include <cstdint>

namespace sentor {

struct DialogBaseUnits {
  int x = 0;  // average character width, pixels
  int y = 0;  // character height, pixels
};

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

// `lettersWidth`: the width in pixels of "A".."Z" followed by "a".."z" in the dialog's font.
DialogBaseUnits BaseUnitsFromFont(int lettersWidth, int fontHeight);

// MapDialogRect: each edge scaled with rounding to the nearest pixel.
PixelRect MapDialogRect(DialogBaseUnits base, int x, int y, int cx, int cy);

}  // namespace sentor
