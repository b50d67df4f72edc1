/*
 * Drives a dialog that records, stops and plays back a take through the acquisition manager it is
 * handed. The constructor makes the widgets and attaches to the driver and the hub, InitDialog
 * fills and starts them at the first show, and CloseWork saves the settings and stops them on
 * closing. In between, a 10 ms timer polls the manager: from its state the dialog moves the clock,
 * refreshes the free-space text, blinks the label and ends a recording that has used up its disk
 * budget. The meters run beside this on a refresher of their own, reading the engine's atomic
 * peaks.
 */
#include "dialogs/CAcquireRecordDialogBase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/BusyCursor.h"
#include "app/CorvelExplorerApp.h"
#include "app/CorvelIcons.h"
#include "app/CorvelMessageBox.h"
#include "app/CorvelWindowUtils.h"
#include "controls/CorvelSkins.h"
#include "dialogs/CorvelDialogFields.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"
#include "engine/core/CorvelRTAudition.h"
#include "host/audio/CorvelASIO.h"
#include "host/hub/AcquisitionManager.h"
#include "os/OsAsioDriver.h"
#include "resources/CorvelResources.h"
#include "samples/CorvelSample.h"

namespace {
constexpr int kRecordingNoMemoryMessage = 125;
constexpr int kRecordingOverrunMessage = 9125;
constexpr int kRecordingWriteFailedMessage = 9126;
constexpr QRgb kPanelColour = qRgb(16, 0, 0);
constexpr int kSpaceTicks = 30;  // 300 ms
constexpr int kBlinkTicks = 70;  // 700 ms
// Lower end of both the meters' range and the printed scale; the marks line up with the bars only
// while the two share it.
constexpr float kMeterFloor = -96.0f;

// Read once, in the dialog's constructor, so it has to be set before the dialog is made.
AsioMessageSubject* gAsioSubject = nullptr;

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// The skins of the clock's separators, the meter and its scale.
QImage SeparatorSkin(bool colon) {
  const int w = 12, h = 46;
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(kPanelColour);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xff, 0x50, 0x30));
  if (colon) {
    p.drawEllipse(QRectF(4, 14, 4, 4));
    p.drawEllipse(QRectF(4, 30, 4, 4));
  } else {
    p.drawEllipse(QRectF(4, 39, 4, 4));
  }
  return image;
}

// Two frames side by side, unlit and lit, the bar running upwards.
QImage MeterSkin() {
  const int w = 10, h = 120;
  QImage image(2 * w, h, QImage::Format_RGB32);
  QPainter p(&image);
  for (int frame = 0; frame < 2; ++frame) {
    p.fillRect(QRect(frame * w, 0, w, h), QColor(0x10, 0x14, 0x10));
    // Every second row stays dark, which breaks the bar into segments.
    for (int y = 0; y < h; y += 2) {
      const double t = 1.0 - static_cast<double>(y) / h;  // 1 at the top
      // The limits are heights on the bar, not decibels. Under the meter's fourth-power curve 0.93
      // lies at about -1.7 dB and 0.75 at about -6.7 dB.
      QColor c = t > 0.93 ? QColor(0xff, 0x30, 0x20) : t > 0.75 ? QColor(0xf0, 0xd0, 0x20) : QColor(0x30, 0xd0, 0x40);
      if (frame == 0) c = c.darker(450);
      p.fillRect(QRect(frame * w + 1, y, w - 2, 1), c);
    }
  }
  return image;
}

// The dB marks beside the meters, at the places the meters' curve gives them.
QImage ScaleSkin() {
  const int w = 20, h = 126;
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setPen(QColor(0x30, 0x30, 0x30));
  QFont f = p.font();
  f.setPixelSize(7);
  p.setFont(f);
  // The scale is 126 pixels high against the meter's 120; the 3 spare pixels at each end make room
  // for the outermost figures.
  const int top = 3, travel = h - 6;
  for (int db : {0, -3, -6, -12, -24}) {
    // The same curve as CCorvelRecordMeter::MapPosition: -24 dB gives t = 72 / 96 = 0.75, whose
    // fourth power is 0.316, so its mark falls 82 pixels below the top one, at y = 85. A change of
    // the curve has to be made in both places.
    const double t = (db - kMeterFloor) / -kMeterFloor;
    const int y = top + static_cast<int>(std::lround((1.0 - std::pow(t, 4.0)) * travel));
    p.drawLine(0, y, 3, y);
    p.drawText(QRect(4, y - 4, w - 4, 8), Qt::AlignLeft | Qt::AlignVCenter, QString::number(-db));
  }
  return image;
}

