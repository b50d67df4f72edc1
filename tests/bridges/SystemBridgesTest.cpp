// The file-system bridges on folders the tests build: list columns and
// texts, rename (a bank with its pool files), delete to the test's own trash,
// new folders, drops of files, banks and bank objects, and a bank file's
// contents read back from banks the writer made.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QMenu>
#include <QTreeWidget>
#include <sched.h>
#include <sys/mount.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "app/CorvelWindowUtils.h"
#include "browser/CorvelSystemNodes.h"
#include "browser/bridges/CorvelMountWatch.h"
#include "browser/bridges/CorvelSystemFileOps.h"
#include "browser/bridges/CorvelSystemUiBridges.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelVoice.h"
#include "platform/CorvelFileStream.h"
#include "platform/CorvelProgressClient.h"
#include "samples/CorvelSampleList.h"
#include "support/TestDirs.h"
#include "tests/bridges/BridgeRig.h"

namespace fs = std::filesystem;

namespace {
// Writes exactly `bytes` copies of 'x', replacing what the file held. The folder must exist
// already, since ofstream makes none. Tests pick different sizes so that file_size later tells
// which file ended up under a name.
void Touch(const fs::path& p, size_t bytes = 1) {
  std::ofstream out(p, std::ios::binary);
  out << std::string(bytes, 'x');
}

// Points HOME and the trash at folders of the test while it runs.
struct ScopedHome {
  // Both old values are saved before either variable is set. nullopt records a variable that was
  // not set at all, which differs from one set to an empty text.
  explicit ScopedHome(const fs::path& home) {
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      // The text is copied into a std::string at once, because a later setenv for the same name
      // may invalidate the pointer getenv returned.
      const char* v = std::getenv(name);
      saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    fs::create_directories(home / "data");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  }
  ~ScopedHome() {
    // A variable that did not exist before is removed again rather than left empty, so later tests
    // see the environment they would have seen without this one.
    for (auto& [name, v] : saved) v ? setenv(name, v->c_str(), 1) : unsetenv(name);
  }
  // The names are string literals, so keeping bare pointers to them is enough; only the values
  // need a copy.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

// A bank of the sine preset at 0 and further presets by number and name.
void WriteBank(const fs::path& path, const std::vector<std::pair<int, std::u16string>>& presets) {
  CCorvelDataManager manager(false, 64, 22050, nullptr);
  CCorvelData& bank = *manager.GetBank();
  SineBank::Fill(bank);
  for (const auto& [number, name] : presets) {
    // Number 0 renames the preset that SineBank::Fill already placed there. Other numbers get a
    // new preset, which goes into the bank's list before it is named and is not deleted here.
    auto* p = number == 0 ? bank.presets->GetPreset(0) : new CCorvelPreset();
    if (number != 0) bank.presets->ReplaceAt(p, number);
    // The length is passed in UTF-16 units, so u"Piano" goes in as 5.
    p->SetName(name.c_str(), static_cast<int32_t>(name.size()));
    // Every preset plays the sine, so each brings the sample along.
    for (int32_t v = 0; v < p->GetVoices()->GetCount(); ++v)
      if (auto* voice = static_cast<CCorvelVoice*>(p->GetVoices()->GetAt(v))) voice->GetZone(0)->sampleIndex = 1;
  }
  // A failed ASSERT_ leaves only this helper, not the test that called it, so the test then goes
  // on without a proper bank. The macro also needs a function that returns void.
  ASSERT_EQ(manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), 0);
}

// Uses EXPECT_ because ASSERT_ cannot be used in a function that returns a value. When reading
// fails, the list comes back as it stands and the caller's own counts are checked against it.
CCorvelTocEntryList ReadToc(const fs::path& path) {
  CCorvelTocEntryList toc;
  CCorvelPCFile file(path);
  EXPECT_EQ(CCorvelDataManager::ReadBankToc(&file, &toc), 0) << path;
  return toc;
}

// The order of the members matters: the folder must exist before ScopedHome points the environment
// at it, and both come before the rig. Destruction runs backwards, so the rig goes while HOME and
// the trash still lie in the test's folder.
struct SystemRig {
  TempDir dir;
  ScopedHome home{dir.path()};
  BridgeRig rig;
  fs::path Folder(const std::string& name) {
    fs::create_directories(dir / name);
    return dir / name;
  }
  // Populates the node at once, so a test lays out its files before calling this. The node hangs
  // under the rig's root, and no test deletes it.
  CorvelSystemFolderNode* Node(const fs::path& folder) {
    auto* n = new CorvelSystemFolderNode(rig.root.get(), folder);
    n->EnsurePopulated();
    return n;
  }
  template <class B = CCorvelSystemUiBridge>
  B* Bridge(CorvelNode* n) {
    // Gives null when the bridge found is not a B, which is why tests that ask for a special class
    // check the result first.
    return dynamic_cast<B*>(rig.map.Find(n));
  }
  // Looks at direct children only, with an exact, case-sensitive match, and gives null when none
  // fits. It does not populate the parent; the caller must have done that.
  CorvelNode* Child(CorvelNode* parent, const std::u16string& name) {
    for (CorvelNode* c : parent->Children())
      if (c->Name() == name) return c;
    return nullptr;
  }
  // Keeps the order of the children, so comparing the result checks their order as well as which
  // ones are there.
  std::vector<std::u16string> Names(CorvelNode* parent) {
    std::vector<std::u16string> out;
    for (CorvelNode* c : parent->Children()) out.push_back(c->Name());
    return out;
  }
};

QStringList Headers(QTreeWidget& list) {
  QStringList out;
  for (int i = 0; i < list.columnCount(); ++i) out << list.headerItem()->text(i);
  return out;
}

// Cancels the reading whose text names the object.
struct CancellingProgress : CorvelProgressClient {
  void SetText(const std::u16string& text) override {
    texts.push_back(text);
    // Decided anew for each text, so a cancel lasts only until the next object is named. The test
    // for an empty cancelAt is needed because find of an empty string succeeds at position 0 and
    // would cancel everything.
    cancelNow = !cancelAt.empty() && text.find(cancelAt) != std::u16string::npos;
  }
  void SetKeepOpen(bool on) override { keepOpen.push_back(on); }
  // The last value set counts; before any call the answer is false.
  bool GetKeepOpen() override { return !keepOpen.empty() && keepOpen.back(); }
  // Counts only. A test reads it to tell whether a progress bar was started at all.
  void Begin(int32_t, bool) override { ++begun; }
  // True asks the caller to stop. Step answers the same way, so the cancel is noticed whichever of
  // the two the reading uses.
  bool SetPosition(int32_t) override { return cancelNow; }
  bool Step() override { return cancelNow; }
  void End() override {}
  std::u16string cancelAt;
  bool cancelNow = false;
  int begun = 0;
  std::vector<std::u16string> texts;
  std::vector<bool> keepOpen;
};
}  // namespace

