#pragma once
// The record panel shared by the two dialogs that record the audio input:
// the input pair, the monitor switch, the input level with a meter per
// channel, Record, Stop and Play, the recording's clock, the disk budget and
// the blinking "Recording" label. The hub's acquisition manager makes the
// recording; the take stays with it when the dialog closes, and the
// has-recorded flag tells the opener that one was made. A subclass lays the
// panel out, names its settings and may replace the four capture steps.
#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

#include "app/CorvelAsioMessage.h"
#include "controls/CDibMeter.h"
#include "controls/CDibTextDisplay.h"
#include "dialogs/PersistentDialog.h"
#include "host/hub/CorvelNexus.h"

class AcquisitionManager;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

// Skins of the record panel, drawn by the program.
enum CorvelRecordSkinId : int {
  kSkinRecordColon = 390,
  kSkinRecordPoint = 392,
  kSkinRecordMeter = 394,
  kSkinRecordScale = 401,
};

// One channel of the record input's level: the engine's input peak in dB.
class CCorvelRecordMeter : public CDibBarMeter {
 public:
  explicit CCorvelRecordMeter(int channel, QWidget* parent = nullptr);
  void SetHub(CorvelNexus* hub) { hub_.store(hub, std::memory_order_release); }
  int Channel() const { return channel_; }
  // The refresher's thread: the left meter takes a new snapshot of both
  // peaks and asks the audio thread for a new measurement; each meter then
  // shows its channel's. False without a hub or an engine.
  bool GetLevels(float& level, float& peak) override;
  // The upper decibels take most of the bar.
  float MapPosition(float t) override { return t * t * t * t; }

 private:
  int channel_;
  std::atomic<CorvelNexus*> hub_{nullptr};
};

class CRecordColonDisplay : public CDibIndicator {
 public:
  explicit CRecordColonDisplay(QWidget* parent = nullptr) : CDibIndicator(kSkinRecordColon, 0, 1, parent) {}
};

class CRecordPointDisplay : public CDibIndicator {
 public:
  explicit CRecordPointDisplay(QWidget* parent = nullptr) : CDibIndicator(kSkinRecordPoint, 0, 1, parent) {}
};

// The level value v of the slider (+10 at the top, -96 at the bottom) in dB:
// piecewise linear through (-96,-96) (-92,-70) (-70,-50) (-48,-20) (0,0) (10,10).
// Whether the hub's input pair may be recorded from, with its name: only the
// maker's own hardware tells which of its inputs are there, any other
// driver's pairs all are.
bool RecordInputAvailable(const CorvelNexus* hub, int pair, std::u16string* name);
float RecordLevelToDecibels(int level);
// The record input's linear gain for a level value.
float RecordLevelToGain(int level);
// The clock's three texts (minutes, seconds, hundredths) for a length in frames.
struct RecordClockText {
  std::u16string minutes, seconds, hundredths;
};
RecordClockText FormatRecordClock(int64_t frames, int sampleRate);
// Half the bytes free to the user on the folder's volume, at most 1 GiB; 0
// when the volume cannot be asked.
int64_t RecordDiskBudget(const std::u16string& folder);
int64_t RecordDiskBudgetFromFree(uintmax_t freeBytes);
// The message that tells why a take ended early, from the manager's status
// and whether the writer fell behind the input: each cause its own text.
int RecordFailureMessage(int status, bool overrun);