// Runs once per process, through the static's initializer, and leaves alone a skin that is already
// registered. Both the dialog and the meter call it first, the meter even inside its base-class
// argument, because the controls name these skins when they are constructed.
void EnsureRecordSkins() {
  static const bool done = [] {
    if (CorvelSkinBitmap(kSkinRecordColon).isNull()) CorvelRegisterSkin(kSkinRecordColon, [] { return SeparatorSkin(true); });
    if (CorvelSkinBitmap(kSkinRecordPoint).isNull()) CorvelRegisterSkin(kSkinRecordPoint, [] { return SeparatorSkin(false); });
    if (CorvelSkinBitmap(kSkinRecordMeter).isNull()) CorvelRegisterSkin(kSkinRecordMeter, MeterSkin);
    if (CorvelSkinBitmap(kSkinRecordScale).isNull()) CorvelRegisterSkin(kSkinRecordScale, ScaleSkin);
    return true;
  }();
  (void)done;
}

// A red dot where the program has no record icon of its own.
QIcon RecordIcon() {
  QIcon icon = CorvelLoadIcon(329);
  if (!icon.isNull()) return icon;
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QColor(0x80, 0, 0));
  p.setBrush(QColor(0xe0, 0x20, 0x20));
  p.drawEllipse(QRectF(3, 3, 10, 10));
  return QIcon(pixmap);
}

// Tries the program's own icon first; when that is null it draws a square for stop or a
// right-pointing triangle otherwise.
QIcon FallbackIcon(int id, bool stop) {
  QIcon icon = CorvelLoadIcon(id);
  if (!icon.isNull()) return icon;
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x20, 0x20, 0x20));
  if (stop)
    p.drawRect(QRectF(4, 4, 8, 8));
  else
    p.drawPolygon(QPolygonF({QPointF(5, 3), QPointF(13, 8), QPointF(5, 13)}));
  return QIcon(pixmap);
}

// The meters' placeholder: its child fills it.
QWidget* MakePlace(QWidget* parent) {
  // With zero margins the meter that InitDialog adds covers the whole place.
  auto* place = new QWidget(parent);
  auto* box = new QVBoxLayout(place);
  box->setContentsMargins(0, 0, 0, 0);
  place->setMinimumSize(10, 90);
  return place;
}
}  // namespace

// --- meter --------------------------------------------------------------------------------

CCorvelRecordMeter::CCorvelRecordMeter(int channel, QWidget* parent)
    : CDibBarMeter((EnsureRecordSkins(), kSkinRecordMeter), 2, kMeterFloor, 0.0f, false, 2, 2, 100, 0, parent),
      channel_(channel) {}

// Channel 0 copies both live peaks into inputLevels and channel 1 only reads that copy. If the
// right meter read the live peaks itself, it could find them already cleared at the left meter's
// request. Without the left meter the right one would therefore stand still.
bool CCorvelRecordMeter::GetLevels(float& level, float& peak) {
  CorvelNexus* hub = hub_.load(std::memory_order_acquire);
  CCorvelEngine* engine = hub ? hub->Engine() : nullptr;
  if (!engine) return false;
  if (channel_ == 0) {
    for (int c = 0; c < 2; ++c)
      engine->inputLevels[c].store(engine->inputPeaks[c].load(std::memory_order_relaxed), std::memory_order_relaxed);
    // Asked for after the copy, since a clear before it could lose the peak just measured.
    engine->clearPeaksRequest.store(true, std::memory_order_release);
  }
  const float v = engine->inputLevels[channel_ ? 1 : 0].load(std::memory_order_relaxed);
  // Zero has no logarithm, so silence is shown as the floor. A peak of 0.5 gives about -6 dB;
  // level and peak carry the same value.
  level = peak = v != 0.0f ? 20.0f * std::log10(std::fabs(v)) : kMeterFloor;
  return true;
}

// --- values -------------------------------------------------------------------------------

bool RecordInputAvailable(const CorvelNexus* hub, int pair, std::u16string* name) {
  // Without a driver no pair counts as available, which leaves the input list empty.
  const CCorvelASIO* asio = hub ? hub->Asio() : nullptr;
  if (!asio) return false;
  bool active = false;
  if (!hub->GetInputName(pair, name, &active)) return false;
  return !asio->MakerHardware() || active;
}

