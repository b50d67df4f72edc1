/*
 * Gathers the user's values for time compression, its batch form and pitch shift. On opening, a
 * dialog shows its member values, loads its stored section and lets MapToControls put the stored
 * numbers over them. In the time-compression dialogs the edits and the slider are turned into one
 * factor, new length over old length, and Update spreads it to the fields that depend on it. On
 * OK, accept checks the typed text first, then runs ControlsToMap, Save and QDialog::accept in
 * that order, so a refused field leaves the dialog open and nothing saved.
 */
#include "dialogs/CorvelTimexDialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

const char* const kCorvelTimexAlgorithms[kCorvelTimexAlgorithmCount] = {
    "Deep", "Bass", "Mid-1", "Mid-2", "High", "Tight", "Broad", "Broad-smooth", "Difficult", "Noisy", "Tight-smooth",
    "X-smooth"};

namespace {
// Tuning runs below zero, so its edit needs the minus sign besides the digits.
constexpr char16_t kSignedDigits[] = u"-0123456789";

// Signals are blocked so that setting the list from code does not run the handler that writes the
// algorithm member. An index outside the list shows no selection.
void Select(QComboBox* list, int index) {
  const QSignalBlocker quiet(list);
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

// A plain cast would cut off the fraction, and a product just under a whole number would land one
// slider step too low.
int Round(double v) { return static_cast<int>(std::lround(v)); }
}  // namespace

void CorvelFillAlgorithms(QComboBox* list) {
  // The first item added to an empty combo box becomes current and would otherwise be reported as
  // a choice. Items go in by array order, so a list index is also the algorithm number that gets
  // stored.
  const QSignalBlocker quiet(list);
  list->clear();
  for (const char* name : kCorvelTimexAlgorithms) list->addItem(QString::fromLatin1(name));
}

// ---- the shared part ----

CTimexDialogBase::CTimexDialogBase(QWidget* parent, const QString& caption) : CorvelOperationDialog(parent, caption) {
  algorithms_ = new QComboBox(this);
  CorvelFillAlgorithms(algorithms_);
  slider_ = CorvelMakeTrackbar(this, Qt::Horizontal, 500, 2000, 100);
  slider_->setMinimumWidth(220);
  ratioEdit_ = CorvelMakeEdit(this, kCorvelRealDigits);
  ratioEdit_->setFixedWidth(60);
  // Slider positions are thousandths of the factor: 1250 becomes 1.25, shown as 125.0 percent.
  // Update is pure virtual in this class, so these handlers may run only once the derived dialog
  // is fully built.
  CorvelOnTrackbarMoved(slider_, [this](int position) { Update(position * 0.001); });
  CorvelOnSelectionChanged(algorithms_, [this](int index) { algorithm = index; });
  // The edit holds percent while Update wants a factor, hence the division by 100.
  CorvelOnFocusLost(ratioEdit_, [this] { Update(ClampEditReal(ratioEdit_, 50.0, 200.0, 2) / 100.0); });
}

QGridLayout* CTimexDialogBase::RatioRows() {
  auto* grid = new QGridLayout;
  auto* algorithmLabel = new QLabel(QStringLiteral("&Algorithm"), this);
  algorithmLabel->setBuddy(algorithms_);
  auto* ratioLabel = new QLabel(QStringLiteral("&Ratio"), this);
  ratioLabel->setBuddy(slider_);
  grid->addWidget(algorithmLabel, 0, 0);
  grid->addWidget(algorithms_, 0, 1, 1, 3);
  grid->addWidget(ratioLabel, 1, 0);
  grid->addWidget(slider_, 1, 1);
  grid->addWidget(ratioEdit_, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("%"), this), 1, 3);
  return grid;
}

// The members are shown first and the slider gets its range before its position, since a slider
// bounds its value to the range it has. MapToControls has to follow Load because it reads the
// stored numbers.
void CTimexDialogBase::OnInitDialog() {
  Select(algorithms_, algorithm);
  ratioEdit_->setText(CorvelFormatFloat(ratio));
  CorvelSetTrackbarRange(slider_, 500, 2000, 100);
  CorvelSetTrackbarPos(slider_, Round(ratio * 10.0));
  Load();
  MapToControls();
}