TEST(SystemLists, FolderColumnsRowsOrdersAndTexts) {
  SystemRig s;
  const fs::path f = s.Folder("Sounds");
  fs::create_directory(f / "zeta");
  Touch(f / "big.wav", 4096);
  Touch(f / "Small.wav", 2048);
  WriteBank(f / "Alpha.tqb", {{0, u"Piano"}});
  // Writing a bank also leaves a SamplePool folder beside it. It is taken away before the node
  // reads the folder, so that exactly four items remain: zeta, big.wav, Small.wav and Alpha.tqb.
  fs::remove_all(f / "SamplePool");
  CorvelSystemFolderNode* node = s.Node(f);
  auto* b = s.Bridge<CCorvelSystemFolderUiBridge>(node);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetDescription(), u"Sounds (4 items)");

  QTreeWidget list;
  EXPECT_EQ(b->InsertColumns(&list), 4);
  EXPECT_EQ(Headers(list), (QStringList{"Name", "Size", "Type", "Modified"}));
  b->FillListView(&list, false);
  ASSERT_EQ(list.topLevelItemCount(), 4);
  // Rows are recognised by name, since nothing has sorted the list yet and their order is not what
  // is checked here.
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = list.topLevelItem(i);
    if (row->text(0) == "big.wav") EXPECT_EQ(row->text(1), "4 KB");
    if (row->text(0) == "zeta") EXPECT_EQ(row->text(1), "");  // a folder shows no size
    // The program names its own types, whatever the desktop's database says.
    if (row->text(0) == "Alpha.tqb") EXPECT_EQ(row->text(2), "Tarrow Bank File");
    if (row->text(0) == "big.wav") EXPECT_FALSE(row->text(2).isEmpty());
    EXPECT_FALSE(row->text(3).isEmpty());
  }
  // Folders first in every order; files by the column's key.
  struct Case {
    int column;
    bool ascending;
    QStringList order;
  } cases[] = {{0, true, {"zeta", "Alpha.tqb", "big.wav", "Small.wav"}},
               // Descending turns the whole order round, folders included.
               {0, false, {"Small.wav", "big.wav", "Alpha.tqb", "zeta"}},
               {1, true, {"zeta", "Small.wav", "big.wav", "Alpha.tqb"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    // The same list is sorted again for each case, so every result has to come from the comparison
    // alone and not from the order the rows had before.
    CCorvelUiBridge::SortRows(&list, b->GetCompareFunction(c.column), c.ascending);
    QStringList order;
    for (int i = 0; i < list.topLevelItemCount(); ++i) order << list.topLevelItem(i)->text(0);
    if (c.column == 1) {
      // The bank's size is what the writer made; only folder-first and the two wavs are fixed.
      EXPECT_EQ(order.front(), "zeta");
      EXPECT_LT(order.indexOf("Small.wav"), order.indexOf("big.wav"));
    } else {
      EXPECT_EQ(order, c.order);
    }
  }
  // The size is fixed and the events are run before the grab, so the picture shows a list that has
  // been laid out. The check fails if the image cannot be written.
  list.resize(600, 160);
  list.show();
  QApplication::processEvents();
  EXPECT_TRUE(list.grab().save(
      QString::fromStdString((fs::path(TARROW_BINARY_DIR) / "bridges_system_list.png").string())));
  // Under a Library list the folder that holds the item comes first.
  node->SetFlags(kNodeLibraryRoot);
  // This row belongs to no list. With the Library flag on the parent, the folder's path takes
  // column 1 and the size moves to column 2.
  QTreeWidgetItem libraryRow;
  s.Bridge(s.Child(node, u"big.wav"))->FillSubItems(&list, &libraryRow);
  EXPECT_EQ(libraryRow.text(1), QString::fromStdString(f.string()));
  EXPECT_EQ(libraryRow.text(2), "4 KB");
  // The second argument names flags to take away, which makes the node an ordinary folder again
  // for the checks below.
  node->SetFlags(0, kNodeLibraryRoot);
  // A bank and an audio file: one column, their size after the name.
  CorvelNode* bank = s.Child(node, u"Alpha.tqb");
  ASSERT_NE(bank, nullptr);
  auto* bankBridge = s.Bridge(bank);
  QTreeWidget one;
  EXPECT_EQ(bankBridge->InsertColumns(&one), 1);
  EXPECT_EQ(s.Bridge(s.Child(node, u"big.wav"))->GetDescription(), u"big.wav (4 KB)");
  // My Computer lists drives with their sizes, a drive shows its free space.
  auto* desktop = s.rig.root->FindChildByKind(kNodeDesktop);
  // Nodes fill themselves one level at a time: without this call My Computer could not be found
  // under the desktop.
  desktop->EnsurePopulated();
  CorvelNode* computer = desktop->FindChildByKind(kNodeMyComputer);
  ASSERT_NE(computer, nullptr);
  QTreeWidget drives;
  EXPECT_EQ(s.Bridge(computer)->InsertColumns(&drives), 4);
  EXPECT_EQ(Headers(drives), (QStringList{"Name", "Size", "Free", "Type"}));
  computer->EnsurePopulated();
  // The machine that runs the test may show no drives; then only the columns are checked.
  if (!computer->Children().empty()) {
    CCorvelUiBridge* drive = s.rig.map.Find(computer->Children().front());
    // Only the ending is compared, because the sizes before it depend on the machine's disk.
    EXPECT_NE(drive->GetDescription().find(u" free)"), std::u16string::npos);
  }
}

TEST(SystemRename, BankTakesItsPoolFilesAndNamesStayInTheirFolder) {
  SystemRig s;
  const fs::path f = s.Folder("Banks");
  WriteBank(f / "Piano.tqb", {{0, u"Piano"}});
  // One byte long and in the way of a rename to "Other.tqb". Its size is checked again after the
  // refusals to show that it was not overwritten.
  Touch(f / "Other.tqb");
  fs::create_directories(f / "SamplePool");
  // The first two should follow the bank. The third has the bank's name but another extension, and
  // the fourth belongs to another name; both must stay as they are.
  for (const char* pool : {"PianoSL001.kbl", "PianoSL002.kbl", "PianoSL001.kbt", "OrganSL001.kbl"})
    Touch(f / "SamplePool" / pool);
  fs::create_directories(f / "Sub");
  Touch(f / "Sub" / "kick.wav");
  CorvelSystemFolderNode* node = s.Node(f);
  CorvelNode* bank = s.Child(node, u"Piano.tqb");
  ASSERT_NE(bank, nullptr);
  CCorvelSystemUiBridge* b = s.Bridge(bank);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->CanEditColumn(0));

  // Names that would leave the folder, replace a file or name nothing are refused.
  for (const std::u16string bad : {u"../Escaped.tqb", u"x/y.tqb", u"..", u".", u"", u"Other.tqb", u"   "}) {
    SCOPED_TRACE(QString::fromStdU16String(bad).toStdString());
    EXPECT_FALSE(b->Rename(bad));
    EXPECT_TRUE(fs::exists(f / "Piano.tqb"));
    // A refusal has to leave the node's name alone too, or the tree would show a name that the
    // disk does not have.
    EXPECT_EQ(bank->Name(), u"Piano.tqb");
  }
  // This is where "../Escaped.tqb" would land, one level above Banks.
  EXPECT_FALSE(fs::exists(s.dir / "Escaped.tqb"));
  EXPECT_EQ(fs::file_size(f / "Other.tqb"), 1u);

  // Spaces at the end are cut off, so the file becomes "Strings.tqb". A name of nothing but spaces
  // is refused above.
  EXPECT_TRUE(b->Rename(u"Strings.tqb  "));
  EXPECT_EQ(bank->Name(), u"Strings.tqb");
  EXPECT_EQ(bank->GetPath(), (f / "Strings.tqb").u16string());
  EXPECT_TRUE(s.rig.hints.Saw(kHintNodeRenamed));
  EXPECT_TRUE(fs::exists(f / "Strings.tqb"));
  EXPECT_FALSE(fs::exists(f / "Piano.tqb"));
  for (const char* kept : {"StringsSL001.kbl", "StringsSL002.kbl", "PianoSL001.kbt", "OrganSL001.kbl"})
    EXPECT_TRUE(fs::exists(f / "SamplePool" / kept)) << kept;
  // The pool file has moved to its new name; a copy left under the old one would fail here.
  EXPECT_FALSE(fs::exists(f / "SamplePool" / "PianoSL001.kbl"));
  // The renamed bank still opens to its contents.
  EXPECT_EQ(ReadToc(f / "Strings.tqb").CountOfKind(kCorvelKindPreset), 1);

  // A renamed folder's children carry its new name.
  CorvelNode* sub = s.Child(node, u"Sub");
  ASSERT_NE(sub, nullptr);
  // The child must exist before the rename, because the check is that a node already loaded
  // reports the new path without a Refresh from the test.
  sub->EnsurePopulated();
  ASSERT_TRUE(s.Bridge(sub)->Rename(u"Drums"));
  ASSERT_EQ(sub->Children().size(), 1u);
  EXPECT_EQ(sub->Children().front()->GetPath(), (f / "Drums" / "kick.wav").u16string());
}

