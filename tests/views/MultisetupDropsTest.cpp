// Presets dragged onto the multisetup view's strips from a bank file on disk:
// the merge menu is the memory's, the drop picks the row's channel, brings
// the preset into the memory as one undo step and plays it there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <filesystem>
#include <memory>

#include "browser/CorvelSystemNodes.h"
#include "browser/bridges/CorvelImportDrops.h"
#include "engine/core/CorvelEngine.h"
#include "model/CorvelPreset.h"
#include "support/TestDirs.h"
#include "tests/bridges/BridgeRig.h"
#include "tests/librarian/LibraryTree.h"
#include "tests/views/EditorViewRig.h"
#include "views/multisetup/CCorvelMultisetupView.h"

namespace fs = std::filesystem;

namespace {
using View = CCorvelMultisetupView;

struct DropRig {
  TempDir dir;
  BridgeRig rig;
  QWidget window;
  View* view = nullptr;
  CorvelNode* bankPreset = nullptr;

  DropRig() {
    FillMemory(rig);
    if (CCorvelEngine* e = rig.hub->Engine(); e && e->Execution()) e->Execution()->SetLiveMixWaitSteps(0);
    BankContents contents;
    contents.presets = {{5, u"Dropped Keys", u"Keys"}};
    WriteOwnBank(dir.path() / "Drops.tqb", contents);
    auto* folder = new CorvelSystemFolderNode(rig.root.get(), dir.path());
    folder->EnsurePopulated();
    for (CorvelNode* c : folder->Children())
      if (c->Name() == u"Drops.tqb") {
        c->EnsurePopulated();
        if (CorvelNode* presets = c->FindChildByKind(kNodeSystemBankPresets)) {
          presets->EnsurePopulated();
          if (!presets->Children().empty()) bankPreset = presets->Children().front();
        }
      }
    window.resize(690, 570);
    view = static_cast<View*>(View::Class()->create(&window, rig.doc.get()));
    if (view) view->BindNodeView(rig.Bridge());
  }
  ~DropRig() { delete view; }

  CCorvelPreset* MemoryPreset(int number) const {
    return static_cast<CCorvelPreset*>(rig.hub->DataManager()->GetBank()->presets->GetAt(number));
  }
};

const QPoint kRow6(100, 36 + 17 * 6 + 8);
}  // namespace

TEST(MultisetupDrops, ABankFilesPresetDroppedOnARowIsMergedIntoTheMemoryAsOneUndoStep) {
  DropRig r;
  ASSERT_NE(r.view, nullptr);
  ASSERT_NE(r.bankPreset, nullptr);
  ASSERT_EQ(r.bankPreset->GetKind(), kNodeSystemBankPreset);
  r.view->ChooseChannelTab(1);
  r.view->SelectChannel(2);

  Drag drag(r.rig, {r.bankPreset});
  ASSERT_TRUE(drag.data);
  const QByteArray payload = drag.data->data(CorvelNodeFormatOfKind(kNodeSystemBankPreset));
  // The view offers no menu of its own: the memory's bridge offers its merge.
  EXPECT_EQ(r.view->OnPresetDragOver(payload, kRow6), 0);
  EXPECT_EQ(r.view->OnDragOver(drag.data.get(), Qt::LeftButton, kRow6), kDropCopy);
  EXPECT_EQ(r.rig.Bridge()->dropMenuId, kDropMenuMerge);

  // Above the first row nothing is merged and the drop is left to others.
  const size_t history = r.rig.hub->HistorySize();
  EXPECT_EQ(r.view->OnBankPresetDrop(payload, QPoint(100, 30)), 0);
  EXPECT_EQ(r.rig.hub->HistorySize(), history);

  // On a row: its channel becomes current and the merged preset plays on it.
  const int before = r.view->ChannelProgram(6), current = r.view->ChannelProgram(2);
  EXPECT_EQ(r.view->OnDropEx(drag.data.get(), kDropCopy, drag.allowed, kRow6), 1);
  EXPECT_EQ(r.view->SingleChannel(), 6);
  EXPECT_EQ(r.rig.hub->HistorySize(), history + 1);
  const int program = r.view->ChannelProgram(6);
  ASSERT_GT(program, 0) << "the memory's own preset 0 stays where it is";
  CCorvelPreset* merged = r.MemoryPreset(program);
  ASSERT_NE(merged, nullptr);
  std::u16string name;
  merged->GetName(name);
  EXPECT_EQ(name, u"Dropped Keys");
  EXPECT_EQ(r.view->Ctl().presetEdit->text(), QStringLiteral("P%1").arg(program, 4, 10, QLatin1Char('0')))
      << "the strips show the channel's new program";
  EXPECT_EQ(r.view->Ctl().rows[6].presetDisplay->WindowText(), QStringLiteral("Dropped Keys"));
  EXPECT_EQ(r.view->ChannelProgram(2), current) << "the channel current before the drop keeps its preset";
  EXPECT_NE(r.rig.Instrument()->FindMemoryFolder(CorvelMakeTag("K7P1"))->FindChildByNumber(static_cast<uint16_t>(program)),
            nullptr)
      << "the memory's tree shows the merged preset";
  ASSERT_NE(r.MemoryPreset(0), nullptr);

  ASSERT_TRUE(r.rig.Bridge()->OnCommand(kCmdUndo));
  EXPECT_EQ(r.MemoryPreset(program), nullptr);
  EXPECT_EQ(r.view->ChannelProgram(6), before);
}

TEST(MultisetupDrops, ADragThatNamesNoBridgeChangesNothing) {
  DropRig r;
  ASSERT_NE(r.view, nullptr);
  r.view->ChooseChannelTab(1);
  const size_t history = r.rig.hub->HistorySize();
  // A forged or stale payload names no drag: the drop is taken, nothing merged.
  for (const QByteArray& bytes : {QByteArray(), QByteArray(32, '\x7f')}) {
    EXPECT_EQ(r.view->OnBankPresetDrop(bytes, kRow6), 1);
    EXPECT_EQ(r.rig.hub->HistorySize(), history);
    EXPECT_EQ(r.MemoryPreset(1), nullptr);
  }
}
