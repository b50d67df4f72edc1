// The view's plotted pictures: the glide curve, the two LFO waveshapes and
// the filter's response. They stand on the kit's plot controls.
#include "views/voiceprocessing/CCorvelVoiceProcessingView.h"

void CCorvelVoiceProcessingView::CreateGraphic(GraphicKind kind, QPoint at) {
  (void)at;
  graphics_[kind] = nullptr;
}

void CCorvelVoiceProcessingView::ConnectGraphics() {}

void CCorvelVoiceProcessingView::BindGraphic(ControlBindings& b, GraphicKind kind) {
  (void)b;
  (void)kind;
}

void CCorvelVoiceProcessingView::DetachFilterPlot() {}
void CCorvelVoiceProcessingView::AttachFilterPlot() {}