TEST(SystemDelete, BankAndOnlyItsPoolFilesGoToTheTrash) {
  SystemRig s;
  const fs::path f = s.Folder("Banks");
  WriteBank(f / "Piano.tqb", {{0, u"Piano"}});
  Touch(f / "keep.wav");
  fs::create_directories(f / "SamplePool");
  // Of these, only PianoSL001.kbl goes with the bank; the same name with .kbt and the other bank's
  // .kbl have to survive.
  for (const char* pool : {"PianoSL001.kbl", "PianoSL001.kbt", "OrganSL001.kbl"}) Touch(f / "SamplePool" / pool);
  CorvelSystemFolderNode* node = s.Node(f);
  CorvelNode* bank = s.Child(node, u"Piano.tqb");
  ASSERT_NE(bank, nullptr);
  CCorvelSystemUiBridge* b = s.Bridge(bank);

  // Nothing selected: nothing to do; an item that may not go disables it.
  s.rig.frame.selection = {};
  // CanDelete judges the frame's selection, not just the bridge it is called on: b alone could be
  // deleted, but with nothing selected the answer is no.
  EXPECT_FALSE(b->CanDelete());
  // Called in spite of the refusal, to show that Delete itself does nothing then and does not rely
  // on the command being disabled.
  b->Delete();
  EXPECT_TRUE(fs::exists(f / "Piano.tqb"));
  // One item that may not be deleted, here the desktop, is enough to refuse the whole selection,
  // even though the bank beside it could go.
  s.rig.frame.selection = {b, s.rig.map.Find(s.rig.root->FindChildByKind(kNodeDesktop))};
  EXPECT_FALSE(b->CanDelete());

  s.rig.frame.selection = {b};
  ASSERT_TRUE(b->CanDelete());
  CorvelCommandUpdate u;
  u.id = kCmdSystemDelete;
  // The return value says that the bridge knows the command; whether it may be used now is told
  // separately in u.enabled.
  ASSERT_TRUE(b->OnUpdateCommand(&u));
  EXPECT_TRUE(u.enabled);
  b->Delete();
  // The trash lies below XDG_DATA_HOME, which ScopedHome set to the data folder. Without that the
  // files would go to the trash of the user running the test.
  const fs::path trash = s.dir / "data" / "Trash" / "files";
  EXPECT_TRUE(fs::exists(trash / "Piano.tqb"));
  EXPECT_TRUE(fs::exists(trash / "PianoSL001.kbl"));
  EXPECT_FALSE(fs::exists(f / "Piano.tqb"));
  EXPECT_FALSE(fs::exists(f / "SamplePool" / "PianoSL001.kbl"));
  EXPECT_TRUE(fs::exists(f / "SamplePool" / "PianoSL001.kbt"));
  EXPECT_TRUE(fs::exists(f / "SamplePool" / "OrganSL001.kbl"));
  // The folder was read again: the bank's node is gone, the rest stays.
  EXPECT_EQ(s.Names(node), (std::vector<std::u16string>{u"SamplePool", u"keep.wav"}));
}

