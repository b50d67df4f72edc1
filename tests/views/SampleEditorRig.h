#pragma once
// The sample editor in a window of its size over the sine bank, bound to the
// bank's sample 1, with the DSP agent on the rig's hub; whatever dialog hook a
// test set is taken away with it.
#include <QWidget>

#include "dsp/CorvelDspHubAgent.h"
#include "tests/bridges/MemoryRig.h"
#include "views/sampleeditor/CCorvelSampleView.h"
#include "views/sampleeditor/SampleEditorDialogs.h"

struct SampleEditorRig {
  BridgeRig rig;
  QWidget window;
  CCorvelSampleView* view = nullptr;
  SampleEditorRig() {
    FillMemory(rig);
    CorvelDspUseHub(rig.hub);
    window.resize(690, 570);
    view = static_cast<CCorvelSampleView*>(CCorvelSampleView::Class()->create(&window, rig.doc.get()));
    if (view) view->BindNodeView(memtest::ObjectBridge(rig, kTagSample, 1));
  }
  ~SampleEditorRig() {
    delete view;
    CorvelDspUseHub(nullptr);
    CorvelSetSampleEditorDialog(nullptr);
  }
  SampleEditorRig(const SampleEditorRig&) = delete;
  SampleEditorRig& operator=(const SampleEditorRig&) = delete;
  CCorvelSample* Bank() const {
    return static_cast<CCorvelSample*>(rig.hub->DataManager()->GetBank()->samples->GetAt(1));
  }
};
