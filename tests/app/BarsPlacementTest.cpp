// The bars' states and the frame's position, kept in the settings store
// across starts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <cstring>

#include "app/CCorvelStatusBar.h"
#include "app/CMainFrame.h"
#include "app/CMainFrameBars.h"
#include "app/CRegistryKey.h"
#include "app/CorvelDoc.h"
#include "app/CorvelIcons.h"
#include "app/CorvelMessages.h"
#include "support/TestRegistry.h"
#include "tests/app/AppRig.h"

namespace {
std::unique_ptr<CMainFrame> MakeFrame() {
  setenv("JACK_DEFAULT_SERVER", "tarrow-app-test-no-server", 1);
  TestQtApplication();
  auto f = std::make_unique<CMainFrame>(std::make_unique<CCorvelDoc>(nullptr));
  f->FitToView();
  f->show();
  QCoreApplication::processEvents();
  return f;
}
QToolBar* Bar(CMainFrame& f, const char* title) {
  for (QToolBar* b : f.ToolBars())
    if (b->windowTitle() == QString::fromUtf8(title)) return b;
  return nullptr;
}
bool Flat(QToolBar* bar) {
  const auto buttons = bar->findChildren<QToolButton*>();
  if (buttons.isEmpty()) return false;
  for (QToolButton* b : buttons)
    if (!b->autoRaise()) return false;
  return true;
}
QByteArray StoredPlacement() {
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(SettingsKeyPath());
  QByteArray data(64, '\0');
  size_t size = 64;
  if (!key.ReadBinary(u"Window Placement", data.data(), &size)) return {};
  data.resize(static_cast<qsizetype>(size));
  return data;
}
QByteArray Placement(int32_t length, int32_t left, int32_t top) {
  int32_t f[11] = {length, 0, 1, -1, -1, -1, -1, left, top, left + 700, top + 600};
  return QByteArray(reinterpret_cast<const char*>(f), sizeof f);
}
}  // namespace

TEST(BarsAndPlacement, AFirstStartShowsEveryBarFlatWithItsButtons) {
  TestRegistry reg;
  auto f = MakeFrame();
  EXPECT_EQ(f->ToolbarStates(), 0x1E0Fu);
  EXPECT_TRUE(f->StatusBar()->isVisible());
  for (QToolBar* b : f->ToolBars()) {
    EXPECT_TRUE(b->isVisible()) << b->windowTitle().toStdString();
    EXPECT_TRUE(Flat(b)) << b->windowTitle().toStdString();
  }
  struct Count {
    const char* bar;
    int buttons, separators;
  } counts[] = {{"Standard", 24, 7}, {"Sample Edit", 25, 7}, {"Sample Zoom", 7, 0},
                {"Sample Transport", 10, 1}, {"MIDI Mode", 3, 0}, {"Sample View", 12, 3}};
  for (const Count& c : counts) {
    QToolBar* bar = Bar(*f, c.bar);
    ASSERT_NE(bar, nullptr) << c.bar;
    int buttons = 0, separators = 0;
    for (QAction* a : bar->actions()) (a->isSeparator() ? separators : buttons)++;
    EXPECT_EQ(buttons, c.buttons) << c.bar;
    EXPECT_EQ(separators, c.separators) << c.bar;
  }
  // The Standard bar's Open button sends the menu's command.
  QAction* open = nullptr;
  for (QAction* a : Bar(*f, "Standard")->actions())
    if (a->data().toInt() == 32810) open = a;
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text(), QStringLiteral("Open..."));
  const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(f->grab().save(QString::fromStdString((out / "main-frame-bars.png").string())));
}