TEST(SystemNewFolder, TakesTheFirstFreeNameAndIsRefusedOnReadOnlyItems) {
  SystemRig s;
  const fs::path f = s.Folder("Work");
  // With the plain name and "(2)" both taken, the next free name is "New Folder (3)".
  fs::create_directory(f / "New Folder");
  fs::create_directory(f / "New Folder (2)");
  CorvelSystemFolderNode* node = s.Node(f);
  CCorvelSystemUiBridge* b = s.Bridge(node);
  // The focused view is asked to edit the new folder's name.
  struct FocusedView : QWidget {
    bool event(QEvent* e) override {
      // The cast is made only after the type has been compared, since other events are not a
      // CorvelMessageEvent. The event still goes on to QWidget as usual.
      if (e->type() == UWM_EDIT_NEW_ITEM_LABEL) asked.push_back(static_cast<CorvelMessageEvent*>(e)->lParam);
      return QWidget::event(e);
    }
    std::vector<qintptr> asked;
  } view;
  view.setFocusPolicy(Qt::StrongFocus);
  // The view must hold the focus before NewFolder runs, because the request goes to the focused
  // widget. Focus settles only once the window is active, hence the round of events after these
  // calls.
  view.show();
  view.activateWindow();
  view.setFocus();
  QApplication::processEvents();
  CorvelNode* made = b->NewFolder();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Name(), u"New Folder (3)");
  // The request is looked for only after the queue has run, so one that was posted rather than
  // sent has arrived by now.
  QApplication::processEvents();
  // Checked before the request itself, so that a desktop which gave the focus to another window is
  // not mistaken for a missing request.
  ASSERT_EQ(QApplication::focusWidget(), &view);
  ASSERT_EQ(view.asked.size(), 1u);
  // The message carries a handle, not a pointer. It has to lead through the handle table to the
  // bridge of the new node.
  EXPECT_EQ(CorvelHandleTable::Instance().Find<CCorvelUiBridge>(static_cast<quintptr>(view.asked[0])),
            s.rig.map.Find(made));
  EXPECT_TRUE(fs::is_directory(f / "New Folder (3)"));
  // The new node must be in the tree once, not once from the command and again from a reading of
  // the folder. The total of three is the two folders made above plus this one.
  EXPECT_EQ(std::count(node->Children().begin(), node->Children().end(), made), 1);
  EXPECT_EQ(node->Children().size(), 3u);
  // A file in the way of the next name is no folder: the command ends quietly.
  CorvelCommandUpdate u;
  u.id = kCmdNewFolder;
  ASSERT_TRUE(b->OnUpdateCommand(&u));
  EXPECT_TRUE(u.enabled);
  node->SetFlags(kNodeReadOnly);
  // Cleared before reuse; otherwise the `enabled` left by the previous query could pass for this
  // one's answer.
  u = {};
  u.id = kCmdNewFolder;
  ASSERT_TRUE(b->OnUpdateCommand(&u));
  EXPECT_FALSE(u.enabled);
  // The call itself refuses as well, so a caller that skips the command update still makes no
  // folder.
  EXPECT_EQ(b->NewFolder(), nullptr);
  // A bank file never holds one.
  WriteBank(f / "B.tqb", {{0, u"P"}});
  // The flag is taken off first, so that the bank's refusal below cannot come from a read-only
  // parent. Refresh then brings in the bank written after the node was populated.
  node->SetFlags(0, kNodeReadOnly);
  node->Refresh();
  CorvelNode* bank = s.Child(node, u"B.tqb");
  ASSERT_NE(bank, nullptr);
  u = {};
  u.id = kCmdNewFolder;
  ASSERT_TRUE(s.Bridge(bank)->OnUpdateCommand(&u));
  EXPECT_FALSE(u.enabled);
}

TEST(SystemCommands, ExploreOpensTheFolderAndPropertiesShowsTheItem) {
  SystemRig s;
  const fs::path f = s.Folder("Look");
  WriteBank(f / "Piano.tqb", {{0, u"Piano"}});
  fs::create_directories(f / "SamplePool");
  Touch(f / "SamplePool" / "PianoSL001.kbl");
  CorvelSystemFolderNode* node = s.Node(f);
  std::vector<fs::path> explored;
  // Takes the place of the real opening, so the path is only recorded. The handler refers to a
  // local vector and must therefore be taken out again before the test ends.
  CorvelSetExploreHandler([&](const fs::path& p) { explored.push_back(p); });
  EXPECT_TRUE(s.Bridge(node)->OnCommand(kCmdExplore));
  CorvelSetExploreHandler(nullptr);
  EXPECT_EQ(explored, (std::vector<fs::path>{f}));

  std::unique_ptr<QWidget> window(CorvelCreatePropertiesWindow(nullptr, f / "Piano.tqb"));
  window->show();
  QApplication::processEvents();
  const QString shot =
      QString::fromStdString((fs::path(TARROW_BINARY_DIR) / "bridges_system_properties.png").string());
  EXPECT_TRUE(window->grab().save(shot));
  // The text of all the labels is joined, so the checks hold wherever the window shows each item.
  // PianoSL001.kbl must appear although only the bank's path was passed in.
  const QString text = [&] {
    QString all;
    for (QLabel* l : window->findChildren<QLabel*>()) all += l->text() + "\n";
    return all;
  }();
  EXPECT_TRUE(text.contains("Piano.tqb"));
  EXPECT_TRUE(text.contains("PianoSL001.kbl"));
  EXPECT_TRUE(text.contains(QString::fromStdString(f.string())));
}

