// The sample editor's two waveform displays over the editor's skin; the
// mouse wheel, taken by the view while it shows a sample and left to the
// windows under it while it shows none; and auditions of its bank sample
// started elsewhere, which its Stop ends as it ends its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>
#include <filesystem>

#include "controls/CDibCache.h"
#include "controls/CorvelSkins.h"
#include "host/hub/CorvelSampleAgents.h"
#include "host/hub/EngineQuiesce.h"
#include "model/CorvelDataManager.h"
#include "samples/CorvelEditSample.h"
#include "tests/views/SampleEditorRig.h"
#include "views/sampleeditor/CWaveformOverview.h"
#include "views/sampleeditor/SampleEditorControls.h"

namespace {
// A notch of the wheel at the middle of w, as the window system sends it; says whether it was taken.
bool WheelTaken(QWidget* w, int delta) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                false);
  QApplication::sendEvent(w, &e);
  return e.isAccepted();
}

// The share of the picture's pixels in colour.
double Share(const QImage& image, QRgb colour) {
  long n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
  return double(n) / (double(image.width()) * image.height());
}
}  // namespace

TEST(SampleEditorView, TheWheelIsTakenOnlyWhileASampleIsShown) {
  struct Case {
    const char* where;
    QWidget* (*target)(CCorvelSampleView*);
  };
  const Case cases[] = {
      {"the view", [](CCorvelSampleView* v) -> QWidget* { return v; }},
      {"the waveform", [](CCorvelSampleView* v) -> QWidget* { return v->Ctl().display; }},
      {"the overview", [](CCorvelSampleView* v) -> QWidget* { return v->Ctl().overview; }},
      {"a loop field", [](CCorvelSampleView* v) -> QWidget* { return v->Ctl().loopStartField; }},
  };
  SampleEditorRig r;
  ASSERT_NE(r.view, nullptr);
  ASSERT_TRUE(r.view->Ctl().display->HasData());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const int before = r.view->Ctl().display->Zoom();
    EXPECT_TRUE(WheelTaken(c.target(r.view), 120));
    const int in = r.view->Ctl().display->Zoom();
    EXPECT_LT(in, before) << "a notch zooms in";
    EXPECT_TRUE(WheelTaken(c.target(r.view), -60)) << "half a notch is taken and kept for the next";
    EXPECT_EQ(r.view->Ctl().display->Zoom(), in);
    EXPECT_TRUE(WheelTaken(c.target(r.view), -60));
    EXPECT_GT(r.view->Ctl().display->Zoom(), in) << "two halves zoom out";
  }
  // The engine stops: the view lets go of its copy of the sample and shows nothing.
  r.view->OnUpdate(10, nullptr);
  ASSERT_FALSE(r.view->Ctl().display->HasData());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_FALSE(WheelTaken(c.target(r.view), 120)) << "nothing shown: the wheel goes on to the window under the view";
    EXPECT_FALSE(WheelTaken(c.target(r.view), 60)) << "half a notch too";
  }
}

TEST(SampleEditorView, BothDisplaysDrawTheEditorsSkinBehindTheWaveform) {
  const QRgb skin = [] {
    RegisterSampleEditorSkins();
    const QImage picture = CorvelSkinBitmap(kSkinSampleWaveBackground);
    return picture.isNull() ? QRgb(0) : picture.pixel(0, 0);
  }();
  ASSERT_NE(skin, QRgb(0)) << "the editor's skin has a picture behind the waveform";
  {
    SampleEditorRig r;
    ASSERT_NE(r.view, nullptr);
    r.window.show();
    QApplication::processEvents();
    ASSERT_TRUE(r.view->Ctl().display->HasData());
    ASSERT_NE(CDibCache::Instance(), nullptr);
    EXPECT_EQ(CDibCache::Instance()->References(kSkinSampleWaveBackground, 0), 2) << "one for each display";
    for (CWaveformDisplay* d : {r.view->Ctl().display, static_cast<CWaveformDisplay*>(r.view->Ctl().overview)}) {
      const QImage image = d->grab().toImage();
      // The sine fills the middle of each channel's row; the rest is background.
      EXPECT_GT(Share(image, skin), 0.25) << d->objectName().toStdString() << " shows the skin around the waveform";
      if (d == r.view->Ctl().display) {
        const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(out);
        EXPECT_TRUE(r.window.grab().save(QString::fromStdString((out / "sample-editor-skin.png").string())));
      }
    }
  }
  EXPECT_EQ(CDibCache::Instance() ? CDibCache::Instance()->References(kSkinSampleWaveBackground, 0) : 0, 0)
      << "the view's end gives both back";
}

TEST(SampleEditorView, StopEndsAnAuditionOfItsBankSampleStartedElsewhereAndNoOther) {
  SampleEditorRig r;
  ASSERT_NE(r.view, nullptr);
  CorvelNexus* hub = r.rig.hub;
  {
    EngineQuiesce change(hub, true);
    ASSERT_TRUE(change.Held());
    CCorvelSample* copy = SineBank::MakeSine();
    copy->viewValue = 1;  // as a sample copied from the one shown carries it
    hub->DataManager()->GetBank()->samples->ReplaceAt(copy, 2);
    change.Reattach(true);
  }
  struct Case {
    const char* what;
    int number;
    bool shown;
  };
  for (const Case& c : {Case{"another sample, copied from the one shown", 2, false}, Case{"the sample shown", 1, true}}) {
    SCOPED_TRACE(c.what);
    // As the browser auditions a sample: the bank sample itself plays.
    hub->AuditionAgent().StartAudition(c.number, 60);
    ASSERT_NE(CorvelCurrentAuditionSample(), nullptr);
    ASSERT_NE(CorvelCurrentAuditionSample(), static_cast<CCorvelSample*>(r.view->EditSample()));
    EXPECT_EQ(r.view->IsAuditioningThisSample(), c.shown);
    r.view->OnCommand(CCorvelSampleView::kCmdStop);
    EXPECT_EQ(CorvelCurrentAuditionSample() == nullptr, c.shown) << "the editor's Stop ends only its sample's audition";
    hub->StopAudition();
  }
  // The view's own audition is its sample's too.
  r.view->TogglePlayback(true, 60);
  EXPECT_TRUE(r.view->IsAuditioningThisSample());
  r.view->OnCommand(CCorvelSampleView::kCmdStop);
  EXPECT_EQ(CorvelCurrentAuditionSample(), nullptr);
}
