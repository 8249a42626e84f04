#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/bmp_reader.h"
#include "gui/c_bitmap.h"
#include "gui/c_draw_context.h"
#include "gui_test_util.h"

namespace vorna {
namespace {

constexpr CColor kRed{255, 0, 0, 0};
constexpr CColor kBlue{0, 0, 255, 0};

// Drawing on a white 40 × 30 offscreen; ink() tells which pixels are no longer white.
class Drawing : public testing::Test {
 protected:
  Drawing() : c(nullptr, 40, 30, kWhiteCColor) {}

  bool ink(int x, int y) const { return c.getPoint(CPoint(x, y)) != kWhiteCColor; }
  int inkCount(const CRect& r) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += ink(x, y);
    return n;
  }
  int inkCount() const { return inkCount(CRect(0, 0, 40, 30)); }

  COffscreenContext c;
};

TEST_F(Drawing, LinesCoverBothEndPointsAndNothingElse) {
  c.setFrameColor(kRed);
  c.drawLine(CPoint(2, 3), CPoint(9, 3));
  for (int x = 2; x <= 9; ++x) EXPECT_EQ(c.getPoint(CPoint(x, 3)), kRed) << x;
  EXPECT_EQ(inkCount(), 8);
  c.moveTo(CPoint(20, 5));
  c.lineTo(CPoint(20, 12));  // vertical, from the pen
  EXPECT_TRUE(ink(20, 5));
  EXPECT_TRUE(ink(20, 12));
  EXPECT_EQ(inkCount(), 16);
}

TEST_F(Drawing, DottedLineAlternates) {
  c.setFrameColor(kBlackCColor);
  c.setLineStyle(kLineOnOffDash);
  c.drawLine(CPoint(0, 10), CPoint(19, 10));
  for (int x = 0; x < 20; ++x) EXPECT_EQ(ink(x, 10), x % 2 == 0) << x;
}

TEST_F(Drawing, PolylineJoinsItsPoints) {
  const CPoint points[] = {CPoint(1, 1), CPoint(10, 1), CPoint(10, 8)};
  c.setFrameColor(kBlue);
  c.polyLine(points, 3);
  EXPECT_TRUE(ink(1, 1));
  EXPECT_TRUE(ink(10, 1));
  EXPECT_TRUE(ink(10, 8));
  EXPECT_EQ(inkCount(), 10 + 7);
}

TEST_F(Drawing, RectangleOutlineIncludesRightAndBottomFillDoesNot) {
  c.setFrameColor(kRed);
  c.drawRect(CRect(2, 2, 6, 5));
  EXPECT_TRUE(ink(2, 2));
  EXPECT_TRUE(ink(6, 5));
  EXPECT_FALSE(ink(3, 3));
  EXPECT_EQ(inkCount(), 2 * 5 + 2 * 2);
  c.setFillColor(kBlue);
  c.fillRect(CRect(10, 10, 14, 13));
  EXPECT_EQ(inkCount(CRect(9, 9, 16, 15)), 4 * 3);
  EXPECT_EQ(c.getPoint(CPoint(13, 12)), kBlue);
  EXPECT_FALSE(ink(14, 12));
}

TEST_F(Drawing, EllipseAndPolygonStayInTheirBounds) {
  c.setFillColor(kRed);
  c.fillEllipse(CRect(0, 0, 11, 11));
  EXPECT_TRUE(ink(5, 5));
  EXPECT_FALSE(ink(0, 0));  // corners lie outside a circle
  EXPECT_FALSE(ink(10, 10));
  EXPECT_EQ(inkCount(CRect(11, 0, 40, 30)) + inkCount(CRect(0, 11, 11, 30)), 0);

  c.setFillColor(kBlue);
  const CPoint triangle[] = {CPoint(20, 20), CPoint(28, 20), CPoint(24, 28)};
  c.fillPolygon(triangle, 3);
  EXPECT_EQ(c.getPoint(CPoint(24, 22)), kBlue);
  EXPECT_EQ(c.getPoint(CPoint(20, 20)), kBlue);
  EXPECT_FALSE(ink(20, 27));  // beside the apex
  EXPECT_FALSE(ink(28, 27));

  c.setFrameColor(kRed);
  c.drawEllipse(CRect(30, 0, 35, 5));  // a 5 × 5 handle: a ring
  EXPECT_TRUE(ink(32, 0));
  EXPECT_TRUE(ink(30, 2));
  EXPECT_TRUE(ink(34, 2));
  EXPECT_FALSE(ink(32, 2));
  EXPECT_FALSE(ink(35, 2));
}

TEST_F(Drawing, ArcDrawsOnlyItsPart) {
  c.setFrameColor(kRed);
  c.drawArc(CRect(0, 0, 21, 21), 0, 90);  // from three o'clock down to six o'clock
  EXPECT_EQ(inkCount(CRect(11, 11, 21, 21)) > 5, true);
  EXPECT_EQ(inkCount(CRect(0, 0, 9, 9)), 0);
  EXPECT_EQ(inkCount(CRect(12, 0, 21, 9)), 0);
}

TEST_F(Drawing, OffsetAndClipMoveAndLimitDrawing) {
  c.setOffset(CPoint(10, 5));
  c.setFillColor(kRed);
  c.fillRect(CRect(0, 0, 2, 2));
  EXPECT_EQ(c.getPoint(CPoint(0, 0)), kRed);  // read in the same coordinates
  c.setOffset(CPoint());
  EXPECT_TRUE(ink(10, 5));
  EXPECT_TRUE(ink(11, 6));
  EXPECT_EQ(inkCount(), 4);
  c.setClipRect(CRect(20, 0, 25, 30));
  c.fillRect(CRect(0, 20, 40, 21));
  EXPECT_EQ(inkCount(CRect(0, 20, 40, 21)), 5);
  c.resetClipRect();
  c.fillRect(CRect(0, 25, 40, 26));
  EXPECT_EQ(inkCount(CRect(0, 25, 40, 26)), 40);
}

TEST(DrawingText, StringWidthFollowsTextAndFont) {
  COffscreenContext c(nullptr, 10, 10);
  c.setFont(kNormalFont);
  const int iii = c.getStringWidth("iii"), www = c.getStringWidth("WWW");
  EXPECT_GT(iii, 0);
  EXPECT_GT(www, iii);
  EXPECT_EQ(c.getStringWidth("WWWWWW"), 2 * www);
  EXPECT_EQ(c.getStringWidth(""), 0);
  c.setFont(kNormalFontVeryBig);
  EXPECT_GT(c.getStringWidth("WWW"), www);
  c.setFont(kNormalFont, 24);
  EXPECT_EQ(c.getFontSize(), 24);
  EXPECT_EQ(standardFontSize(kNormalFontSmaller), 10);
}

TEST(DrawingText, StringLandsInsideItsRectangleAsAligned) {
  COffscreenContext c(nullptr, 100, 20, kWhiteCColor);
  auto columns = [&](int& first, int& last) {
    first = 100, last = -1;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 100; ++x)
        if (c.getPoint(CPoint(x, y)) != kWhiteCColor) first = std::min(first, x), last = std::max(last, x);
  };
  const CRect box(20, 2, 80, 18);
  int first, last;
  c.setFont(kNormalFont);
  c.setFontColor(kBlackCColor);
  const int width = c.getStringWidth("Sync");
  for (CHoriTxtAlign align : {kLeftText, kCenterText, kRightText}) {
    c.setFillColor(kWhiteCColor);
    c.fillRect(CRect(0, 0, 100, 20));
    c.drawString("Sync", box, false, align);
    columns(first, last);
    ASSERT_GE(last, first) << align;
    EXPECT_GE(first, box.left);
    EXPECT_LT(last, box.right);
    const int expectedLeft = align == kLeftText     ? 20
                             : align == kCenterText ? 20 + (60 - width) / 2
                                                    : 80 - width;
    EXPECT_NEAR(first, expectedLeft, 2) << align;
  }
  // Opaque text fills its box; text longer than the box is cut at its edge.
  c.setFillColor(kBlue);
  c.drawString("a much longer text than fits", CRect(10, 5, 30, 15), true, kLeftText);
  EXPECT_EQ(c.getPoint(CPoint(29, 14)), kBlue);
  columns(first, last);
  EXPECT_EQ(first, 10);
  EXPECT_LE(last, 80);
}

