#pragma once
// The Preferences sheet: four pages, each loaded with the live state by the
// instrument bridge, each applying its own values when the user presses OK
// or Apply. Applied settings cannot be taken back: after a page applied, the
// sheet's Cancel (and its window's close) is gone. Every control carries its
// dialog id as its object name, so that a page's control is found by id.
#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "host/hub/CorvelNexus.h"

class CCorvelInstrumentUiBridge;
class CCorvelDoc;
class CCorvelCurveControl;
class CMidiInputComboBox;
class CRestrictedEdit;
class CorvelUpDown;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class CVostraneMidiInputWin;

inline constexpr int kCorvelControllerSlots = 23;

struct CorvelAudioPageValues {
  int sampleBuffers = 16;
  double prerollSeconds = 0.5;
  bool highQualityInterpolation = false;
  bool streaming = false;
  int cpuCap = 10;
  int headroomDb = -15;
  int bufferSize = 10;
  int sampleRate = 0;
  int audioType = 0;  // 0 the ALSA output, 1 a JACK driver, 2 the plug-in's host
  int asioIndex = 0;
  int outputBuses = 1;
  bool optimalBufferSize = false;
  bool multipleProcessors = false;
  int processors = 1;
};

struct CorvelMidiPageValues {
  bool receiveProgramChanges = true;
  bool externalTempo = false;
  std::array<CVostraneMidiInputWin*, 4> inputs{};
  CVostraneMidiInputWin* livetrace = nullptr;
  int velocityCurve = 0;  // 0..23
  int volumeCurve = 0;    // 0..2
  int volumeSensitivity = 0;  // 0..31
  int presetTempoChannel = -1;  // 1-based, 0 off
};

struct CorvelControllerPageValues {
  std::array<int, kCorvelControllerSlots> numbers{};
};

struct CorvelOtherPageValues {
  bool loadLastFile = false;
  bool autoClearClipIndicators = false;
  bool expandTreeItemsWhenSelected = true;
  bool selectPresetInMultiMode = false;
  bool clearHistoryWhenSaving = false;
  int historySize = 100;  // 1..500
  std::u16string recordingDirectory;
  std::u16string audioEditor;
  int knobTracking = 0;  // 0 rotary, 1 horizontal, 2 vertical
};

// The rows every controller list is made of: "Off", "Pitch Wheel",
// "Channel Pressure", then controllers 0..127 as "%03d (name)".
struct CorvelControllerRow {
  int stringId;
  int value;
  bool switchRow;  // listed by the footswitch and thumbswitch slots too
};
const std::vector<CorvelControllerRow>& CorvelControllerRows();
QString CorvelControllerRowText(const CorvelControllerRow& row);
// What "&Use Defaults" selects for a slot.
int CorvelDefaultControllerNumber(int slot);

class CCorvelSettingsPropertySheet;

// One page: its controls, made when the page is first shown, and the
// framework's operations on them.
class CCorvelSettingsPage {
 public:
  CCorvelSettingsPage(CCorvelSettingsPropertySheet* sheet, CCorvelInstrumentUiBridge* bridge)
      : sheet_(sheet), bridge_(bridge) {}
  virtual ~CCorvelSettingsPage() = default;
  virtual QString Caption() const = 0;
  virtual int DialogId() const = 0;
  // The page's window with its controls, made once (with the sheet's).
  QWidget* Create(QWidget* parent);
  QWidget* Window() const { return page_; }
  // The page in front: the first time, the controls are filled from the
  // fields; then OnSetActive.
  void Activate();
  // Whether the page has been shown: only such a page takes its values from
  // its controls and applies them.
  bool Shown() const { return shown_; }
  // The fields to and from the controls; false when a typed value is refused.
  virtual bool DoDataExchange(bool toFields) = 0;
  virtual void OnSetActive();
  virtual bool OnKillActive();
  // Applies the values (OK and Apply).
  virtual void OnOK() = 0;

  // The page's control of a dialog id.
  template <class W>
  W* Control(int id) const;

 protected:
  virtual void BuildControls(QWidget* page) = 0;
  CCorvelDoc* Document() const;
  CorvelNexus* Hub() const;
  bool PluginBuild() const;
  // Cancel and Close are gone once anything was applied; hint 12 tells the views.
  void Applied();
  // Takes the focus from the page's controls so that a pending check of the
  // field being left runs.
  void DropFocus();
  CCorvelSettingsPropertySheet* sheet_;
  CCorvelInstrumentUiBridge* bridge_;
  QWidget* page_ = nullptr;
  bool shown_ = false;
};

class CCorvelAudioPropertiesPage : public CCorvelSettingsPage, public CorvelNexusObserver {
 public:
  static constexpr const auto& kSampleRates = kCorvelOfferedSampleRates;
  static constexpr const auto& kBufferSizes = kCorvelOfferedBufferSizes;

  CCorvelAudioPropertiesPage(CCorvelSettingsPropertySheet* sheet, CCorvelInstrumentUiBridge* bridge);
  ~CCorvelAudioPropertiesPage() override;
  QString Caption() const override { return QStringLiteral("Audio"); }
  int DialogId() const override { return 117; }
  bool DoDataExchange(bool toFields) override;
  void OnSetActive() override;
  bool OnKillActive() override;
  void OnOK() override;
  void Update(CorvelNexus* hub, CorvelNexusEvent event) override;