// Finds the first point at or above the level and interpolates from the one before it; levels
// beyond either end take the end's value. Level -59 lies between -70 and -48, so the result is -50
// + 11 * 30 / 22 = -35 dB. The points must stay in ascending order for the search to work.
float RecordLevelToDecibels(int level) {
  static constexpr float kPoints[][2] = {{-96, -96}, {-92, -70}, {-70, -50}, {-48, -20}, {0, 0}, {10, 10}};
  const float v = static_cast<float>(level);
  if (v <= kPoints[0][0]) return kPoints[0][1];
  for (size_t i = 1; i < std::size(kPoints); ++i) {
    if (v <= kPoints[i][0]) {
      const float x0 = kPoints[i - 1][0], y0 = kPoints[i - 1][1], x1 = kPoints[i][0], y1 = kPoints[i][1];
      return y0 + (v - x0) * (y1 - y0) / (x1 - x0);
    }
  }
  return kPoints[std::size(kPoints) - 1][1];
}

// Decibels to amplitude, 10^(dB / 20): level 0 gives 1.0 and level 10 about 3.16. The lowest level
// still leaves a gain of about 0.000016, not zero.
float RecordLevelToGain(int level) { return static_cast<float>(std::pow(10.0, RecordLevelToDecibels(level) * 0.05)); }

// Counts in whole hundredths and splits them afterwards: 100,000 frames at 44,100 Hz are 227
// hundredths, shown as 00, 02 and 27. No frames, or an unknown rate, give zeros in all three
// texts.
RecordClockText FormatRecordClock(int64_t frames, int sampleRate) {
  RecordClockText text;
  int64_t hundredthsTotal = 0;
  if (sampleRate > 0 && frames > 0) {
    // Rounded on the whole time, so that 59.996 s shows as a full minute and
    // never as a hundredth of 100 the two digits cannot hold.
    hundredthsTotal = std::llround(static_cast<double>(frames) * 100.0 / sampleRate);
  }
  const int64_t s = hundredthsTotal / 100;
  auto two = [](int64_t n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(n));
    return std::u16string(buf, buf + std::strlen(buf));
  };
  // The minutes wrap at the hour, as there is no text for hours: 3,725 s reads 02 and 05.
  text.minutes = two((s / 60) % 60);
  text.seconds = two(s % 60);
  text.hundredths = two(hundredthsTotal % 100);
  return text;
}

int64_t RecordDiskBudgetFromFree(uintmax_t freeBytes) {
  // With 3 GiB free the half is 1.5 GiB and the cap brings it to 1 GiB; with 600 MiB free the
  // budget is 300 MiB.
  const uintmax_t half = freeBytes / 2;
  return half > static_cast<uintmax_t>(CAcquireRecordDialogBase::kMostBudget) ? CAcquireRecordDialogBase::kMostBudget
                                                                               : static_cast<int64_t>(half);
}

int64_t RecordDiskBudget(const std::u16string& folder) {
  std::error_code ec;
  // The error_code form reports a folder that cannot be asked through ec instead of throwing. The
  // zero budget that follows makes the timer end a recording as soon as it finds a frame recorded.
  const std::filesystem::space_info info = std::filesystem::space(std::filesystem::path(folder), ec);
  if (ec) return 0;
  return RecordDiskBudgetFromFree(info.available);
}

int RecordFailureMessage(int status, bool overrun) {
  // An overrun is named first, whatever the status says.
  if (overrun) return kRecordingOverrunMessage;
  return status == kCorvelNoMemory ? kRecordingNoMemoryMessage : kRecordingWriteFailedMessage;
}

// --- dialog -------------------------------------------------------------------------------

void CAcquireRecordDialogBase::SetAsioSubject(AsioMessageSubject* subject) { gAsioSubject = subject; }