TEST(BankContents, ObjectsListTheirNumbersAndSizes) {
  SystemRig s;
  const fs::path f = s.Folder("Contents");
  // The numbers lie on both sides of the step at 128. Bank is the number divided by 128 and Prog
  // the remainder: 127 gives 000:127, 128 gives 001:000, and 131 gives 001:003.
  WriteBank(f / "Set.tqb", {{0, u"Zero"}, {127, u"Last"}, {128, u"Next"}, {131, u"Far"}});
  CorvelSystemFolderNode* node = s.Node(f);
  CorvelNode* bank = s.Child(node, u"Set.tqb");
  ASSERT_NE(bank, nullptr);
  bank->EnsurePopulated();
  CorvelNode* presets = bank->FindChildByKind(kNodeSystemBankPresets);
  CorvelNode* multis = bank->FindChildByKind(kNodeSystemBankMultisetups);
  ASSERT_NE(presets, nullptr);
  presets->EnsurePopulated();
  multis->EnsurePopulated();
  CCorvelUiBridge* pb = s.rig.map.Find(presets);
  EXPECT_EQ(pb->GetDisplayName(), u"Presets");
  EXPECT_EQ(pb->GetDescription(), u"Presets (4 items)");
  QTreeWidget list;
  EXPECT_EQ(pb->InsertColumns(&list), 4);
  EXPECT_EQ(Headers(list), (QStringList{"Name", "ID", "Bank:Prog", "Size"}));
  pb->FillListView(&list, false);
  // The table of contents is read straight from the file, so the expected sizes do not come from
  // the nodes under test.
  const CCorvelTocEntryList toc = ReadToc(f / "Set.tqb");
  struct Row {
    QString name, id, bankProg;
  } rows[] = {{"Zero", "0", "000:000"}, {"Last", "127", "000:127"}, {"Next", "128", "001:000"}, {"Far", "131", "001:003"}};
  ASSERT_EQ(list.topLevelItemCount(), 4);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name.toStdString());
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
      if (list.topLevelItem(i)->text(0) == r.name) item = list.topLevelItem(i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(1), r.id);
    EXPECT_EQ(item->text(2), r.bankProg);
    // The entry is found by the preset's number rather than by its place in the table, since the
    // numbers here have gaps.
    const CCorvelTocEntry* entry = nullptr;
    for (int32_t i = 0; i < toc.CountOfKind(kCorvelKindPreset); ++i)
      if (toc.GetNthOfKind(i, kCorvelKindPreset)->index == r.id.toInt()) entry = toc.GetNthOfKind(i, kCorvelKindPreset);
    ASSERT_NE(entry, nullptr);
    // The expected text is built with the program's own formatter. The list passes 2 as its second
    // argument while the description below passes 1, so the two texts may differ for the same
    // size.
    EXPECT_EQ(item->text(3), QString::fromStdU16String(FormatByteSize(entry->size, 2)));
  }
  // Sorting by Bank:Prog orders as by ID.
  auto order = [&](int column, bool up) {
    // Sorts the one shared list but returns a copy of the names, so the results of two calls can
    // be compared with each other.
    CCorvelUiBridge::SortRows(&list, pb->GetCompareFunction(column), up);
    QStringList names;
    for (int i = 0; i < list.topLevelItemCount(); ++i) names << list.topLevelItem(i)->text(0);
    return names;
  };
  EXPECT_EQ(order(1, true), (QStringList{"Zero", "Last", "Next", "Far"}));
  EXPECT_EQ(order(2, false), (QStringList{"Far", "Next", "Last", "Zero"}));
  EXPECT_EQ(order(2, true), order(1, true));
  // No stored multisetups: the folder says so; a preset's description gives its size.
  EXPECT_EQ(s.rig.map.Find(multis)->GetDescription(), u"Multisetups (0 items)");
  QTreeWidget mlist;
  EXPECT_EQ(s.rig.map.Find(multis)->InsertColumns(&mlist), 3);
  CorvelNode* zero = presets->Children().front();
  const auto* object = dynamic_cast<CorvelBankObjectInterface*>(zero);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(s.rig.map.Find(zero)->GetDescription(),
            zero->Name() + u" (" + FormatByteSize(object->GetObjectSize(), 1) + u")");
  // Samples: name and ID only.
  CorvelNode* samples = bank->FindChildByKind(kNodeSystemBankSamples);
  QTreeWidget slist;
  EXPECT_EQ(s.rig.map.Find(samples)->InsertColumns(&slist), 2);
  samples->EnsurePopulated();
  s.rig.map.Find(samples)->FillListView(&slist, false);
  // Four presets but a single sample: WriteBank points each of them at the same sine, sample 1,
  // and that number is the ID in the row.
  ASSERT_EQ(slist.topLevelItemCount(), 1);
  EXPECT_EQ(slist.topLevelItem(0)->text(1), "1");
}

