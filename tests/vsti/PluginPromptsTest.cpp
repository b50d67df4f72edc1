// The plug-in's questions in this process, with scripted answers: the save
// offer before the host stores the project, and the search for a bank the
// project names that has gone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>

#include "app/CorvelDoc.h"
#include "app/CorvelMessageBox.h"
#include "model/CorvelDataManager.h"
#include "resources/CorvelResources.h"
#include "support/TestRegistry.h"
#include "tests/vsti/VstTestHost.h"
#include "tests/host/HubBank.h"
#include "vsti/CorvelPluginPrompts.h"
#include "vsti/CorvelPluginQt.h"
#include "vsti/CorvelVstInstrument.h"
#include "vsti/CorvelVstNexus.h"

namespace {
class PluginPromptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These cases drive the instrument's windows from this thread.
    if (QtApplicationOnAnotherThread()) {
      RunsAlone();
      GTEST_SKIP() << "ran in a process of its own";
    }
    ASSERT_EQ(SineBank::Save(reg_.dir() / "Sine.tqb"), 0);
    doc_ = std::make_unique<CCorvelDoc>(nullptr, true);
    doc_->SetHub(std::make_unique<CorvelVstNexus>());
    AudioStartSettings s;
    s.audioType = kCorvelAudioPlugin;
    s.sampleRate = 44100;
    s.bufferSize = 128;
    s.streaming = false;
    ASSERT_EQ(doc_->Hub()->Start(s), 0);
    ASSERT_EQ(doc_->Hub()->LoadFile(reg_.dir() / "Sine.tqb"), 0);
    CorvelSetMessageBoxScript([this](const CorvelMessageBoxRequest& r) {
      asked_.push_back(r);
      return answer_;
    });
  }
  void TearDown() override {
    CorvelSetMessageBoxScript({});
    CorvelSetPluginSaveDialog({});
    CorvelSetPluginOpenDialog({});
  }

  TestRegistry reg_;
  std::unique_ptr<CCorvelDoc> doc_;
  std::vector<CorvelMessageBoxRequest> asked_;
  int answer_ = kIdsNo;
};
}  // namespace

TEST_F(PluginPromptsTest, TheSaveOfferClearsTheModifiedFlagOnlyWhenNothingIsLeftUnsaved) {
  const std::filesystem::path saved = reg_.dir() / "Saved.tqb";
  struct Case {
    const char* what;
    int answer;
    std::u16string dialogPath;  // empty: the dialog is cancelled
    bool stillModified, fileWritten;
  };
  const Case cases[] = {
      {"No", kIdsNo, u"", false, false},
      {"Yes, the Save As dialog cancelled", kIdsYes, u"", true, false},
      {"Yes, a save that fails", kIdsYes, (reg_.dir() / "no" / "such" / "folder" / "X.tqb").u16string(), true, false},
      {"Yes, saved", kIdsYes, saved.u16string(), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(saved);
    asked_.clear();
    answer_ = c.answer;
    int dialogs = 0;
    CorvelSetPluginSaveDialog([&](QWidget*, const std::u16string&) {
      ++dialogs;
      return c.dialogPath;
    });
    doc_->SetModifiedFlag(true);
    CorvelPluginSaveIfModified(doc_.get(), nullptr);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].buttons, (std::vector<int>{kIdsYes, kIdsNo}));
    EXPECT_EQ(asked_[0].defaultId, kIdsYes);
    EXPECT_EQ(asked_[0].cancelId, kIdsNo);
    EXPECT_EQ(asked_[0].icon, CorvelSystemIcon::kQuestion);
    EXPECT_NE(asked_[0].text.find(u"Do you want to save your changes?"), std::u16string::npos);
    EXPECT_EQ(dialogs, c.answer == kIdsYes ? 1 : 0);
    EXPECT_EQ(doc_->IsModified(), c.stillModified);
    EXPECT_EQ(std::filesystem::exists(saved), c.fileWritten);
    // A memory left unmodified is not asked about again.
    asked_.clear();
    if (!c.stillModified) {
      CorvelPluginSaveIfModified(doc_.get(), nullptr);
      EXPECT_TRUE(asked_.empty());
    }
  }
  // The saved bank reads back with its preset.
  CorvelVstNexus reader;
  AudioStartSettings s;
  s.audioType = kCorvelAudioPlugin;
  s.streaming = false;
  ASSERT_EQ(reader.Start(s), 0);
  ASSERT_EQ(reader.LoadFile(saved), 0);
  EXPECT_FALSE(CorvelBankIsEmpty(&reader));
}