// The widgets are children of the dialog and Qt deletes them with it. The manager is only borrowed
// and must outlive the dialog, because the destructor still asks it for the hub.
CAcquireRecordDialogBase::CAcquireRecordDialogBase(int templateId, AcquisitionManager* manager, QWidget* parent)
    : QDialog(parent), templateId_(templateId), manager_(manager) {
  EnsureRecordSkins();
  leftPlace_ = MakePlace(this);
  rightPlace_ = MakePlace(this);
  left_ = new CCorvelRecordMeter(0, this);
  right_ = new CCorvelRecordMeter(1, this);
  const bool autoClear = CCorvelExplorerApp::Instance() && CCorvelExplorerApp::Instance()->autoClearClipIndicators;
  left_->SetAutoClear(autoClear);
  right_->SetAutoClear(autoClear);
  scale_ = new QLabel(this);
  timePanel_ = new QFrame(this);
  timePanel_->setAutoFillBackground(true);
  QPalette dark = timePanel_->palette();
  dark.setColor(QPalette::Window, QColor(kPanelColour));
  timePanel_->setPalette(dark);
  minutes_ = new CRecordTimeDisplay(timePanel_);
  colon_ = new CRecordColonDisplay(timePanel_);
  seconds_ = new CRecordTimeDisplay(timePanel_);
  point_ = new CRecordPointDisplay(timePanel_);
  hundredths_ = new CRecordTimeDisplay(timePanel_);
  level_ = CorvelMakeTrackbar(this, Qt::Vertical, kLevelMinimum, kLevelMaximum, 10);
  monitor_ = new QCheckBox(QStringLiteral("&Monitor"), this);
  input_ = new QComboBox(this);
  stop_ = new QPushButton(QStringLiteral("Stop"), this);
  record_ = new QPushButton(QStringLiteral("Record"), this);
  play_ = new QPushButton(QStringLiteral("Play"), this);
  done_ = new QPushButton(QStringLiteral("Done"), this);
  // Qt would otherwise let whichever button has the focus become the default; here
  // SetDefaultButton alone decides what Enter presses.
  for (QPushButton* b : {stop_, record_, play_, done_}) b->setAutoDefault(false);
  // This text is the pattern for later updates: InitDialog keeps a copy before the first figures
  // replace it.
  freeSpace_ = new QLabel(QStringLiteral("%s free\n(%s sec)"), this);
  freeSpace_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  recordingLabel_ = new QLabel(QStringLiteral("Recording"), this);
  recordingLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette red = recordingLabel_->palette();
  red.setColor(QPalette::WindowText, QColor(255, 0, 0));
  recordingLabel_->setPalette(red);
  recordingLabel_->hide();
  timer_ = new QTimer(this);
  timer_->setInterval(kTimerMs);

  connect(record_, &QPushButton::clicked, this, [this] { OnRecord(); });
  connect(stop_, &QPushButton::clicked, this, [this] { OnStop(); });
  connect(play_, &QPushButton::clicked, this, [this] { OnPlay(); });
  connect(done_, &QPushButton::clicked, this, [this] { accept(); });
  connect(monitor_, &QCheckBox::clicked, this, [this] { OnMonitor(); });
  connect(input_, qOverload<int>(&QComboBox::activated), this, [this] { OnInputChange(); });
  CorvelOnTrackbarMoved(level_, [this](int position) { OnLevelScroll(position); });
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(); });

  // Kept in a member so that the destructor detaches from the very subject attached to here, even
  // if SetAsioSubject has been called since.
  asioSubject_ = gAsioSubject ? gAsioSubject : CCorvelExplorerApp::Instance();
  if (asioSubject_) asioSubject_->Attach(this);
  if (CorvelNexus* hub = Hub()) hub->Attach(this);
  // The user may have freed or filled the disk meanwhile.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // Before InitDialog there is no text pattern to fill in, so an early activation is ignored.
    if (state == Qt::ApplicationActive && initialized_) OnActivateApp();
  });
}

CAcquireRecordDialogBase::~CAcquireRecordDialogBase() {
  if (asioSubject_) asioSubject_->Detach(this);
  if (CorvelNexus* hub = Hub()) hub->Detach(this);
  // The meters go with the dialog: their refresher goes first.
  refresher_.Stop();
}

CorvelNexus* CAcquireRecordDialogBase::Hub() const { return manager_ ? manager_->Holder().Hub() : nullptr; }

bool CAcquireRecordDialogBase::Recording() const { return manager_ && manager_->Recording(); }

// True only while a current audition sample exists and the execution reports the audition active.
// OnTimer relies on it to notice that playback has ended.
bool CAcquireRecordDialogBase::AuditionPlaying() const {
  CorvelNexus* hub = Hub();
  return hub && hub->Execution() && CorvelCurrentAuditionSample() && hub->Execution()->AuditionActive();
}

