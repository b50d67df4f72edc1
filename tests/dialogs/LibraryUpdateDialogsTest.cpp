// Update Library over an index of the test's own: which locations are listed
// and checked, when Update may be pressed, clearing, and the run of one
// progress dialog per chosen location until one does not finish.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include "dialogs/CorvelLibraryUpdateDialogs.h"
#include "librarian/CorvelLibIndex.h"
#include "tests/dialogs/DialogRig.h"

namespace {
// Stands in for the library index and runs the update dialogs against it without a scan. The fake
// records starts, stops and clears, and lets an update advance by one step per GetStatus call
// until its state falls to 0. The location dialog yields the chosen roots; CorvelRunLibraryUpdate
// then opens a progress dialog for a root, whose OnTick polls the index. Scripts take the place of
// the modal loops, so a test presses the buttons from inside a callback. The fixture supplies two
// disks, "/" and "/data", that do not depend on the machine.
struct FakeIndex : VCorvelLibIndex {
  int Query(int32_t, const std::u16string&, const std::u16string&, CorvelLibQuery**) override { return 0; }
  int TakeResults(CorvelLibQuery*, std::vector<CorvelLibEntry>*) override { return 0; }
  int ClearAll() override {
    ++clears;
    return 0;
  }
  // The root is recorded before the failure check, so a refused start still appears in started. A
  // successful start resets the poll count, which lets several updates run one after another on
  // the same fake.
  int StartUpdate(const std::filesystem::path& root) override {
    started.push_back(root);
    if (root == failing) return -1;
    state = 1;
    polls = 0;
    return 0;
  }
  int StopUpdate() override {
    // The hook runs while the update still counts as running, so a test can act in the middle of a
    // stop.
    if (onStop) onStop();
    ++stops;
    state = 0;
    return 0;
  }
  // The call itself moves the update forward, even with null pointers. With pollsPerUpdate at 3,
  // polls 1 to 3 report state 1 and the fourth reports 0. The current folder carries the poll
  // number, so the first poll under "/" gives "/folder1".
  int GetStatus(int* s, std::filesystem::path* current) override {
    if (++polls > pollsPerUpdate) state = 0;
    if (s) *s = state;
    if (current && !started.empty()) *current = started.back() / ("folder" + std::to_string(polls));
    return 0;
  }
  int GetCategories(std::vector<std::u16string>*) override { return 0; }
  int GetRoots(std::vector<std::filesystem::path>* r) override {
    *r = roots;
    // The list is filled in even on failure, so a caller has to go by the return value and not by
    // whether roots arrived.
    return rootsFail ? -1 : 0;
  }
  int GetLastError(std::u16string*) override { return 0; }

  std::function<void()> onStop;
  std::vector<std::filesystem::path> roots, started;
  std::filesystem::path failing;
  bool rootsFail = false;
  int state = 0, polls = 0, pollsPerUpdate = 3, clears = 0, stops = 0;
};

class LibraryUpdate : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    CorvelSetFixedDrives([] { return std::vector<std::filesystem::path>{"/", "/data"}; });
  }
  // These hooks are set through free and static functions and would outlast the fixture, so they
  // are emptied before the next test can meet them.
  void TearDown() override {
    CorvelSetFixedDrives({});
    CorvelSetLibraryUpdateScript({}, {});
    CLibraryUpdateDialog::SetBrowseScript({});
    DialogTest::TearDown();
  }
  static QStringList Listed(const CLibraryUpdateDialog& d, bool checkedOnly) {
    QStringList out;
    for (int i = 0; i < d.list_->count(); ++i)
      if (!checkedOnly || d.list_->item(i)->checkState() == Qt::Checked) out << d.list_->item(i)->text();
    return out;
  }
  FakeIndex index;
};