// 4 × 2 bitmap: upper row red, magenta, blue, magenta; lower row all blue.
CBitmap* makeBitmap() {
  BmpImage image;
  image.width = 4;
  image.height = 2;
  image.pixels = {0xFF0000, 0xFF00FF, 0x0000FF, 0xFF00FF, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF};
  CBitmap* b = new CBitmap();
  b->setImage(image);
  return b;
}

TEST(BitmapDrawing, DrawCopiesAndTransparentSkipsMagenta) {
  CBitmap* b = makeBitmap();
  COffscreenContext c(nullptr, 10, 4, kWhiteCColor);
  b->draw(&c, CRect(0, 0, 4, 2));
  EXPECT_EQ(c.getPoint(CPoint(0, 0)), kRed);
  EXPECT_EQ(c.getPoint(CPoint(1, 0)), kMagentaCColor);
  b->drawTransparent(&c, CRect(5, 0, 9, 2));
  EXPECT_EQ(c.getPoint(CPoint(5, 0)), kRed);
  EXPECT_EQ(c.getPoint(CPoint(6, 0)), kWhiteCColor);
  EXPECT_EQ(c.getPoint(CPoint(7, 0)), kBlue);
  EXPECT_EQ(c.getPoint(CPoint(8, 0)), kWhiteCColor);
  EXPECT_EQ(c.getPoint(CPoint(8, 1)), kBlue);
  b->forget();
}

