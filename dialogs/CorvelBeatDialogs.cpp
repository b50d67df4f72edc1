/*
 * Drives two dialogs whose public number members are both the input and the result. The analysis
 * dialog fills its members from the stored map, keeps the low tempo below the high one while the
 * user edits, and on OK reads the fields again, limits them and saves. The beat dialog runs three
 * optional settings through one table of member pointers, so the same loops show, enable and read
 * them.
 */
#include "dialogs/CorvelBeatDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace {
constexpr int kMinTempo = 40;
constexpr int kMaxTempo = 240;

// An index outside the list, as a stored value may be, leaves nothing selected instead of picking
// a wrong entry. Signals are blocked so that filling the dialog does not look like a choice by the
// user.
void Select(QComboBox* list, int index) {
  const QSignalBlocker quiet(list);
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

QWidget* Spin(QWidget* parent, CRestrictedEdit* edit, CorvelUpDown* spin) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  edit->setFixedWidth(48);
  row->addWidget(edit);
  row->addWidget(spin);
  return w;
}
}  // namespace

// ---- Beat Analysis ----

CBeatAnalysisDialog::CBeatAnalysisDialog(QWidget* parent)
    : CorvelOperationDialog(parent, QStringLiteral("Beat Analysis")) {
  lowEdit_ = CorvelMakeEdit(this, kCorvelDigits);
  lowSpin_ = new CorvelUpDown(this, lowEdit_);
  highEdit_ = CorvelMakeEdit(this, kCorvelDigits);
  highSpin_ = new CorvelUpDown(this, highEdit_);
  variation_ = new QComboBox(this);
  variation_->addItems({QStringLiteral("Normal"), QStringLiteral("Fast"), QStringLiteral("Constant")});
  beatsEdit_ = CorvelMakeEdit(this, kCorvelDigits);
  beatsSpin_ = new CorvelUpDown(this, beatsEdit_);
  meter_ = new QComboBox(this);
  meter_->addItems({QStringLiteral("Auto"), QStringLiteral("Duple"), QStringLiteral("Triple")});
  notes_ = new QCheckBox(QStringLiteral("Create &note markers"), this);
  beats_ = new QCheckBox(QStringLiteral("&Create beat markers"), this);

  auto* body = new QGridLayout;
  auto* tempoLabel = new QLabel(QStringLiteral("&Tempo Range (BPM)"), this);
  tempoLabel->setBuddy(lowEdit_);
  auto* toLabel = new QLabel(QStringLiteral("t&o"), this);
  toLabel->setBuddy(highEdit_);
  auto* range = new QHBoxLayout;
  range->addWidget(Spin(this, lowEdit_, lowSpin_));
  range->addWidget(toLabel);
  range->addWidget(Spin(this, highEdit_, highSpin_));
  range->addStretch();
  body->addWidget(tempoLabel, 0, 0);
  body->addLayout(range, 0, 1);
  auto addRow = [&](int row, const QString& text, QWidget* field, QWidget* buddy) {
    auto* label = new QLabel(text, this);
    label->setBuddy(buddy);
    body->addWidget(label, row, 0);
    body->addWidget(field, row, 1, Qt::AlignLeft);
  };
  addRow(1, QStringLiteral("Tempo &Variation"), variation_, variation_);
  addRow(2, QStringLiteral("&Beats per Bar"), Spin(this, beatsEdit_, beatsSpin_), beatsEdit_);
  addRow(3, QStringLiteral("&Meter"), meter_, meter_);
  body->addWidget(notes_, 4, 0, 1, 2);
  body->addWidget(beats_, 5, 0, 1, 2);
  FinishLayout(body);

  // The limit comes from the other tempo's member, so low stays at least one below high: with a
  // high tempo of 120, typing 150 gives 119. LinkRanges then passes the new value on to the arrows
  // of both fields.
  CorvelOnFocusLost(lowEdit_, [this] {
    lowTempo = ClampEditInt(lowEdit_, kMinTempo, highTempo - 1);
    LinkRanges();
  });
  CorvelOnFocusLost(highEdit_, [this] {
    highTempo = ClampEditInt(highEdit_, lowTempo + 1, kMaxTempo);
    LinkRanges();
  });
  // The position is taken without a clamp, because LinkRanges has already given the arrows a range
  // that stops short of the other tempo.
  lowSpin_->SetStepHandler([this](int) {
    lowTempo = lowSpin_->Pos();
    LinkRanges();
  });
  highSpin_->SetStepHandler([this](int) {
    highTempo = highSpin_->Pos();
    LinkRanges();
  });
  // One kind of marker at least is always made.
  connect(notes_, &QCheckBox::clicked, this, [this](bool on) {
    if (!on && !beats_->isChecked()) beats_->setChecked(true);
  });
  connect(beats_, &QCheckBox::clicked, this, [this](bool on) {
    if (!on && !notes_->isChecked()) notes_->setChecked(true);
  });
}