TEST(FolderDrops, BankFilesAndOtherProgramsFilesAreCopiedOrMoved) {
  SystemRig s;
  const fs::path from = s.Folder("From"), to = s.Folder("To");
  WriteBank(from / "Piano.tqb", {{0, u"Piano"}});
  WriteBank(from / "Organ.tqb", {{0, u"Organ"}});
  // Takes the name in the target before the drop. Its three bytes later prove that the file was
  // not replaced.
  Touch(to / "Piano.tqb", 3);
  CorvelSystemFolderNode* source = s.Node(from);
  CorvelSystemFolderNode* target = s.Node(to);
  auto* tb = s.Bridge<CCorvelSystemFolderUiBridge>(target);
  ASSERT_NE(tb, nullptr);
  EXPECT_EQ(tb->dropMenuId, 267);
  {
    // A plain drop copies; the name that is taken gives "Copy of".
    Drag drag(s.rig, {s.Child(source, u"Piano.tqb")});
    EXPECT_EQ(tb->OnDragOver(drag.data.get(), true, false, false), kDropCopy);
    EXPECT_EQ(tb->OnDrop(drag.data.get(), kDropCopy, drag.allowed), 1);
  }
  EXPECT_EQ(fs::file_size(to / "Piano.tqb"), 3u);
  EXPECT_EQ(ReadToc(to / "Copy of Piano.tqb").CountOfKind(kCorvelKindPreset), 1);
  EXPECT_TRUE(fs::exists(from / "Piano.tqb"));
  // The new file must show up in the tree without the test calling Refresh.
  EXPECT_NE(s.Child(target, u"Copy of Piano.tqb"), nullptr);
  {
    // A move takes the bank's node away from its old folder.
    Drag drag(s.rig, {s.Child(source, u"Organ.tqb")});
    // Calls the handler directly with the menu's command. The answer is the effect that was
    // carried out, not the one that was asked for.
    EXPECT_EQ(tb->OnDropBankFiles(drag.source.Bridges(), kCmdDropMove), kDropMove);
    // The moved node is gone, and the drag still holds a list of bridges. Its entry has to turn
    // null, or the drag would be left pointing at a deleted bridge.
    EXPECT_EQ(drag.source.Bridges().front(), nullptr);
  }
  EXPECT_FALSE(fs::exists(from / "Organ.tqb"));
  EXPECT_TRUE(fs::exists(to / "Organ.tqb"));
  // SamplePool came with the writing of the banks and stays behind; folders are listed before
  // files.
  EXPECT_EQ(s.Names(source), (std::vector<std::u16string>{u"SamplePool", u"Piano.tqb"}));
  // Cancel in the drop menu does nothing.
  CorvelSetMenuTracker([](QMenu* popup, const QPoint&) {
    for (QAction* a : popup->actions())
      if (a->data().toInt() == kCmdDropCancel) return a;
    // The cast is needed because both returns of the lambda must have the same type, and a bare
    // nullptr would not match QAction*.
    return static_cast<QAction*>(nullptr);
  });
  {
    Drag drag(s.rig, {s.Child(source, u"Piano.tqb")});
    // The second flag marks a drag with the right button, which makes the drop open the menu. The
    // tracker above answers it without showing anything.
    tb->OnDragOver(drag.data.get(), false, true, false);
    EXPECT_EQ(tb->OnDrop(drag.data.get(), kDropCopy, drag.allowed), 0);
    // Cleared by hand so that the later drops on this same bridge are plain ones and ask no menu.
    tb->rightDrag = false;
  }
  CorvelSetMenuTracker(nullptr);
  // "Copy of Piano.tqb" is already taken, so a drop that went through would have made this name.
  EXPECT_FALSE(fs::exists(to / "Copy (2) of Piano.tqb"));

  // Files from another program: both names kept; a move empties the source.
  const fs::path outside = s.Folder("Outside");
  // Organ.tqb was moved into the target above, so this file meets a taken name. The sizes 5 and 7
  // tell these files from the bank.
  Touch(outside / "Organ.tqb", 5);
  Touch(outside / "kick.wav", 7);
  QMimeData files;
  // The data holds nothing but file addresses, as a drag from another program would, so there are
  // no nodes or bridges to go by.
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString((outside / "Organ.tqb").string())),
                 QUrl::fromLocalFile(QString::fromStdString((outside / "kick.wav").string()))});
  EXPECT_EQ(tb->OnDrop(&files, kDropCopy, kDropCopy | kDropMove), 1);
  EXPECT_EQ(fs::file_size(to / "Copy of Organ.tqb"), 5u);
  EXPECT_EQ(fs::file_size(to / "kick.wav"), 7u);
  EXPECT_TRUE(fs::exists(outside / "kick.wav"));
  // The first drop already put a kick.wav in the target, so the moved one has to become "Copy of
  // kick.wav", and only then does the source disappear.
  EXPECT_EQ(tb->OnDropFiles({(outside / "kick.wav").u16string()}, kCmdDropMove), kDropMove);
  EXPECT_FALSE(fs::exists(outside / "kick.wav"));
  EXPECT_EQ(fs::file_size(to / "Copy of kick.wav"), 7u);
  // Nothing half-written is left behind.
  for (const auto& e : fs::directory_iterator(to))
    EXPECT_EQ(e.path().filename().string().rfind(".tarrow-part", 0), std::string::npos);
  // A read-only folder accepts nothing; a missing source changes nothing.
  EXPECT_EQ(tb->OnDropFiles({(outside / "gone.wav").u16string()}, kCmdDropCopy), kDropNone);
  // The flag is set after the target has taken several drops, so the refusal that follows can only
  // come from the flag.
  target->SetFlags(kNodeReadOnly);
  Drag drag(s.rig, {s.Child(source, u"Piano.tqb")});
  EXPECT_EQ(tb->OnDragOver(drag.data.get(), true, false, false), 0);
}

