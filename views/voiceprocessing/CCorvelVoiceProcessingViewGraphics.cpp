// The view's plotted pictures: the glide curve, the two LFO waveshapes and
// the filter's response, each bound to the parameters its controls carry.
#include "views/voiceprocessing/CCorvelVoiceProcessingView.h"
#include "views/voiceprocessing/VoiceProcessingParams.h"

using namespace VoiceParam;

// Makes one picture and keeps it twice: the typed pointer in c_ serves the linking and binding,
// and the plain widget in graphics_ is what ShowModulatorPage uses to show or hide the LFO
// pictures.
void CCorvelVoiceProcessingView::CreateGraphic(GraphicKind kind, QPoint at) {
  CorvelPlotWindow* w = nullptr;
  switch (kind) {
    case kGraphicGlide:
      w = c_.glideGraphic = new CCorvelGlideCurveGraphic(this);
      break;
    case kGraphicFilter:
      w = c_.filterPlot = new CCorvelFilterTypeDisplay(this);
      break;
    case kGraphicLfo1:
    case kGraphicLfo2:
      w = c_.lfo[kind == kGraphicLfo1 ? 0 : 1].graphic = new CCorvelLfoWaveshapeGraphic(this);
      break;
  }
  w->Create(this, at, -1);
  graphics_[kind] = w;
}

// Every picture and menu button is dereferenced without a check, so all of them must have been
// made before this runs.
void CCorvelVoiceProcessingView::ConnectGraphics() {
  // A click on a picture opens the menu that chooses what it shows.
  c_.glideGraphic->SetClickTarget(c_.glideCurve);
  for (const Lfo& l : c_.lfo) l.graphic->SetClickTarget(l.shape);
  c_.filterPlot->SetClickTarget(c_.filterType);
  AttachFilterPlot();
}

void CCorvelVoiceProcessingView::BindGraphic(ControlBindings& b, GraphicKind kind) {
  switch (kind) {
    case kGraphicGlide:
      b.Bind(c_.glideGraphic, Id(kGlideCurve));
      break;
    case kGraphicLfo1:
    case kGraphicLfo2: {
      const size_t i = kind == kGraphicLfo1 ? 0 : 1;
      b.Bind(c_.lfo[i].graphic, Id(kLfo[i].shape));
      break;
    }
    case kGraphicFilter: {
      std::vector<uint64_t> ids;
      for (int n : {kFilterType, kFilterFrequency, kFilterGain}) ids.push_back(Id(n));
      for (int n = 0; n < 6; ++n) ids.push_back(Id(kMorphFirst + n));
      // Each stage adds five ids, deliberately not in ascending order: base+1, base, base+3,
      // base+2, base+4. With the three main and six morph ids before them, the plot is bound to 3
      // + 6 + 6 * 5 = 39 parameters.
      for (int stage = 1; stage <= 6; ++stage) {
        const int base = DesignerBase(stage);
        for (int n : {base + 1, base, base + 3, base + 2, base + 4}) ids.push_back(Id(n));
      }
      b.BindIds(c_.filterPlot, ids);
      break;
    }
  }
}

// Takes the hub away from the plot; AttachFilterPlot gives it the current processor again. Both do
// nothing until the plot has been made.
void CCorvelVoiceProcessingView::DetachFilterPlot() {
  if (c_.filterPlot) c_.filterPlot->SetHub(nullptr);
}

void CCorvelVoiceProcessingView::AttachFilterPlot() {
  if (c_.filterPlot) c_.filterPlot->SetHub(Processor());
}