// The manager's running position during a recording, the finished take's length afterwards, 0 with
// neither. RemainingBudget is built on it, so a finished take goes on counting against the budget.
int64_t CAcquireRecordDialogBase::RecordedLength() const {
  if (!manager_) return 0;
  if (manager_->Recording()) return manager_->GetPosition();
  const CCorvelSample* take = manager_->SourceSample();
  return take ? take->frameCount : 0;
}

bool CAcquireRecordDialogBase::StartCapture() {
  hasRecorded_ = true;
  return manager_ && manager_->StartRecording();
}

bool CAcquireRecordDialogBase::StopCapture() {
  // True without a manager keeps OnStop out of its failure branch, which reads the status through
  // manager_. A replacement in a subclass has to keep to this.
  if (!manager_) return true;
  manager_->Stop();
  // A write that failed or fell behind is no whole recording; what reached
  // the file is kept all the same.
  return manager_->RecordingStatus() == 0;
}

// Nothing polls these states, so the handlers that change one call this afterwards. An empty input
// list disables Record, Play and Stop alike; Done and the list depend on the recording alone.
void CAcquireRecordDialogBase::UpdateControls() {
  const bool n = input_->count() > 0, r = Recording(), p = AuditionPlaying();
  done_->setEnabled(!r);
  input_->setEnabled(!r);
  record_->setEnabled(n && !r && !p);
  play_->setEnabled(n && !r && !p && hasRecorded_);
  stop_->setEnabled(n && (r || p));
}

// Strictly below zero: a recording that has used the budget exactly goes on until the next tick
// that finds it exceeded.
bool CAcquireRecordDialogBase::IsCaptureFinished() { return RemainingBudget() < 0; }

void CAcquireRecordDialogBase::FillInputList() {
  input_->clear();
  CorvelNexus* hub = Hub();
  CCorvelASIO* asio = hub ? hub->Asio() : nullptr;
  if (!asio) return;
  std::vector<std::pair<QString, int>> pairs;
  // Channels are offered in pairs, so an odd last one is left out: 5 channels give pairs 0 and 1.
  for (int i = 0; i < asio->InputChannels() / 2; ++i) {
    std::u16string name;
    if (!RecordInputAvailable(hub, i, &name)) continue;
    pairs.emplace_back(Q(name), i);
  }
  // The list is kept in name order, as a sorted combo box keeps it.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
  });
  // Sorting separates the row from the pair, so each item carries its pair index as data. Filling
  // the list does not emit activated, so the hub's input is unchanged until SetRecordInput is
  // called.
  for (const auto& [name, pair] : pairs) input_->addItem(name, pair);
}

// Reads the item's data, not its row: if pair 0 is "Mic" and pair 1 is "Line", row 0 is "Line" and
// yields 1.
int CAcquireRecordDialogBase::SelectedInputPair() const {
  const int index = input_->currentIndex();
  return index < 0 ? -1 : input_->itemData(index).toInt();
}

void CAcquireRecordDialogBase::UpdateTimeDisplay() {
  // Stays zero when neither recording nor playback runs, so a call while idle resets the clock.
  int64_t frames = 0;
  if (Recording()) {
    frames = RecordedLength();
  } else if (AuditionPlaying()) {
    // Hub() needs no check here, as AuditionPlaying is false without one; the player may still be
    // null.
    CCorvelRTAudition* player = Hub()->AuditionPlayer();
    frames = player ? std::llround(player->PlayPosition()) : 0;
  }
  ShowClock(frames);
}

void CAcquireRecordDialogBase::ShowClock(int64_t frames) {
  CorvelNexus* hub = Hub();
  const int rate = hub && hub->Engine() ? hub->Engine()->SampleRate() : 0;
  const RecordClockText text = FormatRecordClock(frames, rate);
  minutes_->SetWindowText(Q(text.minutes));
  seconds_->SetWindowText(Q(text.seconds));
  hundredths_->SetWindowText(Q(text.hundredths));
}

