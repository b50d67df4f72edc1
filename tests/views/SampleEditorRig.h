#pragma once
// The sample editor in a window of its size over the sine bank (with samples
// of the test's own put into it), bound to the bank's sample 1, with the DSP
// agent on the rig's hub; whatever dialog hook a test set is taken away with it.
#include <QWidget>
#include <initializer_list>
#include <utility>

#include "dsp/CorvelDspHubAgent.h"
#include "host/hub/EngineQuiesce.h"
#include "tests/bridges/MemoryRig.h"
#include "views/sampleeditor/CCorvelSampleView.h"
#include "views/sampleeditor/CWaveformDisplay.h"
#include "views/sampleeditor/SampleEditorDialogs.h"

struct SampleEditorRig {
  BridgeRig rig;
  QWidget window;
  CCorvelSampleView* view = nullptr;
  // Each sample given (number, sample taken over) is put into the bank first.
  explicit SampleEditorRig(std::initializer_list<std::pair<int, CCorvelSample*>> samples = {}) {
    FillMemory(rig);
    for (const auto& [number, sample] : samples) PutSample(sample, number);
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
  CWaveformDisplay* Display() const { return view->Ctl().display; }
  // Selects frames on both channels as a drag does.
  void Select(int start, int end) {
    CWaveformDisplay* d = Display();
    d->Notify(kWaveSelectionBegin, true);
    d->SetSelection(start, end, true, true);
    d->Notify(kWaveSelectionChanged, true);
    d->Notify(kWaveSelectionEnd, true);
  }
  // Puts sample (taken over) into the bank at number, as a load would.
  void PutSample(CCorvelSample* sample, int number) {
    {
      EngineQuiesce change(rig.hub, true);
      rig.hub->DataManager()->GetBank()->samples->ReplaceAt(sample, number);
      change.Reattach(true);
    }
    rig.Bridge()->OnRefresh();
  }
  CCorvelSample* Bank() const {
    return static_cast<CCorvelSample*>(rig.hub->DataManager()->GetBank()->samples->GetAt(1));
  }
};
