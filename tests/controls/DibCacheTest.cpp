// The skin cache and the control base: sharing and freeing skins, regions
// from masks, the frame grid, drawing one frame, focus and creation.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <memory>

#include "controls/CDibControl.h"
#include "controls/CorvelSkins.h"
#include "tests/controls/ControlRig.h"

namespace {

constexpr int kGrid = 7001;       // 70 x 30: 5 columns, 2 rows, each frame its own colour
constexpr int kWhiteMask = 7002;  // all white: nothing visible
constexpr int kHalfMask = 7003;   // 14 x 15, the left half black
// Counts the runs of the kGrid loader. SetUp sets it back to 0, so a test can tell a shared image
// (the count stays at 1) from one loaded again (the count becomes 2).
int gGridLoads = 0;

// Gives every cell its own colour within 0 to 255: column 3, row 1 is (140, 150, 90). A pixel read
// back therefore tells which cell it came from.
QColor FrameColour(int column, int row) { return QColor(40 * column + 20, 100 * row + 50, 90); }

void RegisterTestSkins() {
  CorvelRegisterSkin(kGrid, [] {
    ++gGridLoads;
    QImage image(70, 30, QImage::Format_RGB32);
    QPainter p(&image);
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 5; ++c) p.fillRect(QRect(14 * c, 15 * r, 14, 15), FrameColour(c, r));
    return image;
  });
  CorvelRegisterSkin(kWhiteMask, [] {
    QImage image(14, 15, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
  });
  CorvelRegisterSkin(kHalfMask, [] {
    QImage image(14, 15, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(QRect(0, 0, 7, 15), Qt::black);
    return image;
  });
}

// A control that shows one chosen frame of its skin and its focus.
class FrameControl : public CDibValuedControl {
 public:
  FrameControl(int bitmap, int mask, QWidget* parent = nullptr) : CDibValuedControl(bitmap, mask, 1, parent) {
    // Rows come first: 2 rows and 5 columns cut the 70 x 30 bitmap into frames of 14 x 15, which
    // is also the size of the two masks.
    SetGrid(2, 5);
  }
  void SetValue(int index, const ControlValue& v, bool byUser, bool asGesture) override {
    StoreAndNotify(index, v, byUser, asGesture);
  }
  int column = 0, row = 0;

 protected:
  // The order matters: black shows wherever no frame is drawn, and the focus rectangle goes over
  // the frame, so that a grabbed corner pixel differs while the control has the focus.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    DrawFrame(p, rect(), column, row, true);
    DrawFocusRect(p, rect());
  }
};

class DibCache : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestSkins();
    gGridLoads = 0;
  }
};

TEST_F(DibCache, ControlsOfOneSkinShareItAndTheLastReleaseFreesTheCache) {
  // No cache may be left over from an earlier test, or the reference and load counts below would
  // start from a wrong base.
  ASSERT_EQ(CDibCache::Instance(), nullptr);
  auto first = std::make_unique<FrameControl>(kGrid, 0);
  auto second = std::make_unique<FrameControl>(kGrid, 0);
  EXPECT_EQ(first->Image(), second->Image());
  EXPECT_EQ(gGridLoads, 1);
  EXPECT_EQ(CDibCache::Instance()->References(kGrid, 0), 2);
  first.reset();
  ASSERT_NE(second->Image(), nullptr);
  EXPECT_FALSE(second->Image()->Bitmap().isNull());  // the second still draws
  second.reset();
  EXPECT_EQ(CDibCache::Instance(), nullptr);
  FrameControl again(kGrid, 0);
  EXPECT_EQ(gGridLoads, 2);  // loaded anew
}

TEST_F(DibCache, KeysTakeTheMaskAndTheLow16BitsOfTheBitmap) {
  DibImage* plain = CDibCache::Acquire(kGrid, 0);
  DibImage* masked = CDibCache::Acquire(kGrid, kHalfMask);
  // 0x30000 sets only bits 16 and 17, which the key drops, so this finds the entry of plain: three
  // acquisitions make two entries.
  DibImage* high = CDibCache::Acquire(kGrid | 0x30000, 0);
  EXPECT_NE(plain, masked);
  EXPECT_NE(plain->Bitmap().constBits(), masked->Bitmap().constBits());  // each its own bitmap
  EXPECT_EQ(plain, high);
  EXPECT_EQ(CDibCache::Instance()->Entries(), 2);
  CDibCache::Release(kGrid, 4242);  // not in the cache: nothing
  // Released twice because plain and high hold one reference each on the same entry. The masked
  // entry needs its own release before the cache goes away.
  CDibCache::Release(kGrid, 0);
  CDibCache::Release(kGrid, 0);
  CDibCache::Release(kGrid, kHalfMask);
  EXPECT_EQ(CDibCache::Instance(), nullptr);
}

TEST_F(DibCache, AMissingBitmapIsHeldButDrawsNothingAndHasNoSize) {
  FrameControl c(6999, 0);
  ASSERT_NE(c.Image(), nullptr);
  EXPECT_TRUE(c.Image()->Bitmap().isNull());
  EXPECT_EQ(c.GetFrameSize(), QSize(0, 0));
}