TEST(FolderDrops, BankObjectsBecomeBanksOfTheirOwnWithProgressAndCancel) {
  SystemRig s;
  const fs::path from = s.Folder("From"), to = s.Folder("To");
  WriteBank(from / "Set.tqb", {{0, u"Piano"}, {1, u"Odd: name?"}, {2, u"Third"}});
  CorvelSystemFolderNode* source = s.Node(from);
  CorvelSystemFolderNode* target = s.Node(to);
  auto* tb = s.Bridge<CCorvelSystemFolderUiBridge>(target);
  CorvelNode* bank = s.Child(source, u"Set.tqb");
  bank->EnsurePopulated();
  CorvelNode* presets = bank->FindChildByKind(kNodeSystemBankPresets);
  presets->EnsurePopulated();
  CancellingProgress progress;
  // The hub keeps a bare pointer to this local object. It is set back to null at the end, because
  // progress is destroyed before the rig.
  s.rig.hub->progress = &progress;

  // One small preset: no bar; the bank brings its sample and a multisetup.
  for (const char* expected : {"Piano.tqb", "Copy of Piano.tqb", "Copy (2) of Piano.tqb"}) {
    Drag drag(s.rig, {s.Child(presets, u"Piano")});
    EXPECT_EQ(tb->OnDrop(drag.data.get(), kDropCopy, drag.allowed), 1);
    // Each object gets a folder named like its bank file, with the file inside. The first round
    // makes Piano.tqb/Piano.tqb and the second "Copy of Piano.tqb/Copy of Piano.tqb".
    const fs::path made = to / expected / expected;
    ASSERT_TRUE(fs::exists(made)) << made;
    const CCorvelTocEntryList toc = ReadToc(made);
    EXPECT_EQ(toc.CountOfKind(kCorvelKindPreset), 1);
    EXPECT_EQ(toc.CountOfKind(kCorvelKindSample), 1);
    // Read back whole: the preset plays its sample and the bank has a multisetup.
    CCorvelFileStream stream(new CCorvelPCFile(made), true, kCorvelOpenRead);
    // The bank is read by the constructor, which returns nothing, so success is asked from the
    // stream afterwards.
    CCorvelData back(&stream, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(stream.GetStatus(), kCorvelOk);
    EXPECT_NE(back.presets->GetPreset(0), nullptr);
    EXPECT_NE(back.samples->GetSample(1), nullptr);
    EXPECT_NE(back.currentMultiSetup, nullptr);
  }
  // Covers all three drops above; each took one small preset and none of them started a bar.
  EXPECT_EQ(progress.begun, 0);
  EXPECT_EQ(progress.texts.front(), u"Extracting Piano...");
  EXPECT_EQ(progress.texts[1], u"Writing Piano.tqb...");
  EXPECT_FALSE(progress.GetKeepOpen());
  EXPECT_NE(s.Child(target, u"Piano.tqb"), nullptr);

  // Three presets with a cancel while the second is read: the first only.
  fs::remove_all(to / "Piano.tqb");
  // Matches the text shown for "Odd: name?", so the reading of Piano passes and the next one is
  // cancelled.
  progress.cancelAt = u"Extracting Odd";
  {
    Drag drag(s.rig, {s.Child(presets, u"Piano"), s.Child(presets, u"Odd: name?"), s.Child(presets, u"Third")});
    // The drop still counts as done, because one bank was finished before the cancel.
    EXPECT_EQ(tb->OnDrop(drag.data.get(), kDropCopy, drag.allowed), 1);
  }
  EXPECT_GT(progress.begun, 0);
  EXPECT_TRUE(fs::exists(to / "Piano.tqb" / "Piano.tqb"));
  // The cancel ends the whole drop, not just the preset being read, so the third is never started.
  EXPECT_FALSE(fs::exists(to / "Third.tqb"));
  EXPECT_FALSE(fs::exists(to / "Odd- name-.tqb" / "Odd- name-.tqb"));
  // Without a cancel a name's colon and question mark become "-".
  progress.cancelAt.clear();
  {
    Drag drag(s.rig, {s.Child(presets, u"Odd: name?")});
    EXPECT_EQ(tb->OnDrop(drag.data.get(), kDropCopy, drag.allowed), 1);
  }
  // "Odd: name?" becomes "Odd- name-": only the two characters change and the space stays. The
  // folder and the file use the same changed name.
  EXPECT_EQ(ReadToc(to / "Odd- name-.tqb" / "Odd- name-.tqb").CountOfKind(kCorvelKindPreset), 1);
  // A multisetup of a bank on disk is not taken.
  EXPECT_EQ(tb->DropHandlers().count(CorvelNodeFormatOfKind(kNodeSystemBankMultisetup)), 0u);
  EXPECT_EQ(tb->DropHandlers().count(CorvelNodeFormatOfKind(kNodeSystemBankPreset)), 1u);
  s.rig.hub->progress = nullptr;
}

TEST(SystemDrag, AnAudioFileGoesOutAsItsPathAndItsWholeContents) {
  SystemRig s;
  const fs::path f = s.Folder("Audio");
  {
    std::ofstream out(f / "kick.wav", std::ios::binary);
    // The bytes vary, so contents that were shifted or cut short would show. The inner block
    // closes the file before the node reads its size.
    for (int i = 0; i < 3000; ++i) out.put(static_cast<char>(i * 7));
  }
  CorvelNode* audio = s.Child(s.Node(f), u"kick.wav");
  ASSERT_NE(audio, nullptr);
  // Whole kilobytes, rounded down: 3000 bytes are about 2.9 KB and are shown as 2.
  EXPECT_EQ(s.Bridge(audio)->GetDescription(), u"kick.wav (2 KB)");
  Drag drag(s.rig, {audio});
  ASSERT_TRUE(drag.data);
  EXPECT_EQ(drag.data->urls(), (QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString((f / "kick.wav").string()))}));
  QByteArray contents;
  ASSERT_TRUE(drag.source.RenderFileContents(0, &contents));
  EXPECT_EQ(contents.size(), 3000);
  // 2999 * 7 is 20993, which leaves 1 in eight bits. Both sides are made unsigned so that the sign
  // of char plays no part.
  EXPECT_EQ(static_cast<uint8_t>(contents[2999]), static_cast<uint8_t>(2999 * 7));
  fs::remove(f / "kick.wav");
  // The contents are read when they are asked for, not when the drag is made, so a file that has
  // gone since then gives a failure.
  EXPECT_FALSE(drag.source.RenderFileContents(0, &contents));
}

TEST(SystemDrive, ALegacyDriveIsNotAskedAboutItsDisk) {
  SystemRig s;
  const fs::path point = s.Folder("disk");
  {
    std::ofstream info(s.dir / "mountinfo");
    // The mount point is a real folder, so its size can be asked, while the device name is made
    // up. With a table of its own the test does not depend on what the machine has mounted.
    info << "36 35 98:0 / " << point.string() << " rw,noatime - ext4 /dev/sdz1 rw\n";
  }
  auto* computer = new CorvelMyComputerNode(s.rig.root.get(), s.dir / "mountinfo");
  ASSERT_TRUE(computer->EnsurePopulated());
  ASSERT_EQ(computer->Children().size(), 1u);
  CorvelNode* drive = computer->Children().front();
  auto* b = s.Bridge<CCorvelSystemDriveUiBridge>(drive);
  ASSERT_NE(b, nullptr);
  QTreeWidget rows;
  // The columns come first, since the rows are filled to match them.
  s.rig.map.Find(computer)->InsertColumns(&rows);
  s.rig.map.Find(computer)->FillListView(&rows, false);
  ASSERT_EQ(rows.topLevelItemCount(), 1);
  EXPECT_TRUE(rows.topLevelItem(0)->text(1).endsWith(" MB"));
  EXPECT_NE(b->GetDescription().find(u" free)"), std::u16string::npos);
  QTreeWidget list;
  EXPECT_EQ(b->InsertColumns(&list), 4);
  CorvelCommandUpdate u;
  u.id = kCmdExplore;
  ASSERT_TRUE(b->OnUpdateCommand(&u));
  EXPECT_TRUE(u.enabled);

  // From here on the same drive has to answer without its disk. The folder still has real sizes,
  // so the fixed text below can only come from the flag.
  drive->SetFlags(kNodeLegacyCd | kNodeReadOnly);
  EXPECT_EQ(b->GetDescription(), point.u16string() + u" (640 MB, 0 bytes free)");
  EXPECT_EQ(b->InsertColumns(&list), 1);
  // A comparison for column 1 can still be asked for although only one column is left, and it
  // finds a drive equal to itself.
  EXPECT_EQ(b->GetCompareFunction(1)(drive, drive, true), 0);
  // The constants are turned into int so that the list has one type. Each command must still be
  // recognised by the bridge, but disabled.
  for (int id : {int{kCmdExplore}, int{kCmdProperties}, int{kCmdNewFolder}}) {
    u = {};
    u.id = id;
    ASSERT_TRUE(b->OnUpdateCommand(&u));
    EXPECT_FALSE(u.enabled) << id;
  }
}