void CBeatAnalysisDialog::OnInitDialog() {
  Select(meter_, meter);
  Select(variation_, tempoVariation);
  lowEdit_->setText(CorvelFormatInt(lowTempo));
  highEdit_->setText(CorvelFormatInt(highTempo));
  beatsEdit_->setText(CorvelFormatInt(beatsPerBar));
  notes_->setChecked(createNoteMarkers != 0);
  beats_->setChecked(createBeatMarkers != 0);
  beatsSpin_->SetRange(1, 12);
  // The full range has to be set before MapToControls moves the arrows to the stored tempos;
  // LinkRanges narrows it at the end of that method.
  lowSpin_->SetRange(kMinTempo, kMaxTempo);
  highSpin_->SetRange(kMinTempo, kMaxTempo);
  Load();
  MapToControls();
}

void CBeatAnalysisDialog::MapToControls() {
  meter = Number(u"Meter");
  lowTempo = std::clamp(Number(u"Low Tempo"), kMinTempo, kMaxTempo);
  highTempo = std::clamp(Number(u"High Tempo"), kMinTempo, kMaxTempo);
  beatsPerBar = Number(u"Beats Per Bar");
  // A stored 0 counts as not set and becomes 4, as the field's own range starts at 1.
  if (beatsPerBar == 0) beatsPerBar = 4;
  tempoVariation = Number(u"Tempo Variability");
  createNoteMarkers = Number(u"Create Note Markers");
  createBeatMarkers = Number(u"Create Beat Markers");
  // Keeps the rule of the check boxes for stored values too: without note markers, beat markers
  // are turned on whatever was stored.
  if (createNoteMarkers == 0) createBeatMarkers = 1;
  Select(meter_, meter);
  Select(variation_, tempoVariation);
  lowSpin_->SetPos(lowTempo);
  highSpin_->SetPos(highTempo);
  beatsSpin_->SetPos(beatsPerBar);
  notes_->setChecked(createNoteMarkers != 0);
  beats_->setChecked(createBeatMarkers != 0);
  // Last, since it derives the ranges from the two tempos set above. Earlier, the limits of the
  // previous tempos could hold the new positions.
  LinkRanges();
}

// With tempos of 80 and 160 the low arrows run from 40 to 159 and the high ones from 81 to 240, so
// the two can never meet.
void CBeatAnalysisDialog::LinkRanges() {
  lowSpin_->SetRange(kMinTempo, highTempo - 1);
  highSpin_->SetRange(lowTempo + 1, kMaxTempo);
}

// Copies the members and not the controls, so accept has to update the members before calling it.
// The meter, the variation and the marker choices have no handler that does so earlier.
void CBeatAnalysisDialog::ControlsToMap() {
  Number(u"Meter") = meter;
  Number(u"Low Tempo") = lowTempo;
  Number(u"High Tempo") = highTempo;
  Number(u"Beats Per Bar") = beatsPerBar;
  Number(u"Tempo Variability") = tempoVariation;
  Number(u"Create Note Markers") = createNoteMarkers;
  Number(u"Create Beat Markers") = createBeatMarkers;
}

void CBeatAnalysisDialog::accept() {
  // The three numbers go into locals first. If one cannot be read, the dialog stays open and no
  // member has changed. The wide limits leave the real ranges to the clamps below.
  int low = 0;
  int high = 0;
  int perBar = 0;
  if (!CorvelExchangeInt(lowEdit_, INT_MIN, INT_MAX, &low)) return;
  if (!CorvelExchangeInt(highEdit_, INT_MIN, INT_MAX, &high)) return;
  if (!CorvelExchangeInt(beatsEdit_, INT_MIN, INT_MAX, &perBar)) return;
  // A number typed and confirmed with Enter never left its field: it is held
  // to the ranges leaving the field would have kept it in.
  lowTempo = std::clamp(low, kMinTempo, kMaxTempo - 1);
  // Low is capped at 239, so the smallest high value, low + 1, never exceeds 240 and the clamp has
  // a valid range. Typing 150 to 100 gives 150 to 151.
  highTempo = std::clamp(high, lowTempo + 1, kMaxTempo);
  beatsPerBar = std::clamp(perBar, 1, 12);
  // An empty selection has index -1, which is taken as the first entry.
  meter = std::max(meter_->currentIndex(), 0);
  tempoVariation = std::max(variation_->currentIndex(), 0);
  createNoteMarkers = notes_->isChecked() ? 1 : 0;
  createBeatMarkers = beats_->isChecked() ? 1 : 0;
  ControlsToMap();
  Save();
  QDialog::accept();
}

// The values are matched to the struct by position, so the order here has to follow the order of
// its fields. Typed text that has not been taken over yet is not included.
CorvelBeatAnalysisParams CBeatAnalysisDialog::Params() const {
  return {lowTempo, highTempo, tempoVariation, meter, beatsPerBar, createNoteMarkers != 0, createBeatMarkers != 0};
}

// ---- Beat Parameters ----

