/*
 * Edits the settings of a stereo extraction and feeds them to a running preview while the user
 * works. Each numeric setting is a group whose value, edit field and slider are kept in step by
 * the handlers the constructor connects. Those handlers pass changes on through
 * PushPreviewSettings, which does nothing without a preview. On opening, the stored values go
 * through the map into the controls; on OK the fields are read back, put in the map and saved. The
 * audition flag, not the button, decides what the button shows.
 */
#include "dialogs/CorvelCentrisolDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <climits>
#include <cmath>

#include "app/CRegistryKey.h"
#include "dsp/CorvelDspAnalysisCommands.h"

namespace {
int RoundHalfAway(double v) { return static_cast<int>(std::lround(v)); }
}  // namespace

// Vertical kinds use negated positions. The logarithmic kind maps the ratio of value to minimum
// onto 0 down to -maximum: with 10 to 20000, 10 gives 0, 200 gives -7883 and 20000 gives -20000.
int VoxExtractDialog::HGroup::ValueToPosition(int32_t v) const {
  switch (kind) {
    case kHorizontal: return v;
    case kVertical: return -v;
    case kLog:
      // Zero and negative numbers have no logarithm; the fallback for the filters is -10, which
      // PositionToValue still turns into 10.
      if (v <= 0 || minimum <= 0) return -minimum;
      return -RoundHalfAway(std::log(static_cast<double>(v) / minimum) /
                            std::log(static_cast<double>(maximum) / minimum) * maximum);
  }
  return v;
}

// The inverse of ValueToPosition, rounded to a whole number: on the 10 to 20000 scale, position
// -10000 is halfway and gives 10 times the root of 2000, or 447.
int32_t VoxExtractDialog::HGroup::PositionToValue(int p) const {
  switch (kind) {
    case kHorizontal: return p;
    case kVertical: return -p;
    case kLog:
      return RoundHalfAway(minimum * std::pow(static_cast<double>(maximum) / minimum, -static_cast<double>(p) / maximum));
  }
  return p;
}

// Negating the values swaps the ends, so -maximum becomes the lower bound of the vertical ranges.
void VoxExtractDialog::HGroup::ApplyRange() {
  if (kind == kHorizontal) CorvelSetTrackbarRange(slider, minimum, maximum, tick);
  // The logarithmic scale puts the minimum at position 0: its range reaches there.
  else if (kind == kLog) CorvelSetTrackbarRange(slider, -maximum, 0, tick);
  else CorvelSetTrackbarRange(slider, -maximum, -minimum, tick);
}

void VoxExtractDialog::HGroup::SetValue(int32_t v) {
  value = v;
  CorvelSetTrackbarPos(slider, ValueToPosition(v));
  edit->setText(CorvelFormatInt(v));
}

void VoxExtractDialog::HGroup::OnEditKillFocus() {
  value = ClampEditInt(edit, minimum, maximum);
  CorvelSetTrackbarPos(slider, ValueToPosition(value));
}

