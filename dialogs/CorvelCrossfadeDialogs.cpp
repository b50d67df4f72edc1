/*
 * Runs the loop processing and paste dialogs, which share one crossfade box with a length slider,
 * a frame field, a read-only time and the fade type. Each dialog works out the longest fade its
 * sample allows and limits slider and field to it. Most controls write straight into settings that
 * outlive the dialog, so those changes survive a Cancel. The fade length of a paste is the
 * exception and stays in the dialog. After a change of limit or a typed length, FillControls shows
 * the whole state again.
 */
#include "dialogs/CorvelCrossfadeDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "dsp/CorvelDspEdits.h"
#include "samples/CorvelMarkers.h"
#include "samples/CorvelSample.h"

namespace {
// The division is done in single precision, and a rate of 0 gives 0 seconds. 22050 frames at 44100
// are 0.5, which the "%f" form prints as 0.500000.
QString Seconds(int32_t length, uint32_t rate, bool sixDigits) {
  const double s = rate ? static_cast<double>(static_cast<float>(length) / static_cast<float>(rate)) : 0.0;
  return sixDigits ? CorvelFormatFloat(s) : QString::asprintf("%f", s);
}
}  // namespace

CorvelCrossfadeGroup::CorvelCrossfadeGroup(QWidget* parent) {
  box = new QGroupBox(QStringLiteral("Crossfade"), parent);
  auto* grid = new QGridLayout(box);
  auto* lengthLabel = new QLabel(QStringLiteral("Le&ngth"), box);
  // The range is empty at first; FillControls of the owning dialog sets it from the longest fade
  // allowed.
  length = CorvelMakeTrackbar(box, Qt::Horizontal, 0, 0, 1);
  lengthLabel->setBuddy(length);
  frames = CorvelMakeEdit(box, kCorvelDigits);
  seconds = new QLineEdit(box);
  seconds->setReadOnly(true);
  frames->setFixedWidth(70);
  seconds->setFixedWidth(70);
  auto* framesLabel = new QLabel(QStringLiteral("&samples"), box);
  framesLabel->setBuddy(frames);
  grid->addWidget(lengthLabel, 0, 0);
  grid->addWidget(length, 0, 1, 1, 4);
  grid->addWidget(frames, 1, 1);
  grid->addWidget(framesLabel, 1, 2);
  grid->addWidget(seconds, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("seconds"), box), 1, 4);
  // Radio buttons with the same parent exclude each other, so placing both in the box is enough to
  // make them a pair.
  linear = new QRadioButton(QStringLiteral("&Linear"), box);
  equalPower = new QRadioButton(QStringLiteral("&Equal Power"), box);
  grid->addWidget(new QLabel(QStringLiteral("Type"), box), 2, 0);
  grid->addWidget(linear, 2, 1, 1, 2);
  grid->addWidget(equalPower, 2, 3, 1, 2);
}

void CorvelCrossfadeGroup::ShowLength(int32_t value, uint32_t rate, bool sixDigits) {
  frames->setText(CorvelFormatInt(value));
  seconds->setText(Seconds(value, rate, sixDigits));
}

void CorvelCrossfadeGroup::ShowType(int32_t type) {
  linear->setChecked(type == 0);
  equalPower->setChecked(type == 1);
}

// ---- Loop Processing ----

CorvelLoopProcessSettings& LoopProcessSettings() {
  // One instance lasts for the whole process, so a new loop dialog opens with the values the last
  // one left.
  static CorvelLoopProcessSettings settings;
  return settings;
}

// The limit is one less than the smaller of the frames before the loop and the loop's span, and
// never below 0. With s = 1000 and e = 1500 the span of 500 is smaller, giving 499; with s = 300
// and e = 5000 it is 299.
int32_t CLoopDialog::MaximumCrossfade(int32_t s, int32_t e) {
  int32_t m = s < e - s ? s : e - s;
  if (m > 0) --m;
  if (m < 0) m = 0;
  return m;
}

