#pragma once
// The "Explode Region" dialog: before a sample region is cut at its note
// markers into one voice per note, it asks on which key the voices start and
// whether they take white keys only or every key, and whether a MIDI file of
// the notes is written, where and at which tempo. It refuses to close while
// the notes do not fit between the start key and the top key.
#include <QDialog>
#include <QString>

#include "dialogs/CorvelDialogFields.h"
#include "dialogs/PersistentDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;
class CMidiNoteEdit;

class CCreateVoicesFromNotesDialog : public CorvelOperationDialog, public PersistentDialog {
 public:
  enum Placement : int { kWhiteKeys = 0, kChromatic = 1 };
  static constexpr double kMinTempo = 40.0;
  static constexpr double kMaxTempo = 240.0;

  CCreateVoicesFromNotesDialog(QWidget* parent, int noteCount);
  void ControlsToMap() override;
  void MapToControls() override;
  std::u16string GetSectionName() const override { return u"Create Voices From Note Markers"; }

  // The keys from start to 127 that the placement lets a voice take.
  static int AvailableKeys(int start, int placement);

  // What the caller sets before the run and reads after OK.
  int startKey = 60;
  int placement = kWhiteKeys;
  bool exportMidiFile = false;
  QString midiFilePath;
  double tempo = 120.0;

  QComboBox* placementList_;
  CMidiNoteEdit* startEdit_;
  CorvelUpDown* startSpin_;
  QCheckBox* exportCheck_;
  QLabel* pathLabel_;
  QLineEdit* pathEdit_;
  QPushButton* browseButton_;
  QLabel* tempoLabel_;
  QLabel* bpmLabel_;
  CRestrictedEdit* tempoEdit_;
  CorvelUpDown* tempoSpin_;

  void accept() override;
  // The up-down's proposed step from the tempo the edit shows; false when it is refused.
  bool OnTempoSpin(int delta);
  void OnBrowse();

 protected:
  void OnInitDialog() override;

 private:
  void EnableExportControls();
  void OnTempoEdited();
  int noteCount_;
  bool pathBrowsed_ = false;
};