TEST_F(LibraryUpdate, FirstUseChecksEveryDiskLaterNothing) {
  // Without known roots both disks come checked. With roots, nothing is checked: "/data" is a disk
  // and a root but is listed once, and the folder that is no disk follows the disks.
  struct Case {
    std::vector<std::filesystem::path> roots;
    QStringList listed, checked;
  } cases[] = {
      {{}, {"/", "/data"}, {"/", "/data"}},
      {{"/data", "/home/me/Banks"}, {"/", "/data", "/home/me/Banks"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.roots.size());
    index.roots = c.roots;
    CLibraryUpdateDialog d(nullptr, &index);
    d.Fill();
    EXPECT_EQ(Listed(d, false), c.listed);
    EXPECT_EQ(Listed(d, true), c.checked);
    EXPECT_EQ(d.update_->isEnabled(), !c.checked.isEmpty());
    if (c.checked.isEmpty()) {
      // Row 2 is "/home/me/Banks", after the two disks. A single tick has to enable the Update
      // button, and OK then hands over just that row.
      d.list_->item(2)->setCheckState(Qt::Checked);
      EXPECT_TRUE(d.update_->isEnabled());
      EXPECT_TRUE(Shot(d, "library_update"));
      d.accept();
      EXPECT_EQ(d.chosen, (QStringList{"/home/me/Banks"}));
    }
  }
}

TEST_F(LibraryUpdate, AddLocationAppendsCheckedEvenTwiceAndClearAsksFirst) {
  // A known root makes this a later use, so nothing is checked before the location is added.
  index.roots = {"/data"};
  CLibraryUpdateDialog d(nullptr, &index);
  d.Fill();
  CLibraryUpdateDialog::SetBrowseScript([] { return QStringLiteral("/data"); });
  d.OnAddLocation();
  // The first "/data" is the unchecked disk; the second is the added location, which is not merged
  // with it and comes checked.
  EXPECT_EQ(Listed(d, false), (QStringList{"/", "/data", "/data"}));
  EXPECT_EQ(Listed(d, true), (QStringList{"/data"}));
  // The box answers with its first button, "&Yes".
  d.OnClearLibrary();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(u"Are you sure you want to clear the Library?"), std::u16string::npos);
  EXPECT_EQ(index.clears, 1);
  EXPECT_TRUE(d.cleared);
}

TEST_F(LibraryUpdate, SequenceStopsAtTheFirstUnfinishedUpdate) {
  // Both disks are checked at the start, so a full run starts "/" and then "/data". A failed or
  // cancelled "/" keeps "/data" from starting, yet a refresh is still asked for because an update
  // was tried. Clearing alone asks for one too. Only the cancelled update needs a StopUpdate; one
  // that never started does not.
  struct Case {
    bool pressUpdate;
    bool clear;
    std::filesystem::path failing;
    int cancelAt;  // progress dialog number that the user cancels, -1 none
    std::vector<std::filesystem::path> started;
    bool refresh;
    int stops;
  } cases[] = {
      {true, false, "", -1, {"/", "/data"}, true, 0},
      {true, false, "/", -1, {"/"}, true, 0},
      {true, false, "", 0, {"/"}, true, 1},
      {false, false, "", -1, {}, false, 0},
      {false, true, "", -1, {}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.started.size() * 10 + c.pressUpdate);
    // Assigning a new fake clears the recorded calls and leaves the roots empty, so the disks come
    // checked again in this case.
    index = FakeIndex{};
    index.failing = c.failing;
    int dialogs = 0;
    std::vector<QString> labels;
    CorvelSetLibraryUpdateScript(
        [&](CLibraryUpdateDialog& d) {
          if (c.clear) d.OnClearLibrary();
          if (!c.pressUpdate) return static_cast<int>(QDialog::Rejected);
          d.accept();
          return static_cast<int>(QDialog::Accepted);
        },
        [&](CLibraryUpdateProgressDlg& p) {
          labels.push_back(p.folder_->text());
          // The count is compared before it goes up: cancelAt 0 cancels the first dialog, and -1
          // matches none.
          if (dialogs++ == c.cancelAt) {
            p.reject();
            return static_cast<int>(QDialog::Rejected);
          }
          while (p.OnTick()) labels.push_back(p.folder_->text());
          if (dialogs == 1) EXPECT_TRUE(Shot(p, "library_progress"));
          return static_cast<int>(QDialog::Accepted);
        });
    EXPECT_EQ(CorvelRunLibraryUpdate(nullptr, &index), c.refresh);
    EXPECT_EQ(index.started, c.started);
    EXPECT_EQ(index.stops, c.stops);
    // No progress dialog runs when the list is rejected, and front() may not be called on an empty
    // vector.
    if (!labels.empty()) EXPECT_EQ(labels.front(), "Starting update...");
    // labels[0] was taken before any tick, so labels[1] is the text after the first poll.
    if (c.cancelAt < 0 && c.failing.empty() && c.pressUpdate) EXPECT_EQ(labels[1], "/folder1");
    // Messages pile up over the cases, so the newest one is looked at.
    if (!c.failing.empty()) EXPECT_NE(messages.back().find(u"could not be updated"), std::u16string::npos);
  }
}

