// The program's own pictures: every icon resource at its two sizes and their
// double-density forms, every toolbar button with a picture and a tip of its
// own, the toolbar strips the menus take, and sheets of them all to look at.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSet>
#include <filesystem>

#include "app/CCoolMenuManager.h"
#include "app/CorvelIcons.h"
#include "tests/app/AppRig.h"

namespace {
const int kToolbarIds[] = {101, 290, 298, 294, 405, 10007};

std::filesystem::path ShotDir() {
  const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  return out;
}

// How much of the image is drawn on: the share of pixels that are not transparent.
double Coverage(const QImage& image) {
  const QImage im = image.convertToFormat(QImage::Format_ARGB32);
  int drawn = 0;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x) drawn += qAlpha(im.pixel(x, y)) > 40;
  return im.isNull() ? 0 : static_cast<double>(drawn) / (im.width() * im.height());
}

QImage At(const QIcon& icon, QSize size, qreal ratio = 1.0) {
  return icon.pixmap(size, ratio).toImage();
}
}  // namespace

TEST(Icons, EveryIconHasBothSizesAndTheirDoubleDensityForms) {
  TestQtApplication();
  ASSERT_GE(CorvelIconIds().size(), 22u);
  for (const int id : CorvelIconIds()) {
    const QIcon icon = CorvelLoadIcon(id);
    ASSERT_FALSE(icon.isNull()) << id;
    for (const int side : {16, 32}) {
      for (const qreal ratio : {1.0, 2.0}) {
        const QImage im = At(icon, QSize(side, side), ratio);
        EXPECT_EQ(im.size(), QSize(side, side) * ratio) << id << " at " << side << "x" << ratio;
        // A picture, not a speck or a filled square.
        const double c = Coverage(im);
        EXPECT_GT(c, 0.15) << id << " at " << side;
        EXPECT_LT(c, 0.97) << id << " at " << side;
        // A link's form is the icon with its mark.
        const QImage linked = At(CorvelLoadIcon(id, true), QSize(side, side), ratio);
        EXPECT_EQ(linked.size(), im.size()) << id;
        EXPECT_NE(linked, im) << id;
      }
    }
  }
  // Shared: asking again gives the same images.
  EXPECT_EQ(CorvelLoadIcon(kIconSample).cacheKey(), CorvelLoadIcon(kIconSample).cacheKey());
  EXPECT_TRUE(CorvelLoadIcon(kIconNone).isNull());
  EXPECT_TRUE(CorvelLoadIcon(4242).isNull());
}

TEST(Icons, EveryToolbarButtonHasAPictureAndATipOfItsOwn) {
  TestQtApplication();
  QSet<QString> tips;
  std::vector<QImage> images;
  int buttons = 0;
  for (const int bar : kToolbarIds) {
    const CorvelToolbarResource* r = CorvelToolbarResourceOf(bar);
    ASSERT_NE(r, nullptr) << bar;
    for (const uint16_t command : r->commands) {
      if (command == 0) continue;
      ++buttons;
      const QIcon icon = CorvelToolbarIcon(command);
      ASSERT_FALSE(icon.isNull()) << command;
      const QImage im = At(icon, kCorvelToolbarImageSize);
      EXPECT_EQ(im.size(), QSize(16, 15)) << command;
      EXPECT_EQ(At(icon, kCorvelToolbarImageSize, 2.0).size(), QSize(32, 30)) << command;
      EXPECT_GT(Coverage(im), 0.08) << command;
      const QString tip = CorvelToolbarTip(command);
      EXPECT_FALSE(tip.isEmpty()) << command;
      bool number = false;
      tip.toInt(&number);
      EXPECT_FALSE(number) << command;
      tips.insert(tip);
      // No two commands share a picture.
      for (size_t i = 0; i < images.size(); ++i) EXPECT_NE(images[i], im) << command << " looks like button " << i;
      images.push_back(im);
    }
  }
  EXPECT_EQ(buttons, 81);
  EXPECT_EQ(tips.size(), buttons);
  EXPECT_EQ(CorvelToolbarResourceOf(169), nullptr);
  EXPECT_TRUE(CorvelToolbarIcon(12345).isNull());
  EXPECT_TRUE(CorvelToolbarTip(12345).isEmpty());
}

