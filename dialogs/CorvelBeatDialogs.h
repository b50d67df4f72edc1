#pragma once
// The dialogs of the beat markers: the settings of a beat analysis, and what
// one beat marker changes from its position on.
#include <cstdint>

#include "dialogs/CorvelDialogFields.h"
#include "dialogs/PersistentDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;

// What the beat-analysis command is built with, in its order.
struct CorvelBeatAnalysisParams {
  int32_t tempoLow = 40;
  int32_t tempoHigh = 240;
  int32_t trackingMode = 0;    // the tempo variation
  int32_t rhythmTemplate = 0;  // the meter
  int32_t beatsPerBar = 4;
  bool createNoteMarkers = true;
  bool createBeatMarkers = true;
};

class CBeatAnalysisDialog : public CorvelOperationDialog, public PersistentDialog {
 public:
  explicit CBeatAnalysisDialog(QWidget* parent);
  void ControlsToMap() override;
  void MapToControls() override;
  std::u16string GetSectionName() const override { return u"Beat Analysis"; }
  // The values the constructor (or the caller) set are the defaults.
  void SetDefaults() override { ControlsToMap(); }
  CorvelBeatAnalysisParams Params() const;

  int32_t meter = 0;  // 0 auto, 1 duple, 2 triple
  int32_t lowTempo = 40;
  int32_t highTempo = 240;
  int32_t beatsPerBar = 4;
  int32_t tempoVariation = 0;  // 0 normal, 1 fast, 2 constant
  int32_t createNoteMarkers = 1;
  int32_t createBeatMarkers = 1;

  CRestrictedEdit* lowEdit_;
  CorvelUpDown* lowSpin_;
  CRestrictedEdit* highEdit_;
  CorvelUpDown* highSpin_;
  QComboBox* variation_;
  CRestrictedEdit* beatsEdit_;
  CorvelUpDown* beatsSpin_;
  QComboBox* meter_;
  QCheckBox* notes_;
  QCheckBox* beats_;

  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  void LinkRanges();
};

class CBeatParametersDialog : public CorvelOperationDialog {
 public:
  CBeatParametersDialog(QWidget* parent, int32_t bar, int32_t beat);

  int32_t beatsPerBarChanges = 0;
  int32_t beatsPerBar = 4;
  int32_t barNumberingChanges = 0;
  int32_t barNumber;
  int32_t tempoGranularityChanges = 0;
  int32_t tempoGranularity = 4;
  int32_t bar;
  int32_t beat;

  // One group: its check box, its label, edit and arrows (and the unit).
  struct Group {
    QCheckBox* check;
    QLabel* label;
    CRestrictedEdit* edit;
    CorvelUpDown* spin;
    QLabel* unit;  // or null
    int32_t CBeatParametersDialog::*flag;
    int32_t CBeatParametersDialog::*value;
  };
  QLabel* title_;
  Group groups_[3];  // bar numbering, beats per bar, tempo granularity

  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  void Enable();
  bool ReadControls();
};
