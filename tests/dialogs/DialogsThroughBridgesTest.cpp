// The Paste and Category dialogs behind the memory folder's commands, played
// by a script: the bank changes as the dialog said, in one undoable step, and
// Cancel leaves it and the history alone.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "dialogs/CorvelCategoryDialogs.h"
#include "dialogs/CorvelPasteObjectsDialog.h"
#include "tests/bridges/MemoryRig.h"
#include "tests/dialogs/DialogRig.h"

namespace {
using namespace memtest;

// Connects the bridges to the real dialogs for one scope. The hooks and scripts are global, so the
// destructor clears them; otherwise a later test would run a script whose captured locals are
// gone.
struct Hooks {
  Hooks() {
    CorvelSetPasteDialog(CorvelRunPasteDialog);
    CorvelSetCategoryDialog(CorvelRunCategoryDialog);
  }
  ~Hooks() {
    CorvelOperationDialog::SetScript({});
    CorvelSetCategoryDialogScript({});
    CorvelSetPasteDialog(nullptr);
    CorvelSetCategoryDialog(nullptr);
  }
};

// Runs the same paste twice, once accepted and once cancelled, each with a new rig so that the
// history starts empty.
TEST(DialogsThroughBridges, PasteGoesWhereTheDialogSaysInOneStep) {
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    BridgeRig r;
    Hooks hooks;
    CCorvelClipboard clipboard;
    Fill(r, {{0, u"A"}, {1, u"B"}, {2, u"C"}});
    CMemoryFolderUiBridge* folder = FolderBridge(r, kTagPreset);
    Select(r, kTagPreset, {0});
    ASSERT_TRUE(folder->OnCommand(kCmdCopy));
    QString shown;
    // Runs inside OnCommand(kCmdPaste) below and plays the user; what it returns is the result of
    // the dialog.
    CorvelOperationDialog::SetScript([&](CorvelOperationDialog& base) {
      auto& d = dynamic_cast<CCorvelPasteDialog&>(base);
      shown = d.pasting_->text();
      EXPECT_TRUE(d.afterEnd_->isEnabled());
      // Chosen before the Cancel too, so the rejected run shows that a choice already made is
      // dropped.
      d.afterEnd_->setChecked(true);
      if (!ok) return static_cast<int>(QDialog::Rejected);
      d.accept();
      return d.result();
    });
    const auto before = Names(r, kTagPreset);
    // The copy was taken from 0, but the paste follows the selection of this moment: the end of
    // {1} makes 2 the target.
    Select(r, kTagPreset, {1});
    folder->OnCommand(kCmdPaste);
    EXPECT_EQ(shown, "Pasting 1 preset...");
    if (!ok) {
      EXPECT_EQ(Names(r, kTagPreset), before);
      // Zero also shows that filling the bank and copying leave no step, so the 1 expected after
      // OK is the paste alone.
      EXPECT_EQ(r.hub->HistorySize(), 0u);
      continue;
    }
    // After the end of the selection: the old 2 moves aside for the copy.
    const std::map<int, std::u16string> pasted{{0, u"A"}, {1, u"B"}, {2, u"A"}, {3, u"C"}};
    EXPECT_EQ(Names(r, kTagPreset), pasted);
    EXPECT_EQ(r.hub->HistorySize(), 1u);
    EXPECT_EQ(UndoLabel(r), static_cast<uint32_t>(CMemoryFolderUiBridge::kLabelPaste));
    ASSERT_TRUE(r.hub->Undo());
    EXPECT_EQ(Names(r, kTagPreset), before);
  }
}

// The list offers each category once, although Bass is used twice, and includes Lead from an
// object that is not selected. The edit starts with Bass, which both selected objects share.
TEST(DialogsThroughBridges, CategoryTypedInTheDialogGoesToEverySelectedObject) {
  BridgeRig r;
  Hooks hooks;
  Fill(r, {{0, u"A", u"Bass"}, {1, u"B", u"Bass"}, {2, u"C", u"Lead"}});
  CMemoryFolderUiBridge* folder = FolderBridge(r, kTagPreset);
  QStringList offered;
  QString start;
  CorvelSetCategoryDialogScript([&](CEditCategoriesDialog& d) {
    // Read before the edit text is replaced, while the dialog still shows what it opened with.
    for (int i = 0; i < d.combo_->count(); ++i) offered << d.combo_->itemText(i);
    start = d.combo_->currentText();
    d.combo_->setEditText(QStringLiteral("Strings"));
    d.accept();
    return static_cast<int>(QDialog::Accepted);
  });
  Select(r, kTagPreset, {0, 1});
  ASSERT_TRUE(folder->OnCommand(kCmdCategory));
  EXPECT_EQ(offered, (QStringList{"Bass", "Lead"}));
  EXPECT_EQ(start, "Bass");
  const std::map<int, std::u16string> set{{0, u"Strings"}, {1, u"Strings"}, {2, u"Lead"}};
  EXPECT_EQ(Categories(r), set);
  EXPECT_EQ(r.hub->HistorySize(), 1u);
  // A single undo is enough, since both objects were changed in one step.
  ASSERT_TRUE(r.hub->Undo());
  EXPECT_EQ(Categories(r).at(0), u"Bass");
}
}  // namespace