void CTimexDialogBase::MapToControls() {
  algorithm = Number(u"Algorithm");
  Select(algorithms_, algorithm);
  // The ratio is stored as whole tenths of a percent: 1250 gives 125.0. A stored number outside
  // 500 to 2000 is pulled to the nearer end, so 0 opens as 50 percent.
  ratio = static_cast<float>(std::clamp(Number(u"Ratio"), 500, 2000) * 0.1);
  // The virtual call lets each dialog refresh its own dependent fields from the loaded ratio.
  Update(ratio / 100.0);
}

void CTimexDialogBase::ControlsToMap() {
  Number(u"Algorithm") = algorithm;
  Number(u"Ratio") = Round(ratio * 10.0);
}

// The text is read into a local, so a refused entry leaves the ratio member as it was. With
// nothing selected in the list, the algorithm keeps its former number.
bool CTimexDialogBase::TakeRatio() {
  float taken = 0.0f;
  if (!CorvelExchangeFloat(ratioEdit_, 50.0, 200.0, &taken)) return false;
  ratio = taken;
  if (algorithms_->currentIndex() >= 0) algorithm = algorithms_->currentIndex();
  return true;
}

// ---- Time Compression with the calculator ----

TimexDialog::TimexDialog(QWidget* parent, float length)
    : CTimexDialogBase(parent, QStringLiteral("Time Compression")),
      originalLength(length > 0.0f ? length : 1.0f),
      newLength(originalLength) {
  auto* body = new QVBoxLayout;
  body->addLayout(RatioRows());
  auto* calculator = new QGroupBox(QStringLiteral("Calculator"), this);
  auto* grid = new QGridLayout(calculator);
  originalLengthEdit_ = CorvelMakeEdit(calculator, kCorvelRealDigits);
  // The original length comes from the caller and is the fixed base of the calculation; the user
  // can type only the new one.
  originalLengthEdit_->setReadOnly(true);
  newLengthEdit_ = CorvelMakeEdit(calculator, kCorvelRealDigits);
  originalTempoEdit_ = CorvelMakeEdit(calculator, kCorvelRealDigits);
  newTempoEdit_ = CorvelMakeEdit(calculator, kCorvelRealDigits);
  grid->addWidget(new QLabel(QStringLiteral("Original"), calculator), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("New"), calculator), 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("Length:"), calculator), 1, 0);
  grid->addWidget(originalLengthEdit_, 1, 1);
  grid->addWidget(newLengthEdit_, 1, 3);
  auto* secondsLabel = new QLabel(QStringLiteral("&seconds"), calculator);
  secondsLabel->setBuddy(newLengthEdit_);
  grid->addWidget(secondsLabel, 1, 4);
  auto* tempoLabel = new QLabel(QStringLiteral("&Tempo:"), calculator);
  tempoLabel->setBuddy(originalTempoEdit_);
  grid->addWidget(tempoLabel, 2, 0);
  grid->addWidget(originalTempoEdit_, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("==>"), calculator), 2, 2);
  grid->addWidget(newTempoEdit_, 2, 3);
  auto* bpmLabel = new QLabel(QStringLiteral("&BPM"), calculator);
  bpmLabel->setBuddy(newTempoEdit_);
  grid->addWidget(bpmLabel, 2, 4);
  body->addWidget(calculator);
  FinishLayout(body);
  CorvelOnFocusLost(newLengthEdit_, [this] { OnNewLengthKillFocus(); });
  CorvelOnFocusLost(newTempoEdit_, [this] { OnNewTempoKillFocus(); });
  CorvelOnFocusLost(originalTempoEdit_, [this] { OnOriginalTempoKillFocus(); });
}

