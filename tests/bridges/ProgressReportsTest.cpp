// The frame's progress window as the hub's reports reach it: a bank load, a
// save, an import of audio files and a batch process over the memory's
// samples each show it while they run, and Cancel stops the ones that may
// be stopped, leaving the bank as it was.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "app/CProgressWnd.h"
#include "browser/CorvelSampleFiles.h"
#include "browser/bridges/CMemorySamplesUiBridge.h"
#include "commands/K7ImportCommands.h"
#include "dsp/CorvelDspHubAgent.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelPCFile.h"
#include "support/TestDirs.h"
#include "tests/bridges/BridgeRig.h"
#include "tests/bridges/MemoryRig.h"
#include "tests/host/HubBank.h"

namespace fs = std::filesystem;

namespace {
// The progress window of a frame, reporting for the rig's hub.
struct ProgressRig {
  BridgeRig rig;
  QWidget frame;
  std::unique_ptr<CCorvelProgressDialog> window;
  ProgressRig() {
    frame.resize(400, 300);
    frame.show();
    window = std::make_unique<CCorvelProgressDialog>(&frame, QStringLiteral("Tarrow"));
    rig.hub->progress = window.get();
    CorvelDspUseHub(rig.hub);  // the batch's commands commit through it, as the program's do
  }
  ~ProgressRig() {
    CorvelDspUseHub(nullptr);
    rig.hub->progress = nullptr;
  }
};

// Looks at the window each time the operation lets events through; with
// cancel set, presses Cancel the first time it can.
class Watcher {
 public:
  Watcher(CCorvelProgressDialog* window, bool cancel) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this, window, cancel] {
      if (!window->isVisible()) return;
      shown = true;
      cancelOffered |= window->CancelEnabled();
      if (cancel && window->CancelEnabled() && !pressed) {
        pressed = true;
        window->CancelButton()->click();
      }
    });
    timer_.start();
  }
  bool shown = false;
  bool cancelOffered = false;
  bool pressed = false;

 private:
  QTimer timer_;
};

// A bank of many samples, so that its load reports many steps.
fs::path SaveManySamples(const fs::path& path, int count) {
  CCorvelDataManager manager(false, 64, 22050, nullptr);
  SineBank::Fill(*manager.GetBank());
  for (int n = 2; n <= count; ++n) manager.GetBank()->samples->ReplaceAt(SineBank::MakeSine(), n);
  EXPECT_EQ(manager.SaveBank(new CCorvelPCFile(path), kCorvelWriteOwnSave, nullptr), 0);
  return path;
}

// The samples in memory; none while no bank is (a cancelled load leaves none).
int SampleCount(BridgeRig& r) {
  CCorvelData* bank = r.hub->DataManager()->GetBank();
  CCorvelList* samples = bank ? bank->samples : nullptr;
  if (!samples) return 0;
  int n = 0;
  for (int i = 0; i < samples->GetCount(); ++i) n += samples->GetAt(i) != nullptr;
  return n;
}
}  // namespace

TEST(ProgressReports, ALoadShowsTheWindowAndCancelStopsIt) {
  ProgressRig p;
  TempDir dir;
  const fs::path bank = SaveManySamples(dir.path() / "Many.tqb", 40);
  {
    Watcher watch(p.window.get(), false);
    EXPECT_EQ(p.rig.hub->LoadFile(bank), 0);
    EXPECT_TRUE(watch.shown);
    EXPECT_TRUE(watch.cancelOffered);
  }
  EXPECT_FALSE(p.window->isVisible()) << "the window goes when the load ends";
  EXPECT_EQ(SampleCount(p.rig), 40);

  ASSERT_EQ(p.rig.hub->NewBank(), true);
  Watcher cancel(p.window.get(), true);
  EXPECT_EQ(p.rig.hub->LoadFile(bank), kCorvelCancelled);
  EXPECT_TRUE(cancel.pressed);
  EXPECT_FALSE(p.window->isVisible());
  EXPECT_LT(SampleCount(p.rig), 40) << "the load stopped before its end";
  ASSERT_TRUE(p.rig.hub->NewBank());
}