void CAcquireRecordDialogBase::UpdateFreeSpaceDisplay(int64_t remaining) {
  // The remaining budget may have dropped below zero by the time a recording ends; the display
  // stops at zero.
  const int64_t b = std::max<int64_t>(remaining, 0);
  CorvelNexus* hub = Hub();
  const int rate = hub && hub->Engine() ? hub->Engine()->SampleRate() : 0;
  // Each frame takes 8 bytes: 1 GiB at 44,100 Hz is 1,073,741,824 / 352,800, or 3,043 whole
  // seconds. An unknown rate shows 0.
  const int64_t secondsLeft = rate > 0 ? b / (int64_t{kBytesPerFrame} * rate) : 0;
  QString text = freeSpaceTemplate_;
  // Works on a copy of the pattern. The size takes the first placeholder, so the next search finds
  // the one for the seconds.
  text.replace(text.indexOf(QStringLiteral("%s")), 2, Q(FormatByteSize(b, 1)));
  const int second = text.indexOf(QStringLiteral("%s"));
  if (second >= 0) text.replace(second, 2, Q(FormatThousands(static_cast<uint32_t>(secondsLeft), QLocale())));
  freeSpace_->setText(text);
}

void CAcquireRecordDialogBase::ComputeDiskBudget() {
  diskBudget_ = manager_ ? RecordDiskBudget(manager_->RecordingFolder().u16string()) : 0;
}

void CAcquireRecordDialogBase::SetDefaultButton(QPushButton* button) {
  // Clears the other three as it sets the one, so a single button of the panel is the default. A
  // disabled button cannot take the focus, hence the callers run UpdateControls first.
  for (QPushButton* b : {stop_, record_, play_, done_}) b->setDefault(b == button);
  button->setFocus();
}

void CAcquireRecordDialogBase::ShowRecordingLabel(bool show) { recordingLabel_->setVisible(show); }

void CAcquireRecordDialogBase::InitDialog() {
  // showEvent comes here at every show, but the list, the clock's layout and the refresher's
  // clients may be set up only once.
  if (initialized_) return;
  initialized_ = true;
  FillInputList();
  stop_->setIcon(FallbackIcon(331, true));
  record_->setIcon(RecordIcon());
  play_->setIcon(FallbackIcon(327, false));
  for (QPushButton* b : {stop_, record_, play_}) b->setIconSize(QSize(16, 16));
  // The meters fill their places; the scale stands beside them, 6 pixels taller.
  leftPlace_->layout()->addWidget(left_);
  rightPlace_->layout()->addWidget(right_);
  const QImage scale = CorvelSkinBitmap(kSkinRecordScale);
  scale_->setPixmap(QPixmap::fromImage(scale));
  scale_->setFixedWidth(20);
  scale_->setScaledContents(true);
  // The clock's five displays in one row, centred in the dark panel.
  auto* row = new QHBoxLayout(timePanel_);
  row->setContentsMargins(6, 4, 6, 4);
  row->setSpacing(0);
  row->addStretch(1);
  for (CDibControl* d : std::initializer_list<CDibControl*>{minutes_, colon_, seconds_, point_, hundredths_}) {
    d->setFixedSize(d->GetFrameSize());
    row->addWidget(d, 0, Qt::AlignTop);
  }
  row->addStretch(1);
  const QSize digits = minutes_->GetFrameSize();
  // Three digit fields and two separators, plus the row's margins: 6 + 6 across and 4 + 4 down.
  timePanel_->setMinimumSize(digits.width() * 3 + 2 * colon_->GetFrameSize().width() + 12, digits.height() + 8);
  // Has to precede the first UpdateFreeSpaceDisplay, which overwrites the label's text.
  freeSpaceTemplate_ = freeSpace_->text();
  ComputeDiskBudget();
  UpdateFreeSpaceDisplay(RemainingBudget());
  UpdateTimeDisplay();
  timer_->start();
  CorvelNexus* hub = Hub();
  // The hub is set before the refresher starts, since GetLevels has nothing to show without it.
  left_->SetHub(hub);
  right_->SetHub(hub);
  left_->SetPartner(right_);
  right_->SetPartner(left_);
  refresher_.AddClient(left_);
  refresher_.AddClient(right_);
  refresher_.Start(true);
  // Last, so that the subclass finds the input list filled and the panel running.
  OnInitDialog();
}

void CAcquireRecordDialogBase::showEvent(QShowEvent* e) {
  InitDialog();
  QDialog::showEvent(e);
}