TEST_F(DibCache, MasksGiveRegionsOfTheirNonWhitePixels) {
  EXPECT_FALSE(CreateRegionFromBitmap(QImage()).has_value());
  const auto half = CreateRegionFromBitmap(CorvelSkinBitmap(kHalfMask));
  ASSERT_TRUE(half.has_value());
  // An empty exclusive-or means that both regions cover exactly the same pixels, so a region that
  // is too large fails as well as one that is too small.
  EXPECT_TRUE(half->xored(QRegion(0, 0, 7, 15)).isEmpty());
  const auto none = CreateRegionFromBitmap(CorvelSkinBitmap(kWhiteMask));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->isEmpty());
  // A mask of many runs is built in batches and still covers every run.
  QImage stripes(301, 40, QImage::Format_RGB32);
  // Every second column turns black, which gives 151 runs of one pixel in each of the 40 rows,
  // 6040 in all. Column 300 is even and so inside the region; 299 stays white and outside.
  stripes.fill(Qt::white);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 301; x += 2) stripes.setPixel(x, y, qRgb(0, 0, 0));
  const auto many = CreateRegionFromBitmap(stripes);
  EXPECT_EQ(many->boundingRect(), QRect(0, 0, 301, 40));
  EXPECT_TRUE(many->contains(QPoint(300, 39)));
  EXPECT_FALSE(many->contains(QPoint(299, 39)));
}

TEST_F(DibCache, CreationSizesTheWindowToOneFrameAndShapesItByTheMask) {
  QWidget parent;
  FrameControl c(kGrid, kHalfMask);
  ASSERT_TRUE(c.Create(&parent, QPoint(10, 20), 33));
  EXPECT_EQ(c.GetFrameSize(), QSize(14, 15));
  EXPECT_EQ(c.geometry(), QRect(10, 20, 14, 15));
  EXPECT_TRUE(c.mask().xored(QRegion(0, 0, 7, 15)).isEmpty());
  FrameControl hidden(kGrid, kWhiteMask);
  hidden.Create(&parent, QPoint(0, 0), 34);
  EXPECT_FALSE(hidden.mask().intersects(hidden.rect()));  // no visible area
}

TEST_F(DibCache, FramesAreCellsOfTheGridAndOnlyStretchWhenAsked) {
  QWidget parent;
  FrameControl c(kGrid, 0);
  c.Create(&parent, QPoint(0, 0), 1);
  for (auto [col, row] : {std::pair{0, 0}, {3, 1}, {4, 0}}) {
    c.column = col;
    c.row = row;
    const QImage shot = c.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), FrameColour(col, row));
    EXPECT_EQ(shot.pixelColor(13, 14), FrameColour(col, row));
  }
  QImage big(30, 30, QImage::Format_RGB32);
  big.fill(Qt::black);
  {
    // The inner scope ends the painter before the pixels are read. The source rectangle is column
    // 1, row 1; unstretched it fills only x 0 to 13 and y 0 to 14, so (20, 20) stays black.
    QPainter p(&big);
    c.Image()->Draw(p, QRect(0, 0, 30, 30), QRect(14, 15, 14, 15), false);
  }
  EXPECT_EQ(big.pixelColor(13, 14), FrameColour(1, 1));
  EXPECT_EQ(big.pixelColor(20, 20), QColor(Qt::black));  // only a block of the source's size
  {
    QPainter p(&big);
    c.Image()->Draw(p, QRect(0, 0, 30, 30), QRect(14, 15, 14, 15), true);
  }
  EXPECT_EQ(big.pixelColor(28, 28), FrameColour(1, 1));
}

TEST_F(DibCache, FocusIsReportedToTheParentAndShownByTheFocusRectangle) {
  RecordingParent parent;
  parent.resize(100, 60);
  FrameControl a(kGrid, 0), b(kGrid, 0);
  a.Create(&parent, QPoint(0, 0), 41);
  b.Create(&parent, QPoint(30, 0), 42);
  parent.show();
  parent.activateWindow();
  // The focus changes below are reported only while the window is active, so the test stops here
  // if it does not become so.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
  const QColor plain = b.grab().toImage().pixelColor(0, 0);
  a.setFocus();
  b.setFocus();
  QApplication::processEvents();
  // The first setFocus brings 106 from control 41. The second takes the focus away, so 41 reports
  // 107 before 42 reports its own 106.
  EXPECT_EQ(parent.notices, (std::vector<Notice>{{false, 106}, {false, 107}, {false, 106}}));
  EXPECT_EQ(parent.commandIds, (std::vector<int>{41, 41, 42}));
  EXPECT_NE(b.grab().toImage().pixelColor(0, 0), plain);  // the focused one has the rectangle
  EXPECT_EQ(a.grab().toImage().pixelColor(0, 0), plain);
}

}  // namespace
