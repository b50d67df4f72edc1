#pragma once
// The two dialogs with a crossfade at a seam: Loop Processing (at the loop
// point) and Paste (at both ends of the pasted frames). Their values last for
// the run of the program and are not stored.
#include <QPointer>
#include <cstdint>

#include "dialogs/CorvelDialogFields.h"

class CCorvelSample;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;

// The Crossfade group: length by trackbar and in frames, the same in seconds,
// and the type.
struct CorvelCrossfadeGroup {
  explicit CorvelCrossfadeGroup(QWidget* parent);
  // The length fields for a length at a rate; seconds shown with format.
  void ShowLength(int32_t length, uint32_t rate, bool sixDigits);
  void ShowType(int32_t type);

  QGroupBox* box;
  QSlider* length;       // frames, 0 .. the maximum
  CRestrictedEdit* frames;
  QLineEdit* seconds;    // read-only
  QRadioButton* linear;
  QRadioButton* equalPower;
};

// The settings of the last Loop Processing of this run; all 0 at start.
struct CorvelLoopProcessSettings {
  int32_t compress = 0;
  int32_t truncate = 0;
  int32_t crossfadeLength = 0;
  int32_t crossfadeType = 0;  // 0 linear, 1 equal power
};
CorvelLoopProcessSettings& LoopProcessSettings();

// What the Loop Processing command is built with.
struct CorvelLoopProcessParams {
  int32_t loopIndex = -1;
  bool compress = false;
  bool truncate = false;
  int32_t crossfadeLength = 0;
  bool linear = true;
};

class CLoopDialog : public CorvelOperationDialog {
 public:
  CLoopDialog(QWidget* parent, CCorvelSample& sample, int32_t loopIndex);
  // The longest crossfade the loop from frame s to last frame e allows: no
  // more than the frames before it, nor the loop's length minus one.
  static int32_t MaximumCrossfade(int32_t s, int32_t e);
  int32_t Maximum() const { return maximum_; }
  // The process-wide values as the command takes them.
  CorvelLoopProcessParams Params() const;

  QCheckBox* compress_;
  QCheckBox* truncate_;
  CorvelCrossfadeGroup crossfade_;

  void accept() override;

 private:
  void FillControls();
  void OnLengthKillFocus();

  CCorvelSample& sample_;
  int32_t loop_;
  int32_t maximum_ = 0;
};

// What the paste command is built with beside the process-wide paste
// settings (mode, mix, crossfade type) that it reads itself.
class CPasteDialog : public CorvelOperationDialog {
 public:
  CPasteDialog(QWidget* parent, CCorvelSample& target, const CCorvelSample* clipboard);
  // The longest crossfade for the current mode: half the pasted frames at the
  // target's rate (no more than the span mixed over), and no more than the
  // frames before and after the pasted range.
  static int32_t MaximumCrossfade(const CCorvelSample& target, const CCorvelSample* clipboard, int32_t mode);
  int32_t Maximum() const { return maximum_; }
  int32_t CrossfadeLength() const { return length_; }

  QComboBox* mode_;
  QLabel* mixLabel_;
  QSlider* mix_;
  QLabel* sampleEnd_;
  QLabel* clipboardEnd_;
  CorvelCrossfadeGroup crossfade_;

  void accept() override;

 private:
  void FillControls();
  void EnableMix();
  void OnTrackbar();
  void OnLengthKillFocus();
  void OnModeChanged(int index);

  CCorvelSample& target_;
  const CCorvelSample* clipboard_;
  int32_t length_ = 0;
  int32_t maximum_ = 0;
};