TEST_F(PluginPromptsTest, LocatingAMissingBankShowsItsPathAndOffersItsFolder) {
  const std::u16string missing = u"/gone/back\\slash/Pads.tqb";
  std::u16string folder;
  CorvelSetPluginOpenDialog([&](QWidget*, const std::u16string& f) {
    folder = f;
    return (reg_.dir() / "Sine.tqb").u16string();
  });
  answer_ = kIdsNo;
  EXPECT_TRUE(CorvelPluginLocateBank(missing, nullptr).empty());
  ASSERT_EQ(asked_.size(), 1u);
  // Rich text: the path's backslash is doubled.
  EXPECT_NE(asked_[0].text.find(u"/gone/back\\\\slash/Pads.tqb"), std::u16string::npos);
  EXPECT_NE(asked_[0].text.find(u"Would you like to locate the bank?"), std::u16string::npos);
  EXPECT_TRUE(folder.empty()) << "No offers no dialog";
  answer_ = kIdsYes;
  EXPECT_EQ(CorvelPluginLocateBank(missing, nullptr), (reg_.dir() / "Sine.tqb").u16string());
  EXPECT_EQ(folder, u"/gone/back\\slash");
}

TEST(PluginDialogFilter, TheStringTablesFilterBecomesTheDialogs) {
  std::u16string filter;
  ASSERT_TRUE(CorvelLoadString(239, &filter));
  EXPECT_EQ(CorvelDialogFilter(filter).toStdString(),
            "Bank Files (*.k7b *.tqb *.b7k);;Tarrow Bank Files (*.tqb);;QVX Bank Files (*.k7b *.b7k)");
  EXPECT_EQ(CorvelDialogFilter(u"").toStdString(), "");
}

namespace {
intptr_t QuietHost(OsVstEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == kOsVstHostVersion ? 2400 : 0;
}
}  // namespace

TEST_F(PluginPromptsTest, StoringTheProjectOffersAModifiedMemoryOnce) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("XDG_DOCUMENTS_DIR", (reg_.dir() / "Documents").c_str(), 1);
  auto instrument = std::make_unique<CCorvelVstInstrument>(&QuietHost, nullptr);
  instrument->open();
  ASSERT_NE(instrument->Hub(), nullptr);
  instrument->Hub()->modified = true;
  answer_ = kIdsNo;
  void* data = nullptr;
  EXPECT_GT(instrument->getChunk(&data, false), 0);
  EXPECT_EQ(asked_.size(), 1u);
  EXPECT_FALSE(instrument->Hub()->modified);
  EXPECT_GT(instrument->getChunk(&data, false), 0);
  EXPECT_EQ(asked_.size(), 1u) << "No was the answer: the next chunk does not ask again";
  instrument->close();
}

// A host without a screen (a renderer, Ardour's command-line export): a
// question would wait for a click that cannot come and hold the host for
// ever. Every question there is answered at once as if cancelled: the save
// offer keeps the bank file as it is, a missing bank stays unloaded.
TEST_F(PluginPromptsTest, AnInstanceWithoutAScreenAsksNothing) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("XDG_DOCUMENTS_DIR", (reg_.dir() / "Documents").c_str(), 1);
  CorvelSetMessageBoxScript({});  // no one answers for the user here
  auto instrument = std::make_unique<CCorvelVstInstrument>(&QuietHost, nullptr);
  instrument->open();
  ASSERT_NE(instrument->Hub(), nullptr);
  if (!CorvelPluginOwnsApplication()) GTEST_SKIP() << "an application of this process's own came first";
  // A box that does appear is counted and closed, so a failure cannot hang.
  int shown = 0;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      ++shown;
      d->reject();
    }
  });
  closer.start(20);
  int dialogs = 0;
  CorvelSetPluginOpenDialog([&](QWidget*, const std::u16string&) {
    ++dialogs;
    return (reg_.dir() / "Sine.tqb").u16string();
  });
  CorvelSetPluginSaveDialog([&](QWidget*, const std::u16string&) {
    ++dialogs;
    return (reg_.dir() / "Saved.tqb").u16string();
  });

  instrument->Hub()->modified = true;
  void* data = nullptr;
  EXPECT_GT(instrument->getChunk(&data, false), 0);
  EXPECT_FALSE(instrument->Hub()->modified);
  EXPECT_TRUE(CorvelPluginLocateBank(u"/gone/Pads.tqb", nullptr).empty());
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(dialogs, 0);
  EXPECT_FALSE(std::filesystem::exists(reg_.dir() / "Saved.tqb"));
  instrument->close();
}