TEST_F(LibraryUpdate, TheFolderChooserTakesOnlyFoldersOnALocalDisk) {
  QTemporaryDir disk;
  const QString local = disk.path() + QStringLiteral("/Banks");
  ASSERT_TRUE(QDir().mkpath(local));
  CorvelSetFixedDrives([&] { return std::vector<std::filesystem::path>{disk.path().toStdString()}; });
  CLibraryUpdateDialog d(nullptr, &index);
  d.Fill();
  struct Typed {
    QString text;
    bool ok;
  };
  const std::vector<Typed> typed = {
      {QStringLiteral("/dev/"), false}, {QStringLiteral("/proc"), false},      {QStringLiteral("/run"), false},
      {QStringLiteral("/"), false},     {disk.path() + "/none", false},       {local, true},
  };
  std::vector<std::string> wrong;
  bool shown = false;
  // The timer is queued before OnAddLocation and fires inside the chooser's own event loop.
  // OnAddLocation returns only once the chooser closes, so the callback has to close it itself.
  QTimer::singleShot(0, [&] {
    auto* browse = dynamic_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(browse, nullptr);
    shown = true;
    // These are the object names inside Qt's own file dialog; a native chooser would have no such
    // children.
    auto* name = browse->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* box = browse->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* ok = box ? box->button(QDialogButtonBox::Open) : nullptr;
    if (!name || !ok) {
      browse->reject();
      FAIL() << "the chooser has no name field or OK";
    }
    if (QWidget* newFolder = browse->findChild<QWidget*>(QStringLiteral("newFolderButton")))
      EXPECT_FALSE(newFolder->isVisible()) << "no New Folder button";
    for (const Typed& t : typed) {
      if (!browse->isVisible()) break;
      name->setText(t.text);
      QApplication::processEvents();
      QApplication::processEvents();
      if (ok->isEnabled() != t.ok) wrong.push_back(t.text.toStdString());
      // Only refused folders that exist get the Enter key. "/none" does not exist, so for it just
      // the button state is compared.
      if (!t.ok && QFileInfo(t.text).isDir()) {
        // Enter in the name field is OK pressed: a folder off the disks is refused.
        QTest::keyClick(name, Qt::Key_Return);
        if (!browse->isVisible()) wrong.push_back("closed on " + t.text.toStdString());
      }
    }
    if (!browse->isVisible()) return;
    EXPECT_TRUE(Shot(*browse, "library_add_location"));
    // The last entry of the table is the accepted one and is still in the name field, so its place
    // in the table matters.
    ok->click();
    if (browse->isVisible()) browse->reject();
  });
  d.OnAddLocation();
  ASSERT_TRUE(shown);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(wrong.empty()) << wrong.front();
  EXPECT_EQ(Listed(d, true), (QStringList{disk.path(), local}));
}

TEST_F(LibraryUpdate, ACancelledUpdateCannotBeClosedWhileItStops) {
  // Enough polls that the update cannot finish by itself while events are processed.
  index.pollsPerUpdate = 1000;
  CLibraryUpdateProgressDlg p(nullptr, &index, "/data");
  ASSERT_TRUE(p.Start());
  p.show();
  QApplication::processEvents();
  // Starts as true so that the test also fails if the stop hook is never called.
  bool closedWhileStopping = true;
  // The user's click on the close box while the index thread is being stopped.
  index.onStop = [&] {
    EXPECT_FALSE(p.cancel_->isEnabled());
    closedWhileStopping = p.close();
  };
  p.cancel_->click();
  EXPECT_FALSE(closedWhileStopping);
  EXPECT_EQ(index.stops, 1);
  EXPECT_EQ(p.result(), QDialog::Rejected);
  EXPECT_FALSE(p.isVisible());
}

TEST_F(LibraryUpdate, IndexWithoutRootsWarnsAndStops) {
  index.rootsFail = true;
  bool listShown = false;
  // The comma expression notes the call and returns 0, which is QDialog::Rejected.
  CorvelSetLibraryUpdateScript([&](CLibraryUpdateDialog&) { return listShown = true, 0; }, {});
  EXPECT_FALSE(CorvelRunLibraryUpdate(nullptr, &index));
  EXPECT_FALSE(listShown);
  EXPECT_EQ(messages.size(), 1u);
}
}  // namespace