VoxExtractDialog::VoxExtractDialog(QWidget* parent, CorvelDspVoxPreview* preview)
    : CorvelOperationDialog(parent, QStringLiteral("Centrisol")), preview_(preview) {
  // The rows must stand in the order of GroupIndex, because they are copied to groups_ by index.
  // The names are also the keys under which ControlsToMap and MapToControls find the values.
  struct Row {
    HGroup::Kind kind;
    const char16_t* name;
    int32_t value, minimum, maximum, tick;
  } rows[kGroupCount] = {
      {HGroup::kHorizontal, u"Pan", 50, 0, 100, 10},      {HGroup::kHorizontal, u"Width", 10, 1, 50, 5},
      {HGroup::kHorizontal, u"Sweep", 0, -100, 100, 10},  {HGroup::kLog, u"Low Filter", 10, 10, 20000, 1000},
      {HGroup::kLog, u"High Filter", 20000, 10, 20000, 1000}, {HGroup::kVertical, u"Gain", 24, -100, 100, 10},
      {HGroup::kVertical, u"Pitch", 0, -1200, 1200, 200},
  };
  for (int i = 0; i < kGroupCount; ++i) {
    HGroup& g = groups_[i];
    const Row& r = rows[i];
    g.kind = r.kind;
    g.name = r.name;
    g.value = r.value;
    g.minimum = r.minimum;
    g.maximum = r.maximum;
    g.tick = r.tick;
    // The minus sign can be typed only where the range goes below zero: Sweep, Gain and Pitch.
    g.edit = CorvelMakeEdit(this, g.minimum < 0 ? u"0123456789-" : kCorvelDigits);
    g.slider = CorvelMakeTrackbar(this, g.kind == HGroup::kHorizontal ? Qt::Horizontal : Qt::Vertical, 0, 1, 1);
    // The range has to come before the value, since a slider clamps its position to the range it
    // has at that moment.
    g.ApplyRange();
    g.SetValue(g.value);
    // The reference g stays valid in the handlers because it names an element of the member array,
    // not a local.
    CorvelOnTrackbarMoved(g.slider, [this, &g](int position) {
      g.value = g.PositionToValue(position);
      g.edit->setText(CorvelFormatInt(g.value));
      PushPreviewSettings();
    });
    CorvelOnFocusLost(g.edit, [this, &g] {
      g.OnEditKillFocus();
      PushPreviewSettings();
    });
  }
  normalizeBox = new QCheckBox(QStringLiteral("&Normalize"), this);
  crossfadeBox = new QCheckBox(QStringLiteral("&Crossfade"), this);
  autoplayBox = new QCheckBox(QStringLiteral("A&utoplay"), this);
  auditionButton = new QPushButton(QStringLiteral("&Audition"), this);
  auditionButton->setCheckable(true);
  // Push buttons in a QDialog are auto-default; without this, Enter could start the audition
  // instead of pressing OK.
  auditionButton->setAutoDefault(false);
  connect(normalizeBox, &QCheckBox::clicked, this, [this](bool on) {
    normalize = on;
    PushPreviewSettings();
  });
  connect(crossfadeBox, &QCheckBox::clicked, this, [this](bool on) { crossfade = on; });
  connect(autoplayBox, &QCheckBox::clicked, this, [this] { OnAutoplay(); });
  connect(auditionButton, &QPushButton::clicked, this, [this] { OnAudition(); });

  auto unitLabel = [this](const char* text) { return new QLabel(QString::fromLatin1(text), this); };
  auto hrow = [&](QGridLayout* grid, int row, const char* label, int g, const char* unit) {
    auto* l = new QLabel(QString::fromLatin1(label), this);
    // The buddy is the edit field, so the label's shortcut leads to typing a number rather than to
    // the slider.
    l->setBuddy(groups_[g].edit);
    grid->addWidget(l, row, 0);
    grid->addWidget(groups_[g].slider, row, 1);
    grid->addWidget(groups_[g].edit, row, 2);
    grid->addWidget(unitLabel(unit), row, 3);
  };
  auto vcol = [&](QGridLayout* grid, int column, const char* label, int g, const char* unit) {
    auto* l = new QLabel(QString::fromLatin1(label), this);
    l->setBuddy(groups_[g].edit);
    grid->addWidget(l, 0, column, Qt::AlignHCenter);
    grid->addWidget(groups_[g].slider, 1, column, Qt::AlignHCenter);
    auto* e = new QHBoxLayout;
    e->addWidget(groups_[g].edit);
    e->addWidget(unitLabel(unit));
    grid->addLayout(e, 2, column);
  };
  for (HGroup& g : groups_) g.edit->setMaximumWidth(56);

  auto* select = new QGroupBox(QStringLiteral("Select"), this);
  auto* sg = new QGridLayout(select);
  hrow(sg, 0, "&Position", kPan, "%");
  // Row 1 is kept for the L and R marks under the ends of the Position slider, which is why the
  // next setting goes to row 2.
  auto* ends = new QHBoxLayout;
  ends->addWidget(unitLabel("L"));
  ends->addStretch();
  ends->addWidget(unitLabel("R"));
  sg->addLayout(ends, 1, 1);
  hrow(sg, 2, "Focus &Width", kWidth, "%");
  hrow(sg, 3, "&Sweep", kSweep, "%");
  auto* freq = new QGroupBox(QStringLiteral("Frequency"), select);
  auto* fg = new QGridLayout(freq);
  vcol(fg, 0, "&Low", kLow, "Hz");
  vcol(fg, 1, "&High", kHigh, "Hz");
  sg->addWidget(freq, 4, 0, 1, 4);

  auto* process = new QGroupBox(QStringLiteral("Process"), this);
  auto* pv = new QVBoxLayout(process);
  auto* pg = new QGridLayout;
  vcol(pg, 0, "&Gain", kGain, "dB");
  vcol(pg, 1, "P&itch", kPitch, "cents");
  pv->addLayout(pg);
  pv->addWidget(normalizeBox);
  pv->addWidget(crossfadeBox);

  auto* body = new QVBoxLayout;
  auto* top = new QHBoxLayout;
  top->addWidget(select);
  top->addWidget(process);
  body->addLayout(top);
  auto* play = new QHBoxLayout;
  play->addWidget(auditionButton);
  play->addWidget(autoplayBox);
  play->addStretch();
  body->addLayout(play);
  FinishLayout(body);
}