// Adding the slider, the places and the scale to this layout makes them children of the row. The
// caption is the slider's buddy, so a mnemonic in the label moves the focus to it.
QWidget* CAcquireRecordDialogBase::MakeLevelRow(const QString& label) {
  auto* row = new QWidget(this);
  auto* grid = new QGridLayout(row);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(3);
  auto* caption = new QLabel(label, row);
  caption->setBuddy(level_);
  grid->addWidget(caption, 0, 0, 1, 4, Qt::AlignLeft);
  grid->addWidget(level_, 1, 0);
  grid->addWidget(leftPlace_, 1, 1);
  grid->addWidget(rightPlace_, 1, 2);
  grid->addWidget(scale_, 1, 3);
  grid->setRowStretch(1, 1);
  return row;
}

void CAcquireRecordDialogBase::OnPlay() {
  if (manager_) {
    const int64_t length = RecordedLength();
    // The range runs from frame 0 to the last frame's index, 44,099 for a take of 44,100 frames,
    // held to what 32 bits can carry.
    manager_->PlayRange(0, static_cast<int32_t>(std::min<int64_t>(length - 1, INT32_MAX)));
  }
  UpdateControls();
  SetDefaultButton(stop_);
}

void CAcquireRecordDialogBase::OnRecord() {
  // Measured afresh for each recording, before it starts, so the limit reflects the disk as it is
  // now.
  ComputeDiskBudget();
  if (StartCapture()) {
    // Both counters restart, so the label, shown at once, stays up a full 700 ms before its first
    // blink.
    spaceTicks_ = blinkTicks_ = 0;
    UpdateControls();
    ShowRecordingLabel(true);
  }
  SetDefaultButton(stop_);
}

void CAcquireRecordDialogBase::OnStop() {
  BusyCursor busy(500, u"HOURGLAS.ANI");
  // Taken before StopCapture, after which Recording() can no longer tell a stopped recording from
  // a stopped playback.
  const bool wasRecording = Recording();
  if (!StopCapture()) {
    std::u16string text;
    // The status and the overrun flag are read before FinishRecording closes the take below.
    LoadMessageText(&text, RecordFailureMessage(manager_->RecordingStatus(), manager_->Overrun()));
    ShowMessageBox(text, 0, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxCancel});
  }
  // Without a record file (a stop of the take's playback) the take stays.
  if (manager_) manager_->FinishRecording(true);
  UpdateControls();
  ShowRecordingLabel(false);
  SetDefaultButton(play_);
  // The clock stays where it stood: on a take's whole length once it is
  // made, on the place a stopped playback reached.
  if (wasRecording) ShowClock(RecordedLength());
}

void CAcquireRecordDialogBase::OnMonitor() {
  CorvelNexus* hub = Hub();
  if (hub && hub->Engine()) hub->Engine()->monitoring = monitor_->isChecked();
}

void CAcquireRecordDialogBase::OnInputChange() {
  CorvelNexus* hub = Hub();
  if (hub && hub->Engine()) hub->SetRecordInput(SelectedInputPair());
}

// The slider runs opposite to the level: position -96 is level 10, -86 is level 0 and 10 is level
// -96. The conversion is its own inverse, so ApplyLevel uses the same formula.
int CAcquireRecordDialogBase::SliderLevel() const { return -86 - level_->value(); }

void CAcquireRecordDialogBase::OnLevelScroll(int position) {
  CorvelNexus* hub = Hub();
  if (hub && hub->Engine()) hub->Engine()->inputGainTarget = RecordLevelToGain(-86 - position);
}

void CAcquireRecordDialogBase::ApplyLevel(int level) {
  const int position = std::clamp(-level - 86, kLevelMinimum, kLevelMaximum);
  CorvelSetTrackbarPos(level_, position);
  level_->update();
  // Passes the level as given, not the position held to the range. The curve holds it at its own
  // ends: level 20 puts the slider at -96 and sets the gain of level 10.
  OnLevelScroll(-level - 86);
}

void CAcquireRecordDialogBase::OnActivateApp() {
  ComputeDiskBudget();
  UpdateFreeSpaceDisplay(RemainingBudget());
}

