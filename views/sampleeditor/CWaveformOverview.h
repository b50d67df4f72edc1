#pragma once
// The small display of the whole sample above the sample editor's large
// one (and the acquire dialog's second display): a drag draws a rubber band
// whose extent the owner shows in the large display; clicks are reported.
#include "views/sampleeditor/CWaveformDisplay.h"

class CWaveformOverview : public CWaveformDisplay {
 public:
  explicit CWaveformOverview(QWidget* parent = nullptr);
  // Shows the whole data from its first frame; silent sends no zoom notice.
  void FitWhole(bool silent) {
    SetZoom(0, silent);
    SetScrollPosition(0);
  }

  // The focus rectangle of the last drag, in client coordinates; the owner
  // reads its left and right after notification 114.
  const WaveRect& RubberBand() const { return rubberBand_; }
  bool RubberBandShown() const { return bandShown_; }

  void OnDragBegin(QPoint point, bool controlKey, bool shiftKey) override;
  void OnDrag(QPoint point, bool dragJustStarted) override;
  void OnDragEnd(QPoint point) override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool UpdateCursorShape(QPoint point) override;

 private:
  void ShowBand(bool shown);

  WaveRect rubberBand_;
  bool bandShown_ = false;
};
