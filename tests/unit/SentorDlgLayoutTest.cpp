#include <gtest/gtest.h>

#include <set>

#include "ui/DialogTemplate.h"
#include "ui/DialogUnits.h"

namespace sentor {
namespace {

TEST(SentorDlgLayoutTest, DialogUnitsFollowTheFontsAverageWidthAndHeight) {
  // A font whose 52 letters take 300 px averages 5.77 px: base unit 6 (rounded), height 13.
  const DialogBaseUnits base = BaseUnitsFromFont(300, 13);
  EXPECT_EQ(base.x, 6);
  EXPECT_EQ(base.y, 13);
  EXPECT_EQ(BaseUnitsFromFont(285, 13).x, 5);  // 5.48 rounds down
  EXPECT_EQ(MapDialogRect(base, 0, 0, 331, 155), (PixelRect{0, 0, 497, 252}));
  // Edges are rounded, not sizes: the up-down of the Timeout field.
  EXPECT_EQ(MapDialogRect(base, 88, 132, 10, 14), (PixelRect{132, 215, 15, 22}));
}

TEST(SentorDlgLayoutTest, TemplateControlsAreUniqueAndInsideTheDialog) {
  const DialogTemplate& t = SentorDialogTemplate();
  EXPECT_EQ(t.controls.size(), 21u);
  std::set<int> ids;
  for (const DialogControl& c : t.controls) {
    SCOPED_TRACE(c.id);
    if (c.id != IDC_STATIC) {
      EXPECT_TRUE(ids.insert(c.id).second);
    }
    EXPECT_GE(c.x, 0);
    EXPECT_GE(c.y, 0);
    EXPECT_LE(c.x + c.cx, t.cx);
    // The mode list's height includes its open list, which may hang below the dialog.
    if (c.id != IDC_MODE) {
      EXPECT_LE(c.y + c.cy, t.cy);
    }
  }
  EXPECT_EQ(FindDialogControl(IDC_TIMEOUT_SPIN)->x, 88);
  EXPECT_EQ(FindDialogControl(IDC_STATIC), nullptr);
}

}  // namespace
}  // namespace sentor
