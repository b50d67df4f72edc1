#pragma once
// The Preferences sheet: four pages, each loaded with the live state by the
// instrument bridge, each applying its own values when the sheet commits it
// (OK). Applied settings cannot be taken back: after a page applied, the
// sheet's Cancel is disabled. The pages here are plain forms over their
// values; their richer controls come with the settings dialogs.
#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

class CCorvelInstrumentUiBridge;
class CCorvelDoc;
class CVostraneMidiInputWin;
class QPushButton;
class QTabWidget;

inline constexpr int kCorvelControllerSlots = 23;

struct CorvelAudioPageValues {
  bool streaming = true;
  int sampleBuffers = 64;
  double prerollSeconds = 0.0;
  bool highQualityInterpolation = false;
  int cpuCap = 60;
  int headroomDb = 0;
  int bufferSize = 128;
  int sampleRate = 44100;
  int audioType = 0;  // 0 DirectSound, 1 ASIO
  int asioIndex = 0;
  bool optimalBufferSize = true;
  bool multipleProcessors = false;
  int processors = 1;
};

struct CorvelMidiPageValues {
  std::array<CVostraneMidiInputWin*, 4> inputs{};
  CVostraneMidiInputWin* livetrace = nullptr;
  bool receiveProgramChanges = true;
  bool externalTempo = false;
  int velocityCurve = 0;  // 0..23
  int volumeCurve = 0;    // 0..2
  int volumeSensitivity = 31;  // 0..31
  int presetTempoChannel = 1;  // 1-based
};

struct CorvelControllerPageValues {
  std::array<int, kCorvelControllerSlots> numbers{};
};

struct CorvelOtherPageValues {
  bool loadLastFile = true;
  bool autoClearClipIndicators = false;
  bool expandTreeItemsWhenSelected = false;
  bool selectPresetInMultiMode = true;
  int knobTracking = 0;  // 0 rotary, 1 horizontal, 2 vertical
  bool clearHistoryWhenSaving = false;
  int historySize = 1;  // 1..500
  std::u16string recordingDirectory;
  std::u16string audioEditor;
};

class CCorvelSettingsPropertySheet;

// One page: its caption, its form and what it does on OK.
class CCorvelSettingsPage {
 public:
  CCorvelSettingsPage(CCorvelSettingsPropertySheet* sheet, CCorvelInstrumentUiBridge* bridge)
      : sheet_(sheet), bridge_(bridge) {}
  virtual ~CCorvelSettingsPage() = default;
  virtual QString Caption() const = 0;
  virtual int DialogId() const = 0;
  // The page's form, made from its values when the sheet is shown; the
  // form's edits write straight into the values.
  virtual QWidget* CreateForm(QWidget* parent) = 0;
  // Applies the values and tells the views (hint 12).
  virtual void OnOK() = 0;

 protected:
  CCorvelDoc* Document() const;
  void Applied();
  CCorvelSettingsPropertySheet* sheet_;
  CCorvelInstrumentUiBridge* bridge_;
};

class CCorvelAudioPropertiesPage : public CCorvelSettingsPage {
 public:
  using CCorvelSettingsPage::CCorvelSettingsPage;
  QString Caption() const override { return QStringLiteral("Audio"); }
  int DialogId() const override { return 117; }
  QWidget* CreateForm(QWidget* parent) override;
  void OnOK() override;
  CorvelAudioPageValues values;
  // The thread count the values ask for on a machine of processors.
  int ThreadCount(int machineProcessors) const;
};

class CCorvelMidiPropertiesPage : public CCorvelSettingsPage {
 public:
  using CCorvelSettingsPage::CCorvelSettingsPage;
  QString Caption() const override { return QStringLiteral("MIDI"); }
  int DialogId() const override { return 116; }
  QWidget* CreateForm(QWidget* parent) override;
  void OnOK() override;
  CorvelMidiPageValues values;
};

class CCorvelControllerPropertiesPage : public CCorvelSettingsPage {
 public:
  using CCorvelSettingsPage::CCorvelSettingsPage;
  QString Caption() const override { return QStringLiteral("Controllers"); }
  int DialogId() const override { return 115; }
  QWidget* CreateForm(QWidget* parent) override;
  void OnOK() override;
  CorvelControllerPageValues values;
};

class CCorvelOtherPropertiesPage : public CCorvelSettingsPage {
 public:
  using CCorvelSettingsPage::CCorvelSettingsPage;
  QString Caption() const override { return QStringLiteral("Other Settings"); }
  int DialogId() const override { return 1228; }
  QWidget* CreateForm(QWidget* parent) override;
  void OnOK() override;
  CorvelOtherPageValues values;
};

class CCorvelSettingsPropertySheet : public QDialog {
 public:
  CCorvelSettingsPropertySheet(CCorvelInstrumentUiBridge* bridge, QWidget* owner);
  ~CCorvelSettingsPropertySheet() override;

  // Shows the pages and runs modally; OK commits every page.
  int DoModal();
  // Each page's OnOK, in page order.
  void Commit();
  // What a page calls once it applied: Cancel is gone from then on.
  void DisableCancel();
  bool CancelDisabled() const { return cancelDisabled_; }
  // Builds the tabs from the pages' values (DoModal does it; tests that only
  // look at the sheet call it themselves).
  void BuildPages();

  CCorvelAudioPropertiesPage audio;
  CCorvelMidiPropertiesPage midi;
  CCorvelControllerPropertiesPage controllers;
  CCorvelOtherPropertiesPage other;
  std::vector<CCorvelSettingsPage*> Pages() { return {&audio, &midi, &controllers, &other}; }

 private:
  QTabWidget* tabs_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool cancelDisabled_ = false;
};

// In place of the modal run: the script gets the loaded sheet and plays the
// user (changes values, calls Commit for OK or leaves it for Cancel). Null
// puts the real run back.
using CorvelPreferencesScript = std::function<void(CCorvelSettingsPropertySheet&)>;
void CorvelSetPreferencesScript(CorvelPreferencesScript script);
