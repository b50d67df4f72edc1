// The skinned view draws its picture at its natural size with tiles around it
// that scroll with the document; the skinned dialog takes its background's
// size and places its controls from its table.
#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollBar>

#include "controls/CDibButton.h"
#include "controls/CDibView.h"
#include "controls/CorvelSkins.h"
#include "tests/controls/ControlInput.h"
#include "tests/controls/ControlRig.h"

namespace {

constexpr int kPicture = 29201;  // 100 x 80, red
constexpr int kTile = 29202;     // 16 x 16: its column gives its blue
const QColor kRed(Qt::red);

struct ViewSkins {
  ViewSkins() {
    CorvelRegisterSkin(kPicture, [] {
      QImage image(100, 80, QImage::Format_RGB32);
      image.fill(kRed);
      return image;
    });
    CorvelRegisterSkin(kTile, [] {
      QImage image(16, 16, QImage::Format_RGB32);
      for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y) image.setPixel(x, y, qRgb(0, y * 8, x * 16));
      return image;
    });
  }
  ~ViewSkins() {
    CorvelRegisterSkin(kPicture, nullptr);
    CorvelRegisterSkin(kTile, nullptr);
  }
};

TEST(DibView, ThePictureSetsTheScrollRangeAndTilesScrollWithTheDocument) {
  ViewSkins skins;
  CDibView view(kTile, kPicture);
  view.resize(60, 50);
  view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.show();
  view.OnInitialUpdate();
  EXPECT_EQ(view.ScrollSize(), QSize(100, 80));
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 40);
  QImage shot = view.viewport()->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(10, 10)), kRed);
  view.horizontalScrollBar()->setValue(40);
  view.verticalScrollBar()->setValue(30);
  shot = view.viewport()->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(59, 49)), kRed);  // the picture's far corner
  CDibView pane(kTile, 0);  // tiles only
  pane.resize(60, 50);
  pane.show();
  const QImage tiles = pane.viewport()->grab().toImage();
  EXPECT_EQ(qBlue(tiles.pixel(3, 5)), 3 * 16);
  EXPECT_EQ(qBlue(tiles.pixel(19, 5)), 3 * 16);
  // Wider than the picture: beyond it the tiles show, anchored to the document.
  CDibView wide(kTile, kPicture);
  wide.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  wide.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  wide.resize(150, 50);
  wide.show();
  wide.OnInitialUpdate();
  wide.verticalScrollBar()->setValue(5);
  const QImage beside = wide.viewport()->grab().toImage();
  EXPECT_EQ(QColor(beside.pixel(50, 10)), kRed);
  EXPECT_EQ(qBlue(beside.pixel(120, 10)), (120 % 16) * 16);
  EXPECT_EQ(qGreen(beside.pixel(120, 10)), ((10 + 5) % 16) * 8);
  wide.viewport()->grab().save(input::ShotPath("ctl2_dib_view.png"));
}

TEST(DibDialog, TakesItsBackgroundsSizeAndPlacesItsControlsInTableOrder) {
  ViewSkins skins;
  CDibDialog dialog(kPicture);
  dialog.resize(300, 300);
  CCorvelPlainButton a, b, c;
  a.Create(&dialog, QPoint(0, 0), 11);
  b.Create(&dialog, QPoint(0, 0), 12);
  c.Create(&dialog, QPoint(0, 0), 13);
  const DibDialogLayout table[] = {{13, 5, 6}, {99, 1, 1}, {11, 40, 7}, {12, 70, 8}, {-1, 0, 0}};
  dialog.SetLayoutTable(table);
  EXPECT_TRUE(dialog.OnInitDialog());
  EXPECT_EQ(dialog.size(), QSize(100, 80));
  EXPECT_EQ(c.pos(), QPoint(5, 6));
  EXPECT_EQ(a.pos(), QPoint(40, 7));
  EXPECT_EQ(b.pos(), QPoint(70, 8));
  // Z order: c on top, then a, then b (children list from bottom to top).
  const QObjectList order = dialog.children();
  EXPECT_LT(order.indexOf(&b), order.indexOf(&a));
  EXPECT_LT(order.indexOf(&a), order.indexOf(&c));
  // The next control Tab reaches (windows that take no focus are passed over).
  auto next = [](QWidget* w) {
    do w = w->nextInFocusChain();
    while (w->focusPolicy() == Qt::NoFocus);
    return w;
  };
  EXPECT_EQ(next(&c), &a);
  EXPECT_EQ(next(&a), &b);
  EXPECT_EQ(QColor(dialog.grab().toImage().pixel(90, 70)), kRed);
  CDibDialog plain(0);
  plain.resize(123, 45);
  plain.OnInitDialog();
  EXPECT_EQ(plain.size(), QSize(123, 45));
}

TEST(DibDialog, TheAboutPictureIsTheProgramsOwn) {
  CDibDialog about(kSkinAboutPicture);
  about.OnInitDialog();
  EXPECT_FALSE(about.Background().Bitmap().isNull());
  EXPECT_EQ(about.size(), about.Background().Size());
  about.grab().save(input::ShotPath("ctl2_about.png"));
  CDibView pane(kSkinEmptyPaneTile, 0);
  pane.resize(300, 160);
  pane.show();
  const QImage shot = pane.viewport()->grab().toImage();
  shot.save(input::ShotPath("ctl2_empty_pane.png"));
  EXPECT_NE(shot.pixel(0, 0), QColor(Qt::black).rgb());
}

}  // namespace