TEST(SystemRename, TheMemorysOpenBankKeepsItsNameAndPlace) {
  SystemRig s;
  const fs::path f = s.Folder("Open"), to = s.Folder("Elsewhere");
  WriteBank(f / "Piano.tqb", {{0, u"Piano"}});
  // The bank is open in memory from here on. That is the only difference from the banks that were
  // renamed, deleted and moved in the earlier tests.
  ASSERT_TRUE(s.rig.Bridge()->OpenPath(f / "Piano.tqb", false));
  CorvelNode* bank = s.Child(s.Node(f), u"Piano.tqb");
  ASSERT_NE(bank, nullptr);
  CCorvelSystemUiBridge* b = s.Bridge(bank);
  EXPECT_FALSE(b->Rename(u"Strings.tqb"));
  EXPECT_TRUE(fs::exists(f / "Piano.tqb"));
  s.rig.frame.selection = {b};
  EXPECT_FALSE(b->CanDelete());
  // Called although it is not allowed, because Delete has to refuse by itself and leave the file
  // alone.
  b->Delete();
  EXPECT_TRUE(fs::exists(f / "Piano.tqb"));
  // A move leaves it where it is, with its node.
  auto* target = s.Bridge<CCorvelSystemFolderUiBridge>(s.Node(to));
  Drag drag(s.rig, {bank});
  EXPECT_EQ(target->OnDropBankFiles(drag.source.Bridges(), kCmdDropMove), kDropNone);
  EXPECT_TRUE(fs::exists(f / "Piano.tqb"));
  // A finished move turns this entry null; here it must still be the same bridge, since nothing
  // was moved.
  EXPECT_EQ(drag.source.Bridges().front(), b);
}

namespace {
void WriteMounts(const fs::path& table, const std::vector<fs::path>& points) {
  // Written beside and renamed over, as the kernel's table changes in one step.
  const fs::path next = table.string() + ".new";
  {
    // The inner block closes the stream, so the table is complete on disk before the rename puts
    // it in place.
    std::ofstream info(next);
    int id = 36;
    // The IDs count up from 36, so each mount has its own: two points give 36 and 37.
    for (const fs::path& p : points) info << id++ << " 35 98:0 / " << p.string() << " rw,noatime - ext4 /dev/sdz1 rw\n";
  }
  fs::rename(next, table);
}
}  // namespace

TEST(SystemDrive, AMediumInsertedOrEjectedAddsOrTakesAwayItsDriveAtOnce) {
  SystemRig s;
  const fs::path disk = s.Folder("disk"), cd = s.Folder("cdrom");
  const fs::path table = s.dir / "mountinfo";
  WriteMounts(table, {disk});
  auto* computer = new CorvelMyComputerNode(s.rig.root.get(), table);
  ASSERT_TRUE(computer->EnsurePopulated());
  ASSERT_EQ(computer->Children().size(), 1u);
  // Kept to compare by address: a reading that rebuilt the whole list would give a new node and
  // fail the checks below.
  CorvelNode* kept = computer->Children().front();
  auto* b = s.Bridge<CCorvelMyComputerUiBridge>(computer);
  ASSERT_NE(b, nullptr);
  // Checked up front, since without a working watch the waits below would only run out their ten
  // seconds.
  ASSERT_TRUE(b->MountWatch() && b->MountWatch()->Watching());

  // Inserted: a new mount gets its drive; the drive already there stays the same node.
  WriteMounts(table, {disk, cd});
  // qWaitFor runs the event loop while it waits, which the watch needs to deliver its news, and
  // gives false after ten seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return computer->Children().size() == 2; }, 10000)) << "no polling, no Refresh";
  EXPECT_EQ(computer->Children().front(), kept);
  EXPECT_EQ(computer->Children().back()->GetPath(), cd.u16string());
  // Ejected: its drive goes.
  WriteMounts(table, {disk});
  ASSERT_TRUE(QTest::qWaitFor([&] { return computer->Children().size() == 1; }, 10000));
  EXPECT_EQ(computer->Children().front(), kept);
}

TEST(SystemDrive, TheKernelsMountTableTellsAMountWithoutPolling) {
  // The process's own table is watched for its priority event. A mount of
  // our own needs a mount namespace of the test's own (and the right to
  // make one); elsewhere only the watch itself is checked.
  int fired = 0;
  // The callback refers to `fired`, which is declared before both watches and so outlives them.
  CorvelMountWatch watch("/proc/self/mountinfo", [&] { ++fired; });
  ASSERT_TRUE(watch.Watching());
  // The order matters: the mounts are made private only after unshare has succeeded, so the change
  // touches the test's own namespace. Without MS_PRIVATE the mount below could spread to the
  // namespace it came from.
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "no mount namespace of our own here";
  TempDir dir;
  // A second watch is needed because a table opened before unshare goes on describing the old
  // namespace.
  CorvelMountWatch own("/proc/self/mountinfo", [&] { ++fired; });
  QCoreApplication::processEvents();
  // Set to zero after pending events have run, so that news from the steps above is not taken for
  // the mount that follows.
  fired = 0;
  ASSERT_EQ(mount("tarrow-test", dir.path().c_str(), "tmpfs", 0, "size=64k"), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 10000)) << "the mount is told";
  // Cleared again, or the count left from the mount would satisfy the wait for the unmount at
  // once.
  fired = 0;
  ASSERT_EQ(umount(dir.path().c_str()), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 10000)) << "and so is the unmount";
}
