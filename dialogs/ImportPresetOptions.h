#pragma once
// The options that the sample import and the "Save Samples" dialog share:
// normalising, automatic looping and the preset built from the new samples
// (name, key placement, first key, key-range stretch, one voice). Plain Qt
// widgets stand in for the skinned drop lists and spinner until the kit has
// them; the dialogs reach them only through this class.
#include <QComboBox>
#include <QSpinBox>
#include <string>

#include "dialogs/PersistentDialog.h"

#include <functional>

class QBoxLayout;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class CMidiNoteEdit;
class QWidget;

// One text and value of a CValueCombo (the skinned combo of the control kit
// has a ComboItem of its own, and both come into the program).
struct ValueComboItem {
  const char16_t* text;
  int value;
};

// A drop-down list of texts with values; the stored choice is the value.
class CValueCombo : public QComboBox {
 public:
  explicit CValueCombo(QWidget* parent = nullptr) : QComboBox(parent) {}
  void Fill(const ValueComboItem* items, int count);
  // The selected item's value, -1 with no selection.
  int Value() const;
  // Selects the first item of the value; none leaves the selection as it is.
  void SelectValue(int value);
};

// A key 0..127 typed as a note name, stepped by its arrows: the note edit is
// the spin box's own text field.
class CNoteSpin : public QSpinBox {
 public:
  explicit CNoteSpin(QWidget* parent = nullptr);
  CMidiNoteEdit* NoteEdit() const { return edit_; }
  // The key the edit shows, read as the program reads the note edit.
  int Key() const;
  void SetKey(int key);

 protected:
  QString textFromValue(int value) const override;
  int valueFromText(const QString& text) const override;
  QValidator::State validate(QString& text, int& pos) const override;

 private:
  CMidiNoteEdit* edit_;
};

class ImportPresetOptions {
 public:
  // The widgets are made as children of parent; the caller lays them out
  // with AddTo.
  explicit ImportPresetOptions(QWidget* parent);
  // Sample options in one grid, preset options in another.
  void AddSampleOptionsTo(QGridLayout* grid, int row);
  void AddPresetOptionsTo(QGridLayout* grid, int row);
  // The "Sample Options" group and the preset frame, one under the other.
  void AddGroupsTo(QBoxLayout* layout);
  // Runs update whenever the user changes what the enabled states depend on.
  void OnPresetChoice(QObject* context, std::function<void()> update);

  void ToMap(PersistentDialog& d) const;
  void FromMap(PersistentDialog& d, bool withName);
  // The enabled states for a list of rowCount samples.
  void Enable(int rowCount);

  CValueCombo* normalize;
  CValueCombo* autoloop;
  QCheckBox* buildPreset;
  QLabel* nameLabel;
  QLineEdit* name;
  QLabel* placementLabel;
  CValueCombo* placement;
  QLabel* startLabel;
  CNoteSpin* start;
  QLabel* stretchLabel;
  CValueCombo* stretch;
  QCheckBox* singleVoice;

  static constexpr char16_t kNewPreset[] = u"New Preset";
};