CLoopDialog::CLoopDialog(QWidget* parent, CCorvelSample& sample, int32_t loopIndex)
    : CorvelOperationDialog(parent, QStringLiteral("Loop Processing")), crossfade_(this), sample_(sample),
      loop_(loopIndex) {
  // Without a valid zone both stay -1, which gives a maximum of 0 and makes FillControls disable
  // the length controls.
  int32_t s = -1;
  int32_t e = -1;
  if (sample.loopZones && loopIndex >= 0 && loopIndex < sample.loopZones->GetCount()) {
    const CCvSampleLoopZone* zone = sample.loopZones->Item(loopIndex);
    s = zone->start;
    e = zone->end - 1;
  }
  maximum_ = MaximumCrossfade(s, e);
  CorvelLoopProcessSettings& v = LoopProcessSettings();
  // The shared length itself is cut to this loop's limit, so field and slider start from the same
  // number.
  v.crossfadeLength = std::min(v.crossfadeLength, maximum_);

  compress_ = new QCheckBox(QStringLiteral("&Compress loop"), this);
  truncate_ = new QCheckBox(QStringLiteral("&Truncate after loop"), this);
  auto* body = new QVBoxLayout;
  body->addWidget(compress_);
  body->addWidget(truncate_);
  body->addWidget(crossfade_.box);
  FinishLayout(body);

  // The controls change the process-wide values at once, so that a Cancel
  // keeps what the user moved them to.
  connect(compress_, &QCheckBox::clicked, this, [](bool on) { LoopProcessSettings().compress = on ? 1 : 0; });
  connect(truncate_, &QCheckBox::clicked, this, [](bool on) { LoopProcessSettings().truncate = on ? 1 : 0; });
  connect(crossfade_.linear, &QRadioButton::clicked, this, [] { LoopProcessSettings().crossfadeType = 0; });
  connect(crossfade_.equalPower, &QRadioButton::clicked, this, [] { LoopProcessSettings().crossfadeType = 1; });
  CorvelOnTrackbarMoved(crossfade_.length, [this](int position) {
    LoopProcessSettings().crossfadeLength = position;
    crossfade_.ShowLength(position, sample_.GetRate(), false);
  });
  CorvelOnFocusLost(crossfade_.frames, [this] { OnLengthKillFocus(); });
  FillControls();
}

// The check boxes and radio buttons are connected through clicked, which setChecked does not emit,
// so filling them does not write the settings again.
void CLoopDialog::FillControls() {
  const CorvelLoopProcessSettings& v = LoopProcessSettings();
  compress_->setChecked(v.compress != 0);
  truncate_->setChecked(v.truncate != 0);
  crossfade_.ShowLength(v.crossfadeLength, sample_.GetRate(), true);
  crossfade_.ShowType(v.crossfadeType);
  // The range goes first, because a slider clamps a new position to its current range.
  CorvelSetTrackbarRange(crossfade_.length, 0, maximum_, maximum_ / 10);
  CorvelSetTrackbarPos(crossfade_.length, v.crossfadeLength);
  crossfade_.frames->setEnabled(maximum_ > 0);
  crossfade_.length->setEnabled(maximum_ > 0);
}

// FillControls moves the slider to the clamped number, and accept takes the length from that
// slider.
void CLoopDialog::OnLengthKillFocus() {
  LoopProcessSettings().crossfadeLength = ClampEditInt(crossfade_.frames, 0, maximum_);
  FillControls();
}

void CLoopDialog::accept() {
  CorvelLoopProcessSettings& v = LoopProcessSettings();
  v.compress = compress_->isChecked() ? 1 : 0;
  v.truncate = truncate_->isChecked() ? 1 : 0;
  int typed = 0;
  // The field is checked only while enabled; with a maximum of 0 there is nothing to type. A
  // refused number keeps the dialog open.
  if (crossfade_.frames->isEnabled() && !CorvelExchangeInt(crossfade_.frames, 0, maximum_, &typed)) return;
  v.crossfadeType = crossfade_.equalPower->isChecked() ? 1 : 0;
  // The trackbar has the last word: it follows the field whenever the field
  // is left, and is never out of range.
  v.crossfadeLength = crossfade_.length->value();
  QDialog::accept();
}

// The result is built from the shared settings, not the controls, so it should be taken after
// accept and before another loop dialog changes them.
CorvelLoopProcessParams CLoopDialog::Params() const {
  const CorvelLoopProcessSettings& v = LoopProcessSettings();
  return {loop_, v.compress != 0, v.truncate != 0, v.crossfadeLength, v.crossfadeType == 0};
}

// ---- Paste ----

int32_t CPasteDialog::MaximumCrossfade(const CCorvelSample& target, const CCorvelSample* clipboard, int32_t mode) {
  int64_t n = 0;
  if (clipboard) {
    n = clipboard->GetFrameCount();
    const double ratio = clipboard->GetRate()
                             ? static_cast<double>(target.GetRate()) / static_cast<double>(clipboard->GetRate())
                             : 1.0;
    if (ratio != 1.0) n = static_cast<int64_t>(static_cast<double>(n) * ratio);
  }
  if (mode == 1 || mode == 2) {
    int64_t c = static_cast<int64_t>(target.selectionEnd) - target.selectionStart;
    // With nothing selected, a mix is measured against the whole sample.
    if (c < 1) c = target.GetFrameCount();
    n = std::min(n, c);
  }
  // Half the length leaves room for one fade at each end without an overlap.
  int64_t maximum = n / 2;
  maximum = std::min<int64_t>(maximum, target.selectionStart);
  maximum = std::min<int64_t>(maximum, static_cast<int64_t>(target.GetFrameCount()) - target.selectionEnd - 1);
  return maximum < 0 ? 0 : static_cast<int32_t>(maximum);
}

