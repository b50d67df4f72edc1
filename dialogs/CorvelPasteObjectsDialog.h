#pragma once
// Where pasted bank objects go: presets, samples and multisetups into their
// folders, voices, zones and links into a preset. The dialog proposes the
// start of the selection, the place after it, or a number the user types;
// it keeps or closes the gaps of the copied numbering and, for voices and
// zones, moves the pasted key ranges. It changes nothing itself: its caller
// reads the target numbers after OK and builds the commands.
#include <QString>
#include <cstdint>
#include <set>

#include "dialogs/CorvelDialogFields.h"
#include "platform/CorvelTypes.h"

class CCorvelData;
struct CorvelPasteRequest;
struct CorvelPartPasteRequest;
struct CorvelPartPasteAnswer;
class CCorvelList;
class CMidiNoteEdit;
class QCheckBox;
class QLabel;
class QRadioButton;

class CCorvelPasteDialog : public CorvelOperationDialog {
 public:
  // preset: the preset pasted into (voices, zones, links); voice: the voice
  // the zones go into.
  CCorvelPasteDialog(QWidget* parent, CCorvelData* bank, CorvelTag kind, const std::set<uint16_t>& selection,
                     uint16_t preset, uint16_t voice);

  void accept() override;

  // The caller may set the low key before the run (the pasted objects'
  // lowest key); after OK it is where that key goes.
  int lowKey = 60;
  bool closeGaps = false;
  bool moveExisting = true;
  int startNumber = 0;
  int placement = 0;  // 0 start of the selection, 1 after its end, 2 the start number
  bool makeNewGroup = true;
  // Filled by OK only: one per filled clipboard entry, ascending.
  std::set<int32_t> targets;

  bool PresetLevel() const;
  // The objects the paste goes among, or null when the preset or voice is not there.
  const CCorvelList* TargetList() const;
  // The clipboard's list of the kind.
  const CCorvelList* SourceList() const;

  QLabel* pasting_ = nullptr;
  QRadioButton* atBeginning_ = nullptr;
  QRadioButton* afterEnd_ = nullptr;
  QRadioButton* startingAt_ = nullptr;
  CRestrictedEdit* startEdit_ = nullptr;
  CorvelUpDown* startSpin_ = nullptr;
  QCheckBox* closeGapsCheck_ = nullptr;
  QCheckBox* moveExistingCheck_ = nullptr;
  QCheckBox* newGroupCheck_ = nullptr;
  QLabel* lowKeyLabel_ = nullptr;
  CMidiNoteEdit* lowKeyEdit_ = nullptr;
  CorvelUpDown* lowKeySpin_ = nullptr;

 protected:
  void OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The lowest and highest key of the pasted objects; false when none has keys.
  bool KeySpan(int* lowest, int* highest) const;
  bool TargetsInUse() const;

  CCorvelData* bank_;
  CorvelTag kind_;
  std::set<uint16_t> selection_;
  uint16_t preset_;
  uint16_t voice_;
};

// The dialog behind the memory folders' Paste (presets, samples,
// multisetups) and behind the preset parts' paste (voices, zones, links).
bool CorvelRunPasteDialog(QWidget* owner, const CorvelPasteRequest& request, std::set<int32_t>* targets);
bool CorvelRunPartPasteDialog(QWidget* owner, const CorvelPartPasteRequest& request, CorvelPartPasteAnswer* answer);