TEST(ProgressReports, ASaveShowsTheWindowWithoutCancel) {
  ProgressRig p;
  TempDir dir;
  ASSERT_EQ(p.rig.hub->LoadFile(SaveManySamples(dir.path() / "Many.tqb", 20)), 0);
  Watcher watch(p.window.get(), true);
  fs::path saved = dir.path() / "Saved.tqb";
  EXPECT_TRUE(p.rig.hub->SaveBank(&saved, kCorvelWriteOwnSave));
  EXPECT_TRUE(watch.shown);
  EXPECT_FALSE(watch.cancelOffered) << "a save runs to its end";
  EXPECT_FALSE(p.window->isVisible());
  // What was written reads back whole.
  CCorvelDataManager reader(false, 64, 22050, nullptr);
  ASSERT_EQ(reader.OpenBank(new CCorvelPCFile(saved), nullptr), 0);
  CCorvelList* samples = reader.GetBank()->samples;
  int n = 0;
  for (int i = 0; i < samples->GetCount(); ++i) n += samples->GetAt(i) != nullptr;
  EXPECT_EQ(n, 20);
}

TEST(ProgressReports, AnImportShowsTheWindow) {
  ProgressRig p;
  TempDir dir;
  std::vector<fs::path> files;
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<CCorvelSample> sine(SineBank::MakeSine());
    files.push_back(dir.path() / ("Sine " + std::to_string(i) + ".wav"));
    ASSERT_TRUE(CorvelWriteSampleFile(*sine, files.back(), true, 2));
  }
  CommandList steps;
  auto pre = std::make_unique<K7LibPreLoadAudioCommand>(p.rig.hub, 3);
  K7LibPreLoadAudioCommand* opener = pre.get();
  steps.push_back(std::move(pre));
  for (size_t i = 0; i < files.size(); ++i)
    steps.push_back(std::make_unique<K7LibLoadAudioCommand>(p.rig.hub, files[i].u16string(), u"Sine",
                                                            static_cast<uint16_t>(10 + i)));
  steps.push_back(std::make_unique<K7LibPostLoadAudioCommand>(p.rig.hub, opener));
  const int before = SampleCount(p.rig);
  Watcher watch(p.window.get(), false);
  ASSERT_TRUE(p.rig.hub->Submit(new NestedCommand(kLabelImport, steps), true));
  EXPECT_TRUE(watch.shown);
  EXPECT_FALSE(p.window->isVisible());
  EXPECT_EQ(SampleCount(p.rig), before + 3);
}

TEST(ProgressReports, ABatchProcessShowsTheWindowAndCancelLeavesTheSamples) {
  ProgressRig p;
  memtest::Fill(p.rig, {}, {{1, u"One"}, {2, u"Two"}, {3, u"Three"}, {4, u"Four"}});
  memtest::Select(p.rig, kTagSample, {1, 2, 3, 4});
  CMemoryObjectUiBridge* sample = memtest::ObjectBridge(p.rig, kTagSample, 2);
  ASSERT_NE(sample, nullptr);
  auto peak = [&](int n) {
    auto* s = static_cast<CCorvelSample*>(p.rig.hub->DataManager()->GetBank()->samples->GetAt(n));
    double most = 0;
    for (int f = 0; s && f < static_cast<int>(s->frameCount); ++f)
      most = std::max(most, std::fabs(s->GetShortFrame(0, f) / 32768.0));
    return most;
  };
  {
    Watcher cancel(p.window.get(), true);
    sample->OnCommand(kCmdBatchNormalize);
    EXPECT_TRUE(cancel.pressed);
  }
  EXPECT_FALSE(p.window->isVisible());
  for (int n : {1, 2, 3, 4}) EXPECT_NEAR(peak(n), SineBank::kPeak, 0.01) << "a cancelled batch changes no sample";
  EXPECT_EQ(p.rig.hub->PeekUndo(), nullptr);

  Watcher watch(p.window.get(), false);
  ASSERT_TRUE(sample->OnCommand(kCmdBatchNormalize));
  EXPECT_TRUE(watch.shown);
  EXPECT_FALSE(p.window->isVisible()) << "the batch's end lets the window go";
  for (int n : {1, 2, 3, 4}) EXPECT_NEAR(peak(n), 1.0, 0.03) << n;
}