CPasteDialog::CPasteDialog(QWidget* parent, CCorvelSample& target, const CCorvelSample* clipboard)
    : CorvelOperationDialog(parent, QStringLiteral("Paste")), crossfade_(this), target_(target), clipboard_(clipboard) {
  auto* body = new QGridLayout;
  auto* modeLabel = new QLabel(QStringLiteral("&Mode"), this);
  mode_ = new QComboBox(this);
  mode_->addItems({QStringLiteral("Insert"), QStringLiteral("Linear Mix"), QStringLiteral("Equal Power Mix")});
  modeLabel->setBuddy(mode_);
  mixLabel_ = new QLabel(QStringLiteral("Mi&x"), this);
  mix_ = CorvelMakeTrackbar(this, Qt::Horizontal, 0, 100, 10);
  mixLabel_->setBuddy(mix_);
  sampleEnd_ = new QLabel(QStringLiteral("sample"), this);
  clipboardEnd_ = new QLabel(QStringLiteral("clipboard"), this);
  clipboardEnd_->setAlignment(Qt::AlignRight);
  body->addWidget(modeLabel, 0, 0);
  body->addWidget(mode_, 0, 1, 1, 2);
  body->addWidget(mixLabel_, 1, 0);
  body->addWidget(mix_, 1, 1, 1, 2);
  body->addWidget(sampleEnd_, 2, 1);
  body->addWidget(clipboardEnd_, 2, 2);
  body->addWidget(crossfade_.box, 3, 0, 1, 3);
  FinishLayout(body);

  // The limit depends on the paste mode and must be known before FillControls sets the slider
  // range from it.
  maximum_ = MaximumCrossfade(target_, clipboard_, DspPasteSettings().mode);
  CorvelOnTrackbarMoved(mix_, [this](int) { OnTrackbar(); });
  CorvelOnTrackbarMoved(crossfade_.length, [this](int) { OnTrackbar(); });
  CorvelOnFocusLost(crossfade_.frames, [this] { OnLengthKillFocus(); });
  CorvelOnSelectionChanged(mode_, [this](int index) { OnModeChanged(index); });
  connect(crossfade_.linear, &QRadioButton::clicked, this, [] { DspPasteSettings().crossfadeType = 0; });
  connect(crossfade_.equalPower, &QRadioButton::clicked, this, [] { DspPasteSettings().crossfadeType = 1; });
  FillControls();
}

void CPasteDialog::FillControls() {
  const CorvelDspPasteSettings& v = DspPasteSettings();
  {
    // OnModeChanged calls FillControls, so the combo box is kept silent here to prevent the two
    // from calling each other.
    const QSignalBlocker quiet(mode_);
    mode_->setCurrentIndex(std::clamp(v.mode, 0, 2));
  }
  crossfade_.ShowLength(length_, target_.GetRate(), true);
  crossfade_.ShowType(v.crossfadeType);
  CorvelSetTrackbarRange(mix_, 0, 100, 10);
  CorvelSetTrackbarPos(mix_, v.mixAmount);
  CorvelSetTrackbarRange(crossfade_.length, 0, maximum_, maximum_ / 10);
  CorvelSetTrackbarPos(crossfade_.length, length_);
  crossfade_.frames->setText(CorvelFormatInt(length_));
  EnableMix();
}

// Mode 0, Insert, mixes nothing, so the slider and its labels are greyed out.
void CPasteDialog::EnableMix() {
  const bool on = DspPasteSettings().mode != 0;
  for (QWidget* w : {static_cast<QWidget*>(mixLabel_), static_cast<QWidget*>(mix_), static_cast<QWidget*>(sampleEnd_),
                     static_cast<QWidget*>(clipboardEnd_)})
    w->setEnabled(on);
}

// Both sliders come here and both are read, so it does not matter which one moved.
void CPasteDialog::OnTrackbar() {
  DspPasteSettings().mixAmount = mix_->value();
  length_ = crossfade_.length->value();
  crossfade_.ShowLength(length_, target_.GetRate(), false);
}

void CPasteDialog::OnLengthKillFocus() {
  length_ = ClampEditInt(crossfade_.frames, 0, maximum_);
  FillControls();
}

void CPasteDialog::OnModeChanged(int index) {
  // The mode is stored first because EnableMix reads it from the settings. The new limit then has
  // to exist before the length is clamped: if it falls from 600 to 400, a length of 500 becomes
  // 400.
  DspPasteSettings().mode = index;
  EnableMix();
  maximum_ = MaximumCrossfade(target_, clipboard_, index);
  length_ = ClampEditInt(crossfade_.frames, 0, maximum_);
  FillControls();
}

void CPasteDialog::accept() {
  CorvelDspPasteSettings& v = DspPasteSettings();
  int typed = 0;
  // The check stands before the assignments, so a refused number leaves the dialog open and accept
  // has changed nothing.
  if (!CorvelExchangeInt(crossfade_.frames, 0, maximum_, &typed)) return;
  v.mode = mode_->currentIndex();
  v.crossfadeType = crossfade_.equalPower->isChecked() ? 1 : 0;
  v.mixAmount = mix_->value();
  length_ = crossfade_.length->value();
  QDialog::accept();
}
