/*
 * Exercises the menu image manager and the window hooks, using toolbar strips drawn in memory.
 * Strip builds a bitmap with one coloured square per image and Centre reads a square's colour back
 * from an icon, so a test can tell by colour which image a command was given. The frame test hooks
 * a window, loads a strip, then opens and hides menus, pumping the event loop before it looks at
 * the icons. Counter shows how several hooks on one window share its events.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTest>
#include <filesystem>

#include "app/CCoolMenuManager.h"
#include "tests/app/AppRig.h"

namespace {
constexpr int kNew = 57600, kOpen = 57601, kSave = 57603, kPlay = 33305, kUndo = 57643;

// A strip of 16 x 15 images on the transparent grey, each a filled square of its own colour.
CorvelToolbarResource Strip(std::vector<QColor> colours, std::vector<uint16_t> commands, int w = 16, int h = 15) {
  CorvelToolbarResource r;
  r.imageWidth = w;
  r.imageHeight = h;
  // A command of 0 takes no colour, so this list may be longer than the colours.
  r.commands = std::move(commands);
  r.bitmap = QImage(w * static_cast<int>(colours.size()), h, QImage::Format_RGB32);
  r.bitmap.fill(qRgb(192, 192, 192));
  QPainter p(&r.bitmap);
  // Each square is inset 3 pixels at the sides and 2 at top and bottom, so a grey border remains.
  // With 16 x 15 images the second square covers x 19 to 28 and y 2 to 12.
  for (size_t i = 0; i < colours.size(); ++i) p.fillRect(static_cast<int>(i) * w + 3, 2, w - 6, h - 4, colours[i]);
  return r;
}

// Asks for the icon at the image's own size, so the pixel read, (8, 7), lies inside the coloured
// square and off the grey border.
QRgb Centre(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
  return icon.pixmap(QSize(16, 15), mode).toImage().pixel(8, 7);
}

class Counter : public CSubclassWnd {
 public:
  int seen = 0;

 protected:
  // Counts the event and then passes it to the base class, whose answer it returns, so counting
  // does not change how the event is handled.
  bool WindowProc(QEvent* e) override {
    if (e->type() == QEvent::User + 7) ++seen;
    return CSubclassWnd::WindowProc(e);
  }
};
}  // namespace

TEST(CoolMenus, ACommandKeepsTheImageOfTheFirstToolbarLoaded) {
  TestQtApplication();
  // Three colours serve four entries: the 0 uses up no image, so kSave gets index 2, not 3.
  const CorvelToolbarResource main = Strip({Qt::red, Qt::green, Qt::blue}, {kNew, kOpen, 0, kSave});
  // Its images follow the first strip's three, yellow at 3 and magenta at 4. kOpen is already
  // known and keeps 1, but its yellow image still takes a place, which is why kPlay is 4.
  const CorvelToolbarResource sampler = Strip({Qt::yellow, Qt::magenta}, {kOpen, kPlay});
  const CorvelToolbarResource large = Strip({Qt::cyan}, {kUndo}, 24, 24);
  CCoolMenuManager m;
  EXPECT_FALSE(m.LoadToolbar(7, nullptr));
  ASSERT_TRUE(m.LoadToolbar(101, &main));
  ASSERT_TRUE(m.LoadToolbar(290, &sampler));
  EXPECT_FALSE(m.LoadToolbar(405, &large)) << "images of another size are refused";
  EXPECT_EQ(m.ImageSize(), QSize(16, 15));
  EXPECT_EQ(m.ButtonSize(), QSize(20, 19));
  EXPECT_EQ(m.Toolbars(), (std::vector<int>{101, 290}));
  struct Case {
    int command;
    int index;
    QRgb colour;
  } cases[] = {{kNew, 0, qRgb(255, 0, 0)},  {kOpen, 1, qRgb(0, 255, 0)},   {kSave, 2, qRgb(0, 0, 255)},
               {kPlay, 4, qRgb(255, 0, 255)}, {kUndo, -1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(m.ImageIndex(c.command), c.index) << c.command;
    if (c.index >= 0) EXPECT_EQ(Centre(m.Image(c.index)), c.colour) << c.command;
  }
  // The grey of the strip is transparent; a disabled image is greyed, not its colour.
  EXPECT_EQ(qAlpha(m.Image(0).pixmap(QSize(16, 15)).toImage().pixel(0, 0)), 0);
  const QRgb disabled = Centre(m.Image(0), QIcon::Disabled);
  EXPECT_EQ(qRed(disabled), qGreen(disabled));
  EXPECT_EQ(qGreen(disabled), qBlue(disabled));
  m.Refresh();
  EXPECT_EQ(m.ImageIndex(kPlay), 4);
  EXPECT_EQ(m.Toolbars(), (std::vector<int>{101, 290}));
}

TEST(CoolMenus, TheFramesMenusShowImagesWhileOpenAndAreAsBeforeAfterwards) {
  TestQtApplication();
  const CorvelToolbarResource main = Strip({Qt::red, Qt::green, Qt::blue}, {kNew, kOpen, 0, kSave});
  QMainWindow frame;
  QMenu* file = frame.menuBar()->addMenu(QStringLiteral("&File"));
  QAction* newBank = file->addAction(QStringLiteral("&New Bank\tCtrl+N"));
  QAction* open = file->addAction(QStringLiteral("&Open...\tCtrl+O"));
  file->addSeparator();
  QAction* save = file->addAction(QStringLiteral("&Save\tCtrl+S"));
  QPixmap ownImage(16, 16);
  ownImage.fill(Qt::darkCyan);
  QAction* own = file->addAction(QIcon(ownImage), QStringLiteral("Own &Icon"));
  QAction* plain = file->addAction(QStringLiteral("E&xit"));
  QAction* checked = file->addAction(QStringLiteral("&Audition From MIDI"));
  checked->setCheckable(true);
  checked->setChecked(true);
  SetCommandId(newBank, kNew);
  SetCommandId(open, kOpen);
  SetCommandId(save, kSave);
  // Shares its command with the Open item, so an image is available for it; only its own icon
  // keeps that image out.
  SetCommandId(own, kOpen);
  SetCommandId(plain, 57665);
  save->setEnabled(false);
  // Copies of a QIcon share their cache key, so comparing keys later shows whether the item's icon
  // was replaced, which comparing pixels could miss.
  const QIcon ownIcon = own->icon();
  CCoolMenuManager manager;
  manager.HookWindow(&frame);
  ASSERT_TRUE(manager.LoadToolbar(101, &main));
  frame.resize(500, 300);
  frame.show();
  QApplication::processEvents();

  file->popup(frame.mapToGlobal(QPoint(10, 30)));
  QApplication::processEvents();
  ASSERT_TRUE(file->isVisible());
  EXPECT_EQ(Centre(newBank->icon()), qRgb(255, 0, 0));
  EXPECT_EQ(Centre(open->icon()), qRgb(0, 255, 0));
  EXPECT_FALSE(save->icon().isNull());
  EXPECT_EQ(own->icon().cacheKey(), ownIcon.cacheKey()) << "an item that draws itself is left alone";
  EXPECT_TRUE(plain->icon().isNull());
  const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(file->grab().save(QString::fromStdString((out / "cool-menu.png").string())));

  file->hide();
  QApplication::processEvents();
  for (QAction* a : {newBank, open, save, plain, checked}) EXPECT_TRUE(a->icon().isNull()) << a->text().toStdString();
  EXPECT_EQ(own->icon().cacheKey(), ownIcon.cacheKey());
  EXPECT_EQ(open->text(), "&Open...\tCtrl+O");

  // A context menu the frame owns is converted; one of another window is not.
  QMenu context(&frame);
  QAction* ctxOpen = context.addAction(QStringLiteral("&Open"));
  SetCommandId(ctxOpen, kOpen);
  // Has no parent, so nothing ties it to the hooked frame.
  QMenu stranger;
  QAction* strangerOpen = stranger.addAction(QStringLiteral("&Open"));
  SetCommandId(strangerOpen, kOpen);
  context.popup(QPoint(50, 50));
  stranger.popup(QPoint(250, 50));
  QApplication::processEvents();
  EXPECT_FALSE(ctxOpen->icon().isNull());
  EXPECT_TRUE(strangerOpen->icon().isNull());
  context.hide();
  stranger.hide();
  QApplication::processEvents();
  EXPECT_TRUE(ctxOpen->icon().isNull());

  // With the buttons off, menus stay plain.
  manager.showButtons = false;
  file->popup(frame.mapToGlobal(QPoint(10, 30)));
  QApplication::processEvents();
  EXPECT_TRUE(open->icon().isNull());
  file->hide();
}

TEST(CoolMenus, ChainedHooksEachSeeTheWindowsEventsUntilUnhooked) {
  TestQtApplication();
  // Held by pointer so that the window can be destroyed while second, still hooked to it, lives
  // on.
  auto window = std::make_unique<QWidget>();
  Counter first, second;
  first.HookWindow(window.get());
  second.HookWindow(window.get());
  QEvent e(static_cast<QEvent::Type>(QEvent::User + 7));
  QCoreApplication::sendEvent(window.get(), &e);
  EXPECT_EQ(first.seen, 1);
  EXPECT_EQ(second.seen, 1);
  // A null window unhooks; the same event sent again must reach second alone.
  first.HookWindow(nullptr);
  QCoreApplication::sendEvent(window.get(), &e);
  EXPECT_EQ(first.seen, 1);
  EXPECT_EQ(second.seen, 2) << "the other hook stays";
  window.reset();
  EXPECT_EQ(second.HookedWindow(), nullptr) << "a destroyed window takes its hooks with it";
}
