#pragma once
// The main frame's status bar: the prompt texts, the memory the bank holds,
// CPU and disk load meters that turn red for at least half a second when the
// engine runs out of time or the streaming falls behind, the sounding voices,
// the " MIDI " indicator while Ctrl+Alt is held, the MIDI channel and the
// current node's description. A 100 ms timer of the frame refreshes it.
#include <QLabel>
#include <QStaticText>
#include <QStatusBar>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/CorvelCommandTarget.h"

class CorvelFrameNodeUi;
class CorvelNexus;
class QPainter;

// Indicator ids of the panes; their texts come through the frame's route.
enum CorvelStatusIndicator : int {
  kIndicatorChannel = 53248,
  kIndicatorDescription = 53249,
  kIndicatorVoices = 53250,
  kIndicatorMemory = 53252,
  kIndicatorMidi = 53254,
};

class CCorvelStatusBar : public QStatusBar {
 public:
  // Pane indices after the stretching prompt pane 0.
  enum Pane { kPaneMemory = 1, kPaneCpu, kPaneDisk, kPaneVoices, kPaneMidi, kPaneChannel, kPaneDescription, kPanes };
  static constexpr int kMeterWidth = 80;
  static constexpr int kOverloadMs = 500;
  // Below this the CPU meter's changes do not count as movement.
  static constexpr int kQuietCpuPercent = 5;

  explicit CCorvelStatusBar(QWidget* parent);

  // One tick: reads and resets the engine's peaks; repaints a meter only when
  // what it draws changed (its bar's width in pixels or its red state), the
  // voice pane only when its count did.
  // Says whether the meters move: a pane changed, voices sound or a meter is red.
  bool UpdateMeters(CorvelNexus* hub);
  // Asks the route for each indicator's state, as the idle update does; a
  // disabled indicator shows no text. Says whether a pane's text changed.
  bool UpdateIndicators(const std::function<CorvelCommandUpdate(int)>& route);
  // Draws a meter: the label, white on red when overloaded, then a grey bar
  // of load percent of the rest of the pane.
  void DrawMeter(QPainter* painter, const QRect& rect, const QString& label, int load, bool overloaded) const;
  // The width in pixels of the bar DrawMeter draws for load in rect.
  int MeterBarWidth(const QRect& rect, const QString& label, int load) const;

  QString PaneText(int pane) const;
  QWidget* PaneWidget(int pane) const { return panes_[static_cast<size_t>(pane)]; }
  int CpuLoad() const { return cpuLoad_; }
  bool CpuOverloaded() const { return cpuOverloaded_; }
  int DiskLoad() const { return diskLoad_; }
  bool DiskOverloaded() const { return diskOverloaded_; }
  // How often each meter was invalidated and the voice pane set: a tick that
  // changes nothing repaints nothing.
  int MeterInvalidations(int pane) const { return invalidations_[static_cast<size_t>(pane)]; }
  int VoiceTextSets() const { return voiceSets_; }
  // Milliseconds of a clock; tests set their own.
  void SetTickSource(std::function<int32_t()> ticks) { ticks_ = std::move(ticks); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The width a prompt has beside the shown panes, the description pane counted or not.
  int PromptRoom(bool withDescription) const;

 private:
  void FitPrompt(const QString& message);
  bool SetIndicator(int pane, const QString& text, bool enabled);
  // The meter's label, laid out once: an idle engine's meter wobbles, and
  // each repaint would shape the same text again.
  const QStaticText& MeterLabel(const QString& label) const;
  // Invalidates a meter pane when its bar or red state would draw otherwise.
  void ShowMeter(int pane, int load, bool red);
  int32_t Now() const;

  std::vector<QWidget*> panes_;
  std::vector<QString> texts_;
  std::function<int32_t()> ticks_;
  int cpuLoad_ = 0;
  int32_t cpuOverloadEnd_ = 0;
  bool cpuOverloaded_ = false;
  int diskLoad_ = 0;
  int32_t diskOverloadEnd_ = 0;
  bool diskOverloaded_ = false;
  std::vector<int> invalidations_;
  // CPU, disk: the load last invalidated for; compared by the bar it draws in
  // the pane as it is now, so a resize in between misses nothing.
  int shownLoad_[2] = {-100, -100};
  bool shownRed_[2] = {};
  mutable QStaticText labels_[2];
  mutable QFont labelFont_;
  int voiceSets_ = 0;
  int height_ = 0;
};

// The frame's rules for the indicators it answers itself: the description
// of the current node, the memory in use (only when the hub says it changed)
// and the modifier indicator.
class CorvelStatusPaneRules : public CorvelCommandTarget {
 public:
  CorvelStatusPaneRules(std::function<CorvelNexus*()> hub, std::function<CorvelFrameNodeUi*()> current,
                        std::function<bool()> modifierHeld)
      : hub_(std::move(hub)), current_(std::move(current)), modifier_(std::move(modifierHeld)) {}
  bool OnCommand(int) override { return false; }
  bool OnUpdateCommand(CorvelCommandUpdate* update) override;
  // The memory pane's text: the sample memory and the streaming buffers.
  static QString MemoryText(CorvelNexus* hub);

 private:
  std::function<CorvelNexus*()> hub_;
  std::function<CorvelFrameNodeUi*()> current_;
  std::function<bool()> modifier_;
};
