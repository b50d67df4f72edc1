#pragma once
// The preset globals view bound to preset 0 of the sine bank, whose values
// are set in the bank as a loaded bank would have them.
#include <QWidget>
#include <initializer_list>
#include <utility>

#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "tests/views/EditorViewRig.h"
#include "views/presetglobals/CCorvelPresetGlobalsView.h"

namespace {
using V = ControlValue;
using namespace CorvelParamId;

// Writes preset values into the bank directly, as a loaded bank would have them.
void SetBankValues(BridgeRig& r, uint16_t preset, std::initializer_list<std::pair<int, V>> values) {
  EngineQuiesce change(r.hub, true);
  auto* p = static_cast<CCorvelPreset*>(r.hub->DataManager()->GetBank()->presets->GetAt(preset));
  ASSERT_NE(p, nullptr);
  for (auto [id, value] : values) {
    CorvelValue v = value;
    CorvelPresetParamById(*p, id, v, 1);
  }
  change.Reattach(true);
}

struct PresetRig {
  BridgeRig rig;
  QWidget window;
  CCorvelPresetGlobalsView* view = nullptr;
  PresetRig() {
    FillMemory(rig);
    AddSecondPreset(rig, -12.0f);
    SetBankValues(rig, 0,
                  {{kPresetTranspose, V::Int(5)},
                   {kTuningTable, V::Int(3)},
                   {kInitialTempo, V::Float(120.0f)},
                   {kLockTempo, V::Bool(true)},
                   {kWindowEnable, V::Bool(true)},
                   {kChannelLagRates.first, V::Float(2.5f)},
                   {kPolyKeyTimer, V::Float(1.0f)},
                   {2, V::Int(64)},
                   {kPresetCords.first + 2, V::Float(50.0f)},
                   {kPresetSends.first + 1, V::Int(30)}});
    window.resize(690, 570);
    view = static_cast<CCorvelPresetGlobalsView*>(CCorvelPresetGlobalsView::Class()->create(&window, rig.doc.get()));
    if (view) view->BindNodeView(PresetUi(rig, 0));
  }
  const CCorvelPresetGlobalsView::Controls& c() const { return view->Ctl(); }
  ControlValue Bank(uint16_t preset, int id) { return BankPresetValue(rig, preset, id); }
};

}  // namespace