  void FillBufferSizes(int rate);
  void UpdateControlStates();
  // The line under the device's lists that says, while the JACK driver is
  // chosen, that the server's rate and period apply.
  static constexpr int kServerNote = 9101;
  // Whether the chosen type is the JACK driver, whose server owns the rate and
  // the period; and that server's rate and period, when one answers.
  bool JackChosen() const;
  bool ServerFormat(int* rate, int* period) const;
  // The render threads the values ask for on a machine of processors.
  int ThreadCount(int machineProcessors) const;
  // The size the driver prefers at a rate: the open JACK driver's period cut
  // into blocks, else 128.
  int PreferredBufferSize(int rate) const;

  CorvelAudioPageValues values;

 protected:
  void BuildControls(QWidget* page) override;

 private:
  void FillTypeList();
  int SelectedTypeData() const;
  // The rate and buffer lists for the chosen type: every rate and size the
  // page offers, or under JACK the server's own alone.
  void FillRates();
  void FillForType();
  bool controlsFilled_ = false;
  int initialAudioType_ = 0;
  int initialAsioIndex_ = 0;
  bool observing_ = false;
};

class CCorvelMidiPropertiesPage : public CCorvelSettingsPage {
 public:
  static constexpr int kPortPickers[4] = {556, 558, 641, 642};
  static constexpr int kLivetracePicker = 562;

  using CCorvelSettingsPage::CCorvelSettingsPage;
  QString Caption() const override { return QStringLiteral("MIDI"); }
  int DialogId() const override { return 116; }
  bool DoDataExchange(bool toFields) override;
  void OnSetActive() override;
  bool OnKillActive() override;
  void OnOK() override;
  CorvelMidiPageValues values;

 protected:
  void BuildControls(QWidget* page) override;

 private:
  void ShowTempoChannel(int channel);
  void UpdateTempoControls();
  bool controlsFilled_ = false;
};

class CCorvelControllerPropertiesPage : public CCorvelSettingsPage {
 public:
  static constexpr int kCombos[kCorvelControllerSlots] = {567, 569, 571, 572, 573, 574, 575, 576, 577, 578, 579, 580,
                                                          581, 582, 583, 584, 585, 586, 587, 588, 589, 590, 591};
  using CCorvelSettingsPage::CCorvelSettingsPage;
  QString Caption() const override { return QStringLiteral("Controllers"); }
  int DialogId() const override { return 115; }
  bool DoDataExchange(bool toFields) override;
  void OnOK() override;
  // "&Use Defaults": each list shows its slot's default; nothing is applied.
  void OnUseDefaults();
  CorvelControllerPageValues values;

 protected:
  void BuildControls(QWidget* page) override;

 private:
  bool controlsFilled_ = false;
};

class CCorvelOtherPropertiesPage : public CCorvelSettingsPage {
 public:
  using CCorvelSettingsPage::CCorvelSettingsPage;
  QString Caption() const override { return QStringLiteral("Other Settings"); }
  int DialogId() const override { return 1228; }
  bool DoDataExchange(bool toFields) override;
  void OnOK() override;
  void OnBrowseRecordingFolder();
  void OnLocateAudioEditor();
  // "Clear &Now": the undo history goes at once, whatever the sheet does next.
  void OnClearNow();
  CorvelOtherPageValues values;

 protected:
  void BuildControls(QWidget* page) override;
};

class CCorvelSettingsPropertySheet : public QDialog {
 public:
  CCorvelSettingsPropertySheet(CCorvelInstrumentUiBridge* bridge, QWidget* owner);
  ~CCorvelSettingsPropertySheet() override;

  // Shows the pages and runs modally; OK applies every page that was shown.
  int DoModal();
  // OK without closing: the page shown gives up its values, then every page
  // that was shown applies (all of them when the sheet has no windows, as a
  // script plays it). False when the page shown refused a value.
  bool Commit();
  // The Apply button.
  bool Apply() { return Commit(); }
  // What a page calls once it applied: Cancel is gone from then on.
  void DisableCancel();
  bool CancelDisabled() const { return cancelDisabled_; }
  // A shown page marks itself changed: Apply becomes available.
  void SetModified();
  // Builds the tabs with the start page (DoModal does it; tests that look at
  // the sheet call it themselves), and shows the page of an index.
  void BuildPages();
  void SetActivePage(int index);
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* ApplyButton() const { return apply_; }

  CCorvelAudioPropertiesPage audio;
  CCorvelMidiPropertiesPage midi;
  CCorvelControllerPropertiesPage controllers;
  CCorvelOtherPropertiesPage other;
  std::vector<CCorvelSettingsPage*> Pages() { return {&audio, &midi, &controllers, &other}; }

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* e) override;

 private:
  QTabWidget* tabs_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* apply_ = nullptr;
  int active_ = -1;
  bool cancelDisabled_ = false;
  bool switching_ = false;
};

template <class W>
W* CCorvelSettingsPage::Control(int id) const {
  return page_ ? page_->findChild<W*>(QString::number(id)) : nullptr;
}

// In place of the modal run: the script gets the loaded sheet and plays the
// user (changes values, calls Commit for OK or leaves it for Cancel). Null
// puts the real run back.
using CorvelPreferencesScript = std::function<void(CCorvelSettingsPropertySheet&)>;
void CorvelSetPreferencesScript(CorvelPreferencesScript script);