TEST(BitmapDrawing, SourceOffsetPicksAFrameAndNothingPastTheImage) {
  CBitmap* b = makeBitmap();
  COffscreenContext c(nullptr, 10, 4, kWhiteCColor);
  b->draw(&c, CRect(0, 0, 4, 1), CPoint(0, 1));  // the lower frame
  EXPECT_EQ(c.getPoint(CPoint(0, 0)), kBlue);
  b->draw(&c, CRect(0, 2, 8, 4), CPoint(2, 0));  // wider than what is left of the image
  EXPECT_EQ(c.getPoint(CPoint(0, 2)), kBlue);
  EXPECT_EQ(c.getPoint(CPoint(1, 2)), kMagentaCColor);
  EXPECT_EQ(c.getPoint(CPoint(2, 2)), kWhiteCColor);
  EXPECT_EQ(c.getPoint(CPoint(2, 3)), kWhiteCColor);
  b->forget();
}

TEST(BitmapDrawing, ReferencesKeepABitmapAlive) {
  CBitmap* b = makeBitmap();
  EXPECT_EQ(b->getNbReference(), 1);
  b->remember();
  EXPECT_EQ(b->getNbReference(), 2);
  b->forget();
  EXPECT_EQ(b->getNbReference(), 1);
  EXPECT_EQ(b->getWidth(), 4);
  b->forget();
}

TEST(Offscreen, CopiesIntoAContextAtARect) {
  COffscreenContext off(nullptr, 6, 6, kBlue);
  off.setFillColor(kRed);
  off.fillRect(CRect(3, 3, 6, 6));
  COffscreenContext dest(nullptr, 20, 20, kWhiteCColor);
  dest.setOffset(CPoint(2, 2));
  off.copyFrom(&dest, CRect(4, 4, 10, 10));
  dest.setOffset(CPoint());
  EXPECT_EQ(dest.getPoint(CPoint(5, 5)), kWhiteCColor);
  EXPECT_EQ(dest.getPoint(CPoint(6, 6)), kBlue);
  EXPECT_EQ(dest.getPoint(CPoint(9, 9)), kRed);
  EXPECT_EQ(dest.getPoint(CPoint(11, 11)), kRed);
  EXPECT_EQ(dest.getPoint(CPoint(12, 12)), kWhiteCColor);
  off.copyFrom(&dest, CRect(0, 0, 3, 3), CPoint(3, 3));  // a part, from a source offset
  EXPECT_EQ(dest.getPoint(CPoint(0, 0)), kRed);
  EXPECT_FALSE(COffscreenContext(nullptr, 0, 5).isValid());
}

}  // namespace
}  // namespace vorna