TEST(BarsAndPlacement, TheBarsMenuTogglesAndTheNextStartKeepsIt) {
  TestRegistry reg;
  {
    auto f = MakeFrame();
    std::unique_ptr<QMenu> menu(f->CreateBarsMenu());
    QStringList names;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) names << a->text();
    EXPECT_EQ(names, (QStringList{"Status", "Standard", "Sample Edit", "Sample Zoom", "Sample Transport", "MIDI Mode",
                                  "Sample View", "&Toolbars..."}));
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(menu->actions()[i]->isChecked()) << i;
    menu->actions()[0]->trigger();  // the status bar
    menu->actions()[5]->trigger();  // MIDI Mode
    EXPECT_FALSE(f->StatusBar()->isVisible());
    EXPECT_FALSE(Bar(*f, "MIDI Mode")->isVisible());
    EXPECT_EQ(f->ToolbarStates(), 0x1E0Fu & ~0x4u & ~0x8u);
    std::unique_ptr<QMenu> again(f->CreateBarsMenu());
    EXPECT_FALSE(again->actions()[0]->isChecked());
    EXPECT_TRUE(again->actions()[1]->isChecked());
    f->close();  // closing stores the states
  }
  uint32_t stored = 0;
  ASSERT_TRUE(ReadSettingDword(u"Toolbar States", &stored));
  EXPECT_EQ(stored, 0x1E03u);
  auto next = MakeFrame();
  EXPECT_EQ(next->ToolbarStates(), 0x1E03u);
  EXPECT_FALSE(next->StatusBar()->isVisible());
  EXPECT_FALSE(Bar(*next, "MIDI Mode")->isVisible());
  EXPECT_TRUE(Bar(*next, "Standard")->isVisible());
}

TEST(BarsAndPlacement, TheToolbarsDialogAppliesEachChangeAtOnceAndStoresOnDone) {
  TestRegistry reg;
  {
    auto f = MakeFrame();
    int changes = 0;
    ToolbarDialogScript() = [&](CToolbarDialog& d) {
      ASSERT_EQ(d.Checks().size(), 7u);
      d.show();
      QCoreApplication::processEvents();
      const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
      std::filesystem::create_directories(out);
      EXPECT_TRUE(d.grab().save(QString::fromStdString((out / "toolbars-dialog.png").string())));
      d.FlatCheck()->setChecked(false);
      ++changes;
      EXPECT_FALSE(Flat(Bar(*f, "Standard")));  // at once, before Done
      d.Checks()[2]->setChecked(false);         // Sample Edit
      ++changes;
      EXPECT_FALSE(Bar(*f, "Sample Edit")->isVisible());
    };
    EXPECT_TRUE(f->RouteCommand(kCmdToolbars));
    ToolbarDialogScript() = nullptr;
    EXPECT_EQ(changes, 2);
  }
  // Stored after Done, without the frame closing through the user.
  auto next = MakeFrame();
  EXPECT_EQ(next->ToolbarStates(), 0x1E0Fu & ~0x1u & ~0x400u);
  EXPECT_FALSE(Flat(Bar(*next, "Standard")));
  EXPECT_FALSE(Bar(*next, "Sample Edit")->isVisible());
}

TEST(BarsAndPlacement, TheSetStatesMessageApplies) {
  TestRegistry reg;
  auto f = MakeFrame();
  CorvelMessageEvent e(UWM_SET_TOOLBAR_STATES, 0x2 | 0x4, 0);
  QCoreApplication::sendEvent(f.get(), &e);
  EXPECT_EQ(f->ToolbarStates(), 0x6u);
  EXPECT_TRUE(Bar(*f, "Standard")->isVisible());
  EXPECT_FALSE(Bar(*f, "Sample View")->isVisible());
  EXPECT_FALSE(Flat(Bar(*f, "Standard")));
}

TEST(BarsAndPlacement, AStoredPositionIsUsedOnlyWhereTheScreenStillIs) {
  const QRect area(0, 0, 1600, 1000);
  struct Case {
    const char* what;
    QByteArray stored;
    bool ok;
    QPoint at;
  } cases[] = {
      {"inside", Placement(44, 100, 80), true, {100, 80}},
      {"off the left by less than a width", Placement(44, -1500, 10), true, {-1500, 10}},
      {"off the left by more", Placement(44, -1601, 10), false, {}},
      {"above by less than a caption", Placement(44, 10, -20), true, {10, -20}},
      {"above by more", Placement(44, 10, -40), false, {}},
      {"a monitor to the right that is gone", Placement(44, 1700, 100), false, {}},
      {"below the screen", Placement(44, 100, 1000), false, {}},
      {"a wrong length field", Placement(40, 100, 80), false, {}},
      {"a short record", Placement(44, 100, 80).left(40), false, {}},
  };
  for (const Case& c : cases) {
    bool ok = true;
    const QPoint at = CorvelRestorablePosition(c.stored, area, 30, &ok);
    EXPECT_EQ(ok, c.ok) << c.what;
    if (c.ok) EXPECT_EQ(at, c.at) << c.what;
  }
}

