/*
 * Two dialogs ask for a new sample rate, one for a sample being edited and one for a batch;
 * neither converts anything. Both follow the same path: OnInitDialog sets the ranges, loads the
 * stored values and shows them, and accept checks the fields, writes them back through
 * ControlsToMap and saves. They pass the same name to the base class and use the same "Sample
 * Rate" value. The first also has a calculator, refreshed whenever the rate or key changes, that
 * shows the resulting length, loop length and the length of one cycle of a note.
 */
#include "dialogs/CorvelRateDialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <climits>
#include <cmath>

#include "samples/CorvelMarkers.h"
#include "samples/CorvelSample.h"

namespace {
// The layout belongs to the new widget, so the field and its arrows become that widget's children,
// whatever parent they were created with.
QWidget* WithArrows(QWidget* parent, QLineEdit* edit, CorvelUpDown* spin) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  edit->setFixedWidth(70);
  row->addWidget(edit);
  row->addWidget(spin);
  return w;
}

QLineEdit* ReadOnly(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setReadOnly(true);
  e->setFixedWidth(110);
  return e;
}
}  // namespace

// ---- for the sample being edited ----

CSampleRateConvertDialog::CSampleRateConvertDialog(QWidget* parent, CCorvelSample& sample, int32_t loop)
    : CorvelOperationDialog(parent, QStringLiteral("Sample Rate Convert")),
      newRate(static_cast<int32_t>(sample.GetRate())),
      originalRate(static_cast<int32_t>(sample.GetRate())),
      loopIndex(loop),
      sample_(sample) {
  originalRateEdit_ = CorvelMakeEdit(this, kCorvelDigits);
  originalRateEdit_->setReadOnly(true);
  originalRateEdit_->setFixedWidth(70);
  rateEdit_ = CorvelMakeEdit(this, kCorvelDigits);
  rateSpin_ = new CorvelUpDown(this, rateEdit_);
  lengthEdit_ = ReadOnly(this);
  loopLengthEdit_ = ReadOnly(this);
  keyEdit_ = new CMidiNoteEdit(this);
  keyEdit_->SetAllowedCharacters(kCorvelNoteChars);
  keySpin_ = new CorvelUpDown(this, keyEdit_);
  cycleEdit_ = ReadOnly(this);

  auto* body = new QGridLayout;
  auto* originalLabel = new QLabel(QStringLiteral("&Original sample rate:"), this);
  originalLabel->setBuddy(originalRateEdit_);
  auto* newLabel = new QLabel(QStringLiteral("&New sample rate:"), this);
  newLabel->setBuddy(rateEdit_);
  body->addWidget(originalLabel, 0, 0);
  body->addWidget(originalRateEdit_, 0, 1, Qt::AlignLeft);
  body->addWidget(new QLabel(QStringLiteral("Hz"), this), 0, 2);
  body->addWidget(newLabel, 1, 0);
  body->addWidget(WithArrows(this, rateEdit_, rateSpin_), 1, 1);
  body->addWidget(new QLabel(QStringLiteral("Hz"), this), 1, 2);
  auto* calculator = new QGroupBox(QStringLiteral("Calculator"), this);
  auto* grid = new QGridLayout(calculator);
  grid->addWidget(new QLabel(QStringLiteral("Length:"), calculator), 0, 0);
  grid->addWidget(lengthEdit_, 0, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Loop length:"), calculator), 1, 0);
  grid->addWidget(loopLengthEdit_, 1, 1, 1, 2);
  auto* keyLabel = new QLabel(QStringLiteral("&Key:"), calculator);
  keyLabel->setBuddy(keyEdit_);
  grid->addWidget(keyLabel, 2, 0);
  grid->addWidget(WithArrows(calculator, keyEdit_, keySpin_), 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("Single cycle:"), calculator), 3, 0);
  grid->addWidget(cycleEdit_, 3, 1, 1, 2);
  body->addWidget(calculator, 2, 0, 1, 3);
  FinishLayout(body);

  // The member is updated before the calculator runs, since UpdateCalculator reads newRate and not
  // the field. The other three handlers keep the same order.
  CorvelOnFocusLost(rateEdit_, [this] {
    newRate = ClampEditInt(rateEdit_, kCorvelMinConvertRate, kCorvelMaxConvertRate);
    rateSpin_->SetPos(newRate);
    UpdateCalculator();
  });
  CorvelOnFocusLost(keyEdit_, [this] {
    key = ClampEditInt(keyEdit_, 0, 127);
    keySpin_->SetPos(key);
    UpdateCalculator();
  });
  // The step passed in is ignored; the position is read back from the arrows instead.
  rateSpin_->SetStepHandler([this](int) {
    newRate = rateSpin_->Pos();
    UpdateCalculator();
  });
  keySpin_->SetStepHandler([this](int) {
    key = keySpin_->Pos();
    UpdateCalculator();
  });
}

// The ranges must be set before MapToControls sets the positions. The rate taken from the sample
// in the constructor is only a first value, which the stored one or the default then replaces.
void CSampleRateConvertDialog::OnInitDialog() {
  SetEditText(keyEdit_, CorvelFormatInt(key));
  rateEdit_->setText(CorvelFormatInt(newRate));
  rateSpin_->SetRange(kCorvelMinConvertRate, kCorvelMaxConvertRate);
  keySpin_->SetRange(0, 127);
  Load();
  MapToControls();
  UpdateCalculator();
}

