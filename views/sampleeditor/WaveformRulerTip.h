#pragma once
// The rulers' tracking tip: a ruler is the tool while the pointer is over
// it; an empty text shows no tip, so tracking pauses until there is one.
#include "controls/CDibToolTip.h"

inline void TrackRulerTip(CDibToolTip* tip, DibTipTool* ruler, const DibToolInfo* tool, bool hasText) {
  if (!tip) return;
  if (tip->Tool() != ruler) tip->AddTool(ruler, tool);
  if (hasText != tip->Tracking())
    tip->TrackActivate(ruler, hasText);
  else
    tip->Update();
}

inline void EndRulerTip(CDibToolTip* tip, DibTipTool* ruler) {
  if (!tip || tip->Tool() != ruler) return;
  tip->TrackActivate(ruler, false);
  tip->DelTool(ruler);
}