TEST(BarsAndPlacement, TheFramesPositionComesBackAndAMinimizedCloseIsStoredNormal) {
  TestRegistry reg;
  QPoint saved;
  QSize size;
  {
    auto f = MakeFrame();
    f->move(120, 90);
    QCoreApplication::processEvents();
    saved = f->frameGeometry().topLeft();
    size = f->size();
    f->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    f->SaveWindowState();
  }
  const QByteArray stored = StoredPlacement();
  ASSERT_EQ(stored.size(), 44);
  int32_t fields[11];
  std::memcpy(fields, stored.constData(), sizeof fields);
  EXPECT_EQ(fields[0], 44);
  EXPECT_EQ(fields[2], 1);  // shown normal, not minimized
  EXPECT_EQ(QPoint(fields[7], fields[8]), saved);
  auto next = MakeFrame();
  EXPECT_EQ(next->frameGeometry().topLeft(), saved);
  EXPECT_EQ(next->size(), size);  // the stored size is not used
}

TEST(BarsAndPlacement, TheFloatingKeyboardShownAtClosingComesBack) {
  TestRegistry reg;
  {
    auto f = MakeFrame();
    f->SetFloatingKeyboardFactory([](QWidget* owner) { return new QWidget(owner, Qt::Tool); });
    ASSERT_TRUE(f->RouteCommand(kCmdKeyboard));
    ASSERT_NE(f->FloatingKeyboard(), nullptr);
    f->close();
  }
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  key.Open(SettingsKeyPath() + u"\\Floating Keyboard");
  EXPECT_EQ(key.ReadDWORD(u"Show", 7), 1u);
  setenv("JACK_DEFAULT_SERVER", "tarrow-app-test-no-server", 1);
  auto next = std::make_unique<CMainFrame>(std::make_unique<CCorvelDoc>(nullptr));
  next->SetFloatingKeyboardFactory([](QWidget* owner) { return new QWidget(owner, Qt::Tool); });
  EXPECT_TRUE(PumpUntil([&] { return next->FloatingKeyboard() != nullptr; }, 2000));
}

TEST(BarsAndPlacement, AFrameWhoseCloseIsRefusedStaysOpen) {
  TestRegistry reg;
  auto f = MakeFrame();
  int asked = 0;
  f->SetCloseQuery([&] { return ++asked, false; });
  EXPECT_FALSE(f->close());
  EXPECT_TRUE(f->isVisible());
  EXPECT_NE(f->Document(), nullptr);
  EXPECT_EQ(asked, 1);
  f->SetCloseQuery([&] { return ++asked, true; });
  EXPECT_TRUE(f->close());
  EXPECT_EQ(f->Document(), nullptr);
}

TEST(BarsAndPlacement, EveryButtonShowsItsCommandsPictureAndTip) {
  TestRegistry reg;
  auto f = MakeFrame();
  int checked = 0;
  for (QToolBar* bar : f->ToolBars()) {
    EXPECT_EQ(bar->iconSize(), QSize(16, 15));
    for (QAction* a : bar->actions()) {
      if (a->isSeparator()) continue;
      const int command = a->data().toInt();
      EXPECT_EQ(a->icon().cacheKey(), CorvelToolbarIcon(command).cacheKey()) << command;
      EXPECT_EQ(a->toolTip(), CorvelToolbarTip(command)) << command;
      auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
      if (!button) continue;  // behind the bar's extension arrow
      EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << command;
      ++checked;
    }
  }
  EXPECT_GT(checked, 40);
  const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(f->grab().save(QString::fromStdString((out / "main-frame-toolbars.png").string())));
  // The bars alone at twice the density, as a high-density screen shows them.
  for (QToolBar* bar : f->ToolBars()) {
    const QString name = bar->windowTitle().replace(QLatin1Char(' '), QLatin1Char('-')).toLower();
    EXPECT_TRUE(bar->grab().save(QString::fromStdString((out / ("toolbar-" + name.toStdString() + ".png")).string())));
  }
}