class CAcquireRecordDialogBase : public QDialog,
                                 public PersistentDialog,
                                 public AsioMessageObserver,
                                 public CorvelNexusObserver {
 public:
  static constexpr int kTimerMs = 10;
  static constexpr int kBytesPerFrame = 8;
  static constexpr int64_t kMostBudget = int64_t{1} << 30;
  static constexpr int kMeterInterval = 100;
  static constexpr int kLevelMinimum = -96;
  static constexpr int kLevelMaximum = 10;

  // templateId: which dialog (the caption and the layout are the subclass's).
  CAcquireRecordDialogBase(int templateId, AcquisitionManager* manager, QWidget* parent);
  ~CAcquireRecordDialogBase() override;

  int TemplateId() const { return templateId_; }
  bool HasRecorded() const { return hasRecorded_; }
  AcquisitionManager* Manager() const { return manager_; }
  CorvelNexus* Hub() const;

  // The four capture steps a subclass may replace.
  virtual bool StartCapture();
  virtual bool StopCapture();
  virtual void UpdateControls();
  virtual bool IsCaptureFinished();

  // Fills the controls once, before the dialog is first shown.
  void InitDialog();
  void FillInputList();
  void UpdateTimeDisplay();
  // The clock's minutes, seconds and hundredths for a length in frames.
  void ShowClock(int64_t frames);
  void UpdateFreeSpaceDisplay(int64_t remaining);
  // Frames recorded so far while recording, else the finished take's.
  int64_t RecordedLength() const;
  int64_t RemainingBudget() const { return diskBudget_ - kBytesPerFrame * RecordedLength(); }
  int64_t DiskBudget() const { return diskBudget_; }
  void ComputeDiskBudget();
  // In place of the volume's: a quota the caller sets (and tests).
  void SetDiskBudget(int64_t bytes) { diskBudget_ = bytes; }
  bool Recording() const;
  bool AuditionPlaying() const;

  // The handlers, as the controls and the timer call them.
  void OnRecord();
  void OnStop();
  void OnPlay();
  void OnMonitor();
  void OnInputChange();
  void OnLevelScroll(int position);
  void OnActivateApp();
  void OnTimer();
  // The selected item's pair index, -1 with none.
  int SelectedInputPair() const;
  // The level value v the slider stands at.
  int SliderLevel() const;
  // Moves the slider to v (held to its range) and sets the gain from it.
  void ApplyLevel(int level);

  // Observers: a driver reset rebuilds the inputs; the audio's start and
  // stop run and hold the meters.
  void Update(AsioMessageSubject* subject, AsioMessage message) override;
  void Update(CorvelNexus* subject, CorvelNexusEvent event) override;
  // Where the driver's messages come from; the program's application when
  // none is set.
  static void SetAsioSubject(AsioMessageSubject* subject);

  // Closing: Done, Escape or the window's close (refused while recording).
  void accept() override;
  void reject() override;

  QComboBox* InputList() const { return input_; }
  QCheckBox* MonitorBox() const { return monitor_; }
  QSlider* LevelSlider() const { return level_; }
  QPushButton* RecordButton() const { return record_; }
  QPushButton* StopButton() const { return stop_; }
  QPushButton* PlayButton() const { return play_; }
  QPushButton* DoneButton() const { return done_; }
  QLabel* FreeSpaceLabel() const { return freeSpace_; }
  QLabel* RecordingLabel() const { return recordingLabel_; }
  CCorvelRecordMeter* Meter(int channel) const { return channel ? right_ : left_; }
  CRecordTimeDisplay* MinutesDisplay() const { return minutes_; }
  CRecordTimeDisplay* SecondsDisplay() const { return seconds_; }
  CRecordTimeDisplay* HundredthsDisplay() const { return hundredths_; }
  PeriodicRefresher& Refresher() { return refresher_; }
  QTimer* Timer() const { return timer_; }
  bool CloseAllowed() const { return !Recording(); }

 protected:
  // The subclass's part of the first fill, after the panel's.
  virtual void OnInitDialog() {}
  void showEvent(QShowEvent* e) override;
  // The widgets a subclass lays out.
  QWidget* MeterPlace(int channel) const { return channel ? rightPlace_ : leftPlace_; }
  QLabel* ScaleIcon() const { return scale_; }
  QFrame* TimePanel() const { return timePanel_; }
  // Puts the meters with their scale and the level slider into one row.
  QWidget* MakeLevelRow(const QString& label);
  void SetHasRecorded() { hasRecorded_ = true; }
  void ShowRecordingLabel(bool show);
  void SetDefaultButton(QPushButton* button);
  // The panel's settings both dialogs keep: "Input", "Monitor" and "Level"
  // into the maps, and from them onto the controls and the engine.
  void StoreRecordPanel();
  void ApplyRecordPanel();

 private:
  void CloseWork();

  int templateId_;
  AcquisitionManager* manager_;
  QWidget* leftPlace_;
  QWidget* rightPlace_;
  CCorvelRecordMeter* left_;
  CCorvelRecordMeter* right_;
  QLabel* scale_;
  PeriodicRefresher refresher_{kMeterInterval};
  QFrame* timePanel_;
  CRecordTimeDisplay* minutes_;
  CRecordColonDisplay* colon_;
  CRecordTimeDisplay* seconds_;
  CRecordPointDisplay* point_;
  CRecordTimeDisplay* hundredths_;
  QSlider* level_;
  QCheckBox* monitor_;
  QComboBox* input_;
  QPushButton* stop_;
  QPushButton* record_;
  QPushButton* play_;
  QPushButton* done_;
  QLabel* freeSpace_;
  QLabel* recordingLabel_;
  QTimer* timer_;
  QString freeSpaceTemplate_;
  int64_t diskBudget_ = 0;
  bool hasRecorded_ = false;
  bool initialized_ = false;
  bool closed_ = false;
  bool wasPlaying_ = false;
  int spaceTicks_ = 0;
  int blinkTicks_ = 0;
  AsioMessageSubject* asioSubject_ = nullptr;
};