void CSampleRateConvertDialog::MapToControls() {
  newRate = Number(u"Sample Rate");
  // Zero stands for a value not stored yet, here and for the key below, so the first run shows
  // 44100 Hz and key 60.
  if (newRate == 0) newRate = 44100;
  key = Number(u"Key");
  if (key == 0) key = 60;
  rateSpin_->SetPos(newRate);
  keySpin_->SetPos(key);
}

// Reads the positions from the text fields, so typed numbers count as well as steps of the arrows.
// The members and the stored values end up equal.
void CSampleRateConvertDialog::ControlsToMap() {
  newRate = rateSpin_->PosFromBuddy();
  key = keySpin_->PosFromBuddy();
  Number(u"Sample Rate") = newRate;
  Number(u"Key") = key;
}

// The number of samples in one period of key k. 8.17578125 Hz is the pitch of MIDI note 0 and the
// factor is one semitone, the twelfth root of 2. Key 60 is five octaves up, about 261.6 Hz, so at
// 44100 Hz one cycle takes about 168.562 samples.
float CSampleRateConvertDialog::SingleCycle(int32_t k, int32_t rate) {
  const double f = 8.17578125 * std::pow(1.05946309436, k);
  return static_cast<float>(rate / f);
}

// Without a usable original rate the ratio is 1, which avoids a division by zero and shows the
// lengths unchanged.
double CSampleRateConvertDialog::Ratio() const {
  return originalRate > 0 ? static_cast<double>(newRate) / originalRate : 1.0;
}

void CSampleRateConvertDialog::UpdateCalculator() {
  const double r = Ratio();
  // Drops the fraction instead of rounding: 1000 frames from 48000 to 44100 Hz have the ratio
  // 0.91875 and show as 918 samples.
  const auto samples = [](double frames) {
    return QStringLiteral("%1 samples").arg(static_cast<long long>(std::trunc(frames)));
  };
  lengthEdit_->setText(samples(sample_.GetFrameCount() * r));
  double loop = 0.0;
  // A missing loop list or an index outside it leaves the length at 0, so a caller can pass -1 for
  // no loop.
  if (sample_.loopZones && loopIndex >= 0 && loopIndex < sample_.loopZones->GetCount()) {
    const CCvSampleLoopZone* zone = sample_.loopZones->Item(loopIndex);
    loop = std::trunc(static_cast<double>(zone->end - zone->start) * r);
  }
  // A loop that shrinks to less than one sample also reads as unlooped.
  loopLengthEdit_->setText(loop < 1.0 ? QStringLiteral("unlooped") : samples(loop));
  cycleEdit_->setText(QString::asprintf("%.3f", static_cast<double>(SingleCycle(key, newRate))));
  originalRateEdit_->setText(CorvelFormatInt(originalRate));
}

// The two local values serve only to check that the fields hold numbers, and that the rate is
// within its limits. A failed check keeps the dialog open with nothing stored; what is saved comes
// from ControlsToMap.
void CSampleRateConvertDialog::accept() {
  int typedKey = 0;
  int typedRate = 0;
  if (!CorvelExchangeInt(keyEdit_, INT_MIN, INT_MAX, &typedKey)) return;
  if (!CorvelExchangeInt(rateEdit_, kCorvelMinConvertRate, kCorvelMaxConvertRate, &typedRate)) return;
  ControlsToMap();
  Save();
  QDialog::accept();
}

// ---- for the batch ----

CBatchSampleRateConvertDialog::CBatchSampleRateConvertDialog(QWidget* parent)
    : CorvelOperationDialog(parent, QStringLiteral("Sample Rate Convert")) {
  rateEdit_ = CorvelMakeEdit(this, kCorvelDigits);
  rateSpin_ = new CorvelUpDown(this, rateEdit_);
  auto* body = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("&New sample rate:"), this);
  label->setBuddy(rateEdit_);
  body->addWidget(label);
  body->addWidget(WithArrows(this, rateEdit_, rateSpin_));
  body->addWidget(new QLabel(QStringLiteral("Hz"), this));
  FinishLayout(body);
}

// As in the dialog above, the range comes first, then the stored rate replaces the initial one.
void CBatchSampleRateConvertDialog::OnInitDialog() {
  rateEdit_->setText(CorvelFormatInt(newRate));
  rateSpin_->SetRange(kCorvelMinConvertRate, kCorvelMaxConvertRate);
  Load();
  MapToControls();
}

void CBatchSampleRateConvertDialog::MapToControls() {
  newRate = Number(u"Sample Rate");
  if (newRate == 0) newRate = 44100;
  rateSpin_->SetPos(newRate);
}

void CBatchSampleRateConvertDialog::ControlsToMap() {
  newRate = rateSpin_->PosFromBuddy();
  Number(u"Sample Rate") = newRate;
}

void CBatchSampleRateConvertDialog::accept() {
  int typed = 0;
  if (!CorvelExchangeInt(rateEdit_, INT_MIN, INT_MAX, &typed)) return;
  // Has to run before Save, as it puts the new rate among the values to be stored.
  ControlsToMap();
  Save();
  QDialog::accept();
}