CBeatParametersDialog::CBeatParametersDialog(QWidget* parent, int32_t barArg, int32_t beatArg)
    : CorvelOperationDialog(parent, QStringLiteral("Beat Parameters")), barNumber(barArg), bar(barArg), beat(beatArg) {
  auto* body = new QGridLayout;
  title_ = new QLabel(QStringLiteral("Parameters for %d:%d"), this);
  body->addWidget(title_, 0, 0, 1, 4);
  // One row per setting. The two member pointers name the flag and the number a group edits, which
  // lets the loops below work without knowing which setting they handle.
  struct GroupText {
    const char* check;
    const char* label;
    const char16_t* chars;
    int maxLength;
    int minimum, maximum;
    const char* unit;
    int32_t CBeatParametersDialog::*flag;
    int32_t CBeatParametersDialog::*value;
  };
  const GroupText texts[3] = {
      {"Bar &numbering changes here", "B&ar Number", u"-1234567890", 4, -999, 999, nullptr,
       &CBeatParametersDialog::barNumberingChanges, &CBeatParametersDialog::barNumber},
      {"&Beats per bar changes here", "B&eats / Bar", kCorvelDigits, 2, 1, 32, nullptr,
       &CBeatParametersDialog::beatsPerBarChanges, &CBeatParametersDialog::beatsPerBar},
      {"&Tempo granularity changes here", "Tempo &Granularity", kCorvelDigits, 2, 1, 32, "beats",
       &CBeatParametersDialog::tempoGranularityChanges, &CBeatParametersDialog::tempoGranularity},
  };
  int row = 1;
  for (int i = 0; i < 3; ++i) {
    const GroupText& s = texts[i];
    // The handlers below capture this reference, which stays valid because the group belongs to
    // the dialog. The table row is a local, so what is needed later is copied from it into the
    // group.
    Group& g = groups_[i];
    if (i > 0) {
      auto* line = new QFrame(this);
      line->setFrameShape(QFrame::HLine);
      line->setFrameShadow(QFrame::Sunken);
      body->addWidget(line, row++, 0, 1, 4);
    }
    g.check = new QCheckBox(QString::fromLatin1(s.check), this);
    g.label = new QLabel(QString::fromLatin1(s.label), this);
    g.edit = CorvelMakeEdit(this, s.chars, s.maxLength);
    g.spin = new CorvelUpDown(this, g.edit);
    g.spin->SetRange(s.minimum, s.maximum);
    g.unit = s.unit ? new QLabel(QString::fromLatin1(s.unit), this) : nullptr;
    g.flag = s.flag;
    g.value = s.value;
    g.label->setBuddy(g.edit);
    body->addWidget(g.check, row++, 0, 1, 4);
    body->addWidget(g.label, row, 0);
    body->addWidget(Spin(this, g.edit, g.spin), row, 1);
    if (g.unit) body->addWidget(g.unit, row, 2);
    ++row;
    CorvelOnFocusLost(g.edit, [&g] { ClampEditInt(g.edit, g.spin->Minimum(), g.spin->Maximum()); });
    // Enable empties the edit of a group that is off, so switching it on has to put the last value
    // back before ReadControls reads the field. With 4 beats per bar, off clears the field and on
    // shows 4 again.
    connect(g.check, &QCheckBox::clicked, this, [this, &g](bool on) {
      if (on && !g.edit->isEnabled()) g.spin->SetPos(this->*g.value);
      ReadControls();
      Enable();
    });
  }
  FinishLayout(body);
}

// Each number is written even for a group that is off; Enable then clears those edits, while the
// members keep their values for a later switch on.
void CBeatParametersDialog::OnInitDialog() {
  for (Group& g : groups_) {
    g.check->setChecked(this->*g.flag != 0);
    g.edit->setText(CorvelFormatInt(this->*g.value));
  }
  // Bar 0 stands for a beat whose place is not known.
  title_->setText(bar != 0 ? QString::asprintf("Parameters for %d:%d", bar, beat)
                           : QStringLiteral("Parameters for <unknown beat>"));
  Enable();
}

void CBeatParametersDialog::Enable() {
  for (Group& g : groups_) {
    const bool on = g.check->isChecked();
    g.label->setEnabled(on);
    g.edit->setEnabled(on);
    g.spin->setEnabled(on);
    if (g.unit) g.unit->setEnabled(on);
    // Clears the text only. The member keeps the number, and that is where the click handler gets
    // it from.
    if (!on) g.edit->clear();
  }
}

// Stores the flag of each group but the number only for those switched on, since the edit of the
// others is empty. It stops at the first number it cannot read, with the groups before it already
// stored. The check box handler calls this too, so members change on a click and not just on OK.
bool CBeatParametersDialog::ReadControls() {
  for (Group& g : groups_) {
    this->*g.flag = g.check->isChecked() ? 1 : 0;
    if (!g.check->isChecked()) continue;
    int v = 0;
    if (!CorvelExchangeInt(g.edit, INT_MIN, INT_MAX, &v)) return false;
    this->*g.value = v;
  }
  return true;
}

void CBeatParametersDialog::accept() {
  // The focus moves to OK first, so the field being typed in is held to its
  // range as leaving it would.
  for (Group& g : groups_)
    if (g.check->isChecked()) CorvelLeaveField(g.edit);
  OkButton()->setFocus(Qt::OtherFocusReason);
  // A number that cannot be read keeps the dialog open.
  if (!ReadControls()) return;
  QDialog::accept();
}