void CAcquireRecordDialogBase::OnTimer() {
  const bool recording = Recording(), playing = AuditionPlaying();
  if (!recording && !playing) {
    // The take played to its end: Record and Play are offered again.
    if (wasPlaying_) {
      // Cleared so that this runs once per playback and not on every idle tick.
      wasPlaying_ = false;
      UpdateControls();
      UpdateTimeDisplay();
    }
    return;
  }
  wasPlaying_ = playing;
  UpdateTimeDisplay();
  if (!recording) return;
  // Reading the clock is done at every tick; the free-space text follows only at every 30th, for
  // its figures change slowly.
  if (++spaceTicks_ >= kSpaceTicks) {
    spaceTicks_ = 0;
    UpdateFreeSpaceDisplay(RemainingBudget());
  }
  if (++blinkTicks_ >= kBlinkTicks) {
    blinkTicks_ = 0;
    // isHidden reports the label's own flag, so the blinking keeps its phase even while the whole
    // dialog is not visible.
    ShowRecordingLabel(recordingLabel_->isHidden());
  }
  // Ends the recording just as the Stop button would, message and finished take included.
  if (IsCaptureFinished()) OnStop();
}

void CAcquireRecordDialogBase::Update(AsioMessageSubject*, AsioMessage message) {
  if (message.selector != kAsioResetRequest) return;
  if (Recording()) OnStop();
  // The order matters: the selection is saved by name before the list is cleared, then looked up
  // in the new list. Pair indices may have changed with the reset, and MapToControls also hands
  // the hub the new one.
  ControlsToMap();
  FillInputList();
  MapToControls();
  UpdateControls();
}

void CAcquireRecordDialogBase::Update(CorvelNexus*, CorvelNexusEvent event) {
  if (event == kCorvelNexusAudioStarted) {
    refresher_.Start(true);
    // The seconds depend on the engine's sample rate, so they are worked out again once audio
    // runs.
    UpdateFreeSpaceDisplay(RemainingBudget());
  } else if (event == kCorvelNexusAudioStopping) {
    refresher_.Start(false);
  }
}

void CAcquireRecordDialogBase::StoreRecordPanel() {
  const int index = input_->currentIndex();
  // The input is kept by name rather than by pair index, which lets it be found again when the
  // driver's pairs change.
  Text(u"Input") = index < 0 ? std::u16string() : input_->itemText(index).toStdU16String();
  Number(u"Monitor") = monitor_->isChecked() ? 1 : 0;
  Number(u"Level") = SliderLevel();
}

void CAcquireRecordDialogBase::ApplyRecordPanel() {
  CorvelNexus* hub = Hub();
  CCorvelEngine* engine = hub ? hub->Engine() : nullptr;
  const bool monitor = Number(u"Monitor") != 0;
  monitor_->setChecked(monitor);
  // setChecked does not emit clicked, so OnMonitor does not run and the engine is set here.
  if (engine) engine->monitoring = monitor;
  // The list's own prefix search, without case; else the first pair.
  const QString stored = Q(Text(u"Input"));
  int index = input_->count() > 0 ? 0 : -1;
  for (int i = 0; i < input_->count(); ++i) {
    // In name order a name comes before longer ones that begin with it, so "In 1" is met before
    // "In 10". Of equal names the lower pair wins.
    if (input_->itemText(i).startsWith(stored, Qt::CaseInsensitive)) {
      index = i;
      break;
    }
  }
  input_->setCurrentIndex(index);
  // setCurrentIndex does not emit activated, so the hub is told directly. An empty list passes -1,
  // the value CloseWork uses to let the input go.
  if (engine) hub->SetRecordInput(SelectedInputPair());
  ApplyLevel(Number(u"Level"));
}

void CAcquireRecordDialogBase::CloseWork() {
  // Lets accept and reject share the work without doing it twice. InitDialog does not run again
  // either, so each opening needs a new dialog object.
  if (closed_) return;
  closed_ = true;
  // The controls go into the maps first, since Save is what keeps them. Destroying the dialog
  // without accept or reject does not come through here and saves nothing.
  ControlsToMap();
  Save();
  refresher_.Stop();
  CorvelNexus* hub = Hub();
  if (hub && hub->Engine() && hub->Asio() && hub->Asio()->RecordPair() >= 0) hub->SetRecordInput(-1);
  timer_->stop();
}

void CAcquireRecordDialogBase::accept() {
  // Done is disabled during a recording, but accept can also be called from code.
  if (!CloseAllowed()) return;
  CloseWork();
  QDialog::accept();
}

void CAcquireRecordDialogBase::reject() {
  // While recording the window's close is greyed and Done disabled: Escape
  // does not end the dialog under a running recording either.
  if (!CloseAllowed()) return;
  CloseWork();
  QDialog::reject();
}
