// The import dialogs' list takes the keyboard focus when it is scrolled, so
// that a cell editor elsewhere in the dialog ends before its row moves.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "dialogs/CImportListDialog.h"
#include "tests/dialogs/DialogRig.h"

namespace {

TEST(ImportListScroll, ScrollingTheListGivesItTheFocus) {
  DialogTestApplication();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* other = new QLineEdit(&window);
  auto* list = new CImportListCtrl(&window);
  layout->addWidget(other);
  layout->addWidget(list);
  list->setColumnCount(1);
  for (int i = 0; i < 200; ++i) list->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("Sample %1").arg(i)}));
  window.resize(200, 200);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  other->setFocus();
  ASSERT_TRUE(other->hasFocus());

  // A click on the scroll bar's lower track pages down.
  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() - 25));
  EXPECT_GT(bar->value(), 0);
  EXPECT_TRUE(list->hasFocus());

  // Already focused, it scrolls as before.
  const int before = bar->value();
  bar->setValue(before + 3);
  EXPECT_EQ(bar->value(), before + 3);
  EXPECT_TRUE(list->hasFocus());
}

}  // namespace