TEST(Icons, TheMenusTakeEveryToolbarStripWithTheButtonsPictures) {
  TestQtApplication();
  CCoolMenuManager manager;
  for (const int bar : kToolbarIds) EXPECT_TRUE(manager.LoadToolbar(bar, CorvelToolbarResourceOf(bar))) << bar;
  EXPECT_EQ(manager.ImageSize(), QSize(16, 15));
  // Save's image in the menus is its button's picture, smooth edges and all.
  const int index = manager.ImageIndex(32811);
  ASSERT_GE(index, 0);
  const QImage menu = manager.Image(index).pixmap(QSize(16, 15)).toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage button = At(CorvelToolbarIcon(32811), kCorvelToolbarImageSize).convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(menu, button);
  EXPECT_GT(Coverage(menu), 0.3);
  EXPECT_EQ(manager.ImageIndex(41005), 80) << "the last button of the last strip";
}

TEST(Icons, ASheetOfEveryPictureToLookAt) {
  TestQtApplication();
  const int ids = static_cast<int>(CorvelIconIds().size());
  int commands = 0;
  for (const int bar : kToolbarIds)
    for (uint16_t c : CorvelToolbarResourceOf(bar)->commands) commands += c != 0;
  // Icons: a row each at 16, 32 and 16 at double density; buttons: rows of 16 at 1x and 2x.
  const int perRow = 16;
  const int buttonRows = (commands + perRow - 1) / perRow;
  QImage sheet(QSize(std::max(ids, perRow) * 36 + 8, 8 + 40 + 70 + buttonRows * 56), QImage::Format_ARGB32);
  sheet.fill(QColor(0xf0, 0xf0, 0xf0));
  QPainter p(&sheet);
  for (int i = 0; i < ids; ++i) {
    const QIcon icon = CorvelLoadIcon(CorvelIconIds()[static_cast<size_t>(i)]);
    p.drawPixmap(8 + i * 36 + 8, 8, icon.pixmap(16, 16));
    p.drawPixmap(8 + i * 36, 30, icon.pixmap(32, 32));
    p.drawImage(QRectF(8 + i * 36, 70, 32, 32), At(icon, QSize(16, 16), 2.0));
  }
  int n = 0;
  for (const int bar : kToolbarIds)
    for (uint16_t c : CorvelToolbarResourceOf(bar)->commands) {
      if (c == 0) continue;
      const int x = 8 + (n % perRow) * 36, y = 118 + (n / perRow) * 56;
      p.drawPixmap(x + 8, y, CorvelToolbarIcon(c).pixmap(kCorvelToolbarImageSize));
      p.drawImage(QRectF(x, y + 18, 32, 30), At(CorvelToolbarIcon(c), kCorvelToolbarImageSize, 2.0));
      ++n;
    }
  p.end();
  EXPECT_TRUE(sheet.save(QString::fromStdString((ShotDir() / "icon-sheet.png").string())));
  // The 16-pixel forms four times over, pixel by pixel, to judge them at their own size.
  QImage pixels(QSize(perRow * 72 + 8, ((ids + perRow - 1) / perRow + buttonRows) * 72 + 8), QImage::Format_ARGB32);
  pixels.fill(Qt::white);
  QPainter q(&pixels);
  n = 0;
  auto put = [&](const QImage& im) {
    q.drawImage(QPoint(8 + (n % perRow) * 72, 8 + (n / perRow) * 72), im.scaled(im.size() * 4));
    ++n;
  };
  for (const int id : CorvelIconIds()) put(At(CorvelLoadIcon(id), QSize(16, 16)));
  n = (n + perRow - 1) / perRow * perRow;
  for (const int bar : kToolbarIds)
    for (uint16_t c : CorvelToolbarResourceOf(bar)->commands)
      if (c != 0) put(At(CorvelToolbarIcon(c), kCorvelToolbarImageSize));
  q.end();
  EXPECT_TRUE(pixels.save(QString::fromStdString((ShotDir() / "icon-sheet-16px-x4.png").string())));
}