// However the dialog ends, the preview stops here, so the preview object must still exist.
VoxExtractDialog::~VoxExtractDialog() {
  if (preview_) preview_->Stop();
}

void VoxExtractDialog::ControlsToMap() {
  for (const HGroup& g : groups_) Number(g.name) = g.value;
  Number(u"Normalize") = normalize ? 1 : 0;
  Number(u"Autoplay") = autoplay ? 1 : 0;
  Number(u"Crossfade") = crossfade ? 1 : 0;
}

void VoxExtractDialog::MapToControls() {
  for (HGroup& g : groups_) g.SetValue(Number(g.name));
  normalize = Number(u"Normalize") != 0;
  autoplay = Number(u"Autoplay") != 0;
  crossfade = Number(u"Crossfade") != 0;
  // setChecked does not emit clicked, so showing the loaded state does not run OnAutoplay and its
  // registry write.
  normalizeBox->setChecked(normalize);
  autoplayBox->setChecked(autoplay);
  crossfadeBox->setChecked(crossfade);
}

void VoxExtractDialog::OnInitDialog() {
  // The map must be loaded before MapToControls copies it into the controls.
  Load();
  MapToControls();
  if (!preview_) {
    auditionButton->setEnabled(false);
    return;
  }
  if (autoplay) {
    // The settings go out before the start, so that the preview begins with the values on display.
    PushPreviewSettings();
    StartPreview();
    audition = true;
    ShowAudition();
  }
}

// The whole set is sent each time, so a handler need not say which value changed.
void VoxExtractDialog::PushPreviewSettings() {
  if (!preview_) return;
  CentrisolSettings s;
  // Pan goes out as a fraction, 50 % as 0.5; the other numbers keep the units of their fields.
  s.pan = static_cast<float>(groups_[kPan].value) / 100.0f;
  s.gainDb = static_cast<float>(groups_[kGain].value);
  s.lowHz = groups_[kLow].value;
  s.highHz = groups_[kHigh].value;
  s.width = groups_[kWidth].value;
  s.sweep = groups_[kSweep].value;
  s.pitch = groups_[kPitch].value;
  s.normalize = normalize;
  s.crossfade = crossfade;
  preview_->Live().Store(s);
}

void VoxExtractDialog::StartPreview() {
  // The preview starts only when idle and holding a stereo copy.
  if (preview_ && preview_->PreviewSample()) preview_->Start();
}

void VoxExtractDialog::ShowAudition() {
  auditionButton->setChecked(audition);
  auditionButton->setText(audition ? QStringLiteral("S&top") : QStringLiteral("&Audition"));
}

// The flag is flipped first and ShowAudition then sets the checkable button from it, whatever
// state the click left the button in.
void VoxExtractDialog::OnAudition() {
  if (!preview_) return;
  audition = !audition;
  ShowAudition();
  if (!audition) {
    preview_->Stop();
  } else {
    PushPreviewSettings();
    StartPreview();
  }
}

void VoxExtractDialog::OnAutoplay() {
  if (!preview_) return;
  autoplay = autoplayBox->isChecked();
  if (autoplay) {
    PushPreviewSettings();
    StartPreview();
  } else {
    preview_->Stop();
  }
  // Autoplay also switches the current audition, so the button has to follow: clearing the box
  // stops the sound and brings back the Audition caption.
  audition = autoplay;
  ShowAudition();
  // Remembered at once, even when the dialog is then cancelled.
  CRegistryKey key(CorvelRegistryRoot::kCurrentUser);
  // Only this one value is written here; the others wait for accept.
  key.OpenForWrite(SectionPath(GetSectionName()));
  if (key.IsOpen()) key.WriteDWORD(u"Autoplay", autoplay ? 1u : 0u);
}

void VoxExtractDialog::accept() {
  for (HGroup& g : groups_) {
    int read = 0;
    // A field that cannot be read keeps the dialog open with nothing saved, though groups before
    // it have already taken their new values.
    if (!CorvelExchangeInt(g.edit, INT_MIN, INT_MAX, &read)) return;
    g.value = read;
  }
  ControlsToMap();
  Save();
  QDialog::accept();
}

bool CorvelRunCentrisolDialog(QWidget* owner, CorvelDspVoxPreview* preview) {
  // The dialog is a local, so its destructor has stopped the preview by the time the caller gets
  // the result.
  VoxExtractDialog dialog(owner, preview);
  return dialog.Run() == QDialog::Accepted;
}
