#pragma once
// A master reverb set up in the multisetup as a musician sets it: aux bus 1
// to the first output pair, AUX FX 1 the Reverb at a full wet mix.
#include <gtest/gtest.h>

#include <functional>

#include "controls/CDibMenuButton.h"
#include "support/ProgramSession.h"
#include "views/multisetup/CCorvelMultisetupView.h"
#include "views/multisetup/CorvelMultisetupControls.h"

// The effect is loaded beside the render and swapped in at a block's
// start: while it loads, tick runs between looks (a block rendered, where
// no audio device renders them).
inline ::testing::AssertionResult SetUpMasterReverb(ProgramSession& program, CCorvelMultisetupView& view,
                                                     const std::function<void()>& tick = {}) {
  view.ChooseEffectTab(0);
  CCorvelDropdownMenuButton* auxOutput = view.Ctl().auxOutputButton[0];
  if (!auxOutput) return ::testing::AssertionFailure() << "no AUX OUTPUTS choice for aux bus 1";
  auxOutput->SetValue(0, ControlValue::Int(0), true, true);
  const CCorvelMultisetupView::EffectRow& row = view.Ctl().effects[0];
  view.ChooseEffectTab(1);
  int reverb = -1;
  for (int i = 0; i < row.type->ItemCount(); ++i)
    if (row.type->GetItemText(i) == QStringLiteral("Reverb")) reverb = i;
  if (reverb < 0) return ::testing::AssertionFailure() << "the effects list has no Reverb";
  row.type->SelectIndex(reverb, true);
  if (!program.PumpUntil([&] {
        if (tick) tick();
        return row.panel->RowCount() > 0 && row.bypass->isEnabled();
      }, 10000))
    return ::testing::AssertionFailure() << "the reverb's panel was not built";
  row.wetDry->SetValue(0, ControlValue::Float(100.0f), true, true);
  program.Pump();
  return ::testing::AssertionSuccess();
}