// Update never writes the two original fields, so they are filled here. The base call goes last
// because it ends in Update, which replaces the new tempo and new length using the loaded ratio.
void TimexDialog::OnInitDialog() {
  originalTempoEdit_->setText(CorvelFormatFloat(originalTempo));
  originalLengthEdit_->setText(CorvelFormatFloat(originalLength));
  newTempoEdit_->setText(CorvelFormatFloat(newTempo));
  newLengthEdit_->setText(CorvelFormatFloat(newLength));
  CTimexDialogBase::OnInitDialog();
}

// Length grows with the factor and tempo falls with it. With 8 seconds at 120 BPM, a factor of
// 1.25 shows 125.0 percent, 10.00000 seconds and 96.00 BPM, and puts the slider at 1250.
void TimexDialog::Update(double f) {
  ratio = static_cast<float>(f * 100.0);
  newTempo = static_cast<float>(originalTempo / f);
  newLength = static_cast<float>(f * originalLength);
  ratioEdit_->setText(QString::asprintf("%.1f", ratio));
  newTempoEdit_->setText(QString::asprintf("%.2f", newTempo));
  newLengthEdit_->setText(QString::asprintf("%.5f", newLength));
  CorvelSetTrackbarPos(slider_, Round(f * 1000.0));
}

// Half to double the original length is the same span as 50 to 200 percent: for 8 seconds, an
// entry of 20 is limited to 16 and gives the factor 2. The division is defined because the
// constructor replaces a length that is not above 0 by 1.
void TimexDialog::OnNewLengthKillFocus() {
  const double v = ClampEditReal(newLengthEdit_, 0.5 * originalLength, 2.0 * originalLength, 10);
  newLength = static_cast<float>(v);
  Update(v / originalLength);
}

void TimexDialog::OnNewTempoKillFocus() {
  const double v = ClampEditReal(newTempoEdit_, 20.0, 240.0, 10);
  newTempo = static_cast<float>(v);
  // Tempo is the inverse of length, so the old tempo stands on top: 120 to 96 BPM gives 1.25. The
  // lower limit of 20 keeps the divisor away from zero.
  Update(originalTempo / v);
}

// A new original tempo keeps the ratio and both lengths, so only the new tempo is worked out again
// and Update is not needed. At 125 percent, 100 BPM gives 80.00.
void TimexDialog::OnOriginalTempoKillFocus() {
  const double v = ClampEditReal(originalTempoEdit_, 20.0, 240.0, 2);
  originalTempo = static_cast<float>(v);
  newTempo = static_cast<float>(v / (ratio / 100.0));
  newTempoEdit_->setText(QString::asprintf("%.2f", newTempo));
}

// The calculator values wait in locals until every field has passed, so a refusal never leaves
// them half replaced.
void TimexDialog::accept() {
  float tempo = 0.0f;
  float tempo2 = 0.0f;
  float length = 0.0f;
  if (!TakeRatio()) return;
  if (!CorvelExchangeFloat(originalTempoEdit_, 20.0, 240.0, &tempo)) return;
  if (!CorvelExchangeFloat(newTempoEdit_, 20.0, 240.0, &tempo2)) return;
  if (!CorvelExchangeFloat(newLengthEdit_, 0.001, 10000.0, &length)) return;
  originalTempo = tempo;
  newTempo = tempo2;
  newLength = length;
  // The inherited ControlsToMap writes just the algorithm and the ratio; tempos and lengths stay
  // in the members and are not put in the map.
  ControlsToMap();
  Save();
  QDialog::accept();
}

// ---- Time Compression in the batch ----

CBatchTimexDialog::CBatchTimexDialog(QWidget* parent) : CTimexDialogBase(parent, QStringLiteral("Time Compression")) {
  FinishLayout(RatioRows());
}

void CBatchTimexDialog::Update(double f) {
  ratio = static_cast<float>(f * 100.0);
  // The position is derived from percent, ten steps to each: a factor of 0.75 is 75.0 percent and
  // position 750.
  sliderPosition = Round(ratio * 10.0);
  ratioEdit_->setText(QString::asprintf("%.1f", ratio));
  CorvelSetTrackbarPos(slider_, sliderPosition);
}

void CBatchTimexDialog::accept() {
  if (!TakeRatio()) return;
  sliderPosition = slider_->value();
  ControlsToMap();
  Save();
  QDialog::accept();
}

// ---- Pitch Shift ----

CPitchChangeDialog::CPitchChangeDialog(QWidget* parent)
    : CorvelOperationDialog(parent, QStringLiteral("Pitch Shift")),
      row_(this, QStringLiteral("&Tuning"), kSignedDigits, QStringLiteral("cents"), -1200, 1200, 100) {
  auto* body = new QGridLayout;
  row_.Place(body, 0);
  const char* names[] = {"&Nudge sample rate", "&Quillet tuning", "&Constant time"};
  for (int i = 0; i < 3; ++i) {
    types_[i] = new QRadioButton(QString::fromLatin1(names[i]), this);
    body->addWidget(types_[i], 1 + i, 0, 1, 2);
    // The clicked signal comes from the user and not from setChecked, so MapToControls can set the
    // buttons without running this handler.
    connect(types_[i], &QRadioButton::clicked, this, [this, i] {
      type = i;
      Enable();
    });
  }
  algorithmLabel_ = new QLabel(QStringLiteral("&Algorithm"), this);
  algorithms_ = new QComboBox(this);
  algorithmLabel_->setBuddy(algorithms_);
  CorvelFillAlgorithms(algorithms_);
  body->addWidget(algorithmLabel_, 4, 0);
  body->addWidget(algorithms_, 4, 1);
  FinishLayout(body);
  // Bar and edit follow each other through tuning, in cents; the limits of 1200 are one octave
  // down and up.
  CorvelOnTrackbarMoved(row_.bar, [this](int position) {
    tuning = position;
    row_.edit->setText(CorvelFormatInt(tuning));
  });
  CorvelOnFocusLost(row_.edit, [this] {
    tuning = ClampEditInt(row_.edit, -1200, 1200);
    CorvelSetTrackbarPos(row_.bar, tuning);
  });
}

void CPitchChangeDialog::OnInitDialog() {
  Select(algorithms_, algorithm);
  row_.edit->setText(CorvelFormatInt(tuning));
  CorvelSetTrackbarRange(row_.bar, -1200, 1200, 100);
  Load();
  MapToControls();
}

// The algorithm matters only to type 2, constant time, so its list and label are disabled for the
// other two.
void CPitchChangeDialog::Enable() {
  algorithmLabel_->setEnabled(type == 2);
  algorithms_->setEnabled(type == 2);
}

void CPitchChangeDialog::MapToControls() {
  tuning = Number(u"Tuning");
  type = Number(u"Type");
  algorithm = Number(u"Algorithm");
  CorvelSetTrackbarPos(row_.bar, tuning);
  row_.edit->setText(CorvelFormatInt(tuning));
  Select(algorithms_, algorithm);
  for (int i = 0; i < 3; ++i) {
    // An auto-exclusive group does not let its checked button be unchecked directly. Lifting the
    // rule for the moment lets each button take its exact state, and a type outside 0 to 2 shows
    // none checked.
    types_[i]->setAutoExclusive(false);
    types_[i]->setChecked(i == type);
    types_[i]->setAutoExclusive(true);
  }
  Enable();
}

void CPitchChangeDialog::ControlsToMap() {
  Number(u"Tuning") = tuning;
  Number(u"Type") = type;
  Number(u"Algorithm") = algorithm;
}

void CPitchChangeDialog::accept() {
  int cents = 0;
  if (!CorvelExchangeInt(row_.edit, -1200, 1200, &cents)) return;
  tuning = cents;
  if (algorithms_->currentIndex() >= 0) algorithm = algorithms_->currentIndex();
  // With no button checked, type keeps the value it had.
  for (int i = 0; i < 3; ++i)
    if (types_[i]->isChecked()) type = i;
  ControlsToMap();
  Save();
  QDialog::accept();
}
