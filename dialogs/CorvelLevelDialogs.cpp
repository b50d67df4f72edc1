/*
 * Implements five dialogs that each edit an amount with a trackbar and an edit showing the same
 * number. Moving a bar rewrites its edit at once, while a typed number reaches the bar only when
 * the edit loses the focus. Four of them load a stored section and pass it through MapToControls
 * on opening, then call ControlsToMap and Save on OK, in that order. Fade instead works on one
 * process-wide settings object. Where OK reads an edit, text that gives no number leaves the
 * dialog open.
 */
#include "dialogs/CorvelLevelDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace {
constexpr char16_t kSignedDigits[] = u"-0123456789";
constexpr int kMinDb = -96;
constexpr int kMaxDb = 96;

// A whole number from an edit on OK, limited to the range afterwards.
bool TakeLimited(QLineEdit* edit, int minimum, int maximum, int32_t* value) {
  int read = 0;
  // Read with the full int range, so a number outside the limits is not refused but limited below:
  // with -96 to 96, a typed 200 becomes 96. If no number can be read, the caller's value is left
  // alone.
  if (!CorvelExchangeInt(edit, INT_MIN, INT_MAX, &read)) return false;
  *value = std::clamp(read, minimum, maximum);
  return true;
}
}  // namespace

// ---- Fade ----

CorvelFadeSettings& FadeSettings() {
  // Made on the first call and shared by every Fade dialog of the run, so a new dialog opens with
  // the levels the last one left.
  static CorvelFadeSettings settings;
  return settings;
}

CFadeDialog::CFadeDialog(QWidget* parent) : CorvelOperationDialog(parent, QStringLiteral("Fade")) {
  auto* body = new QGridLayout;
  // Builds one level in two grid columns and hands its bar and edit back through the pointers.
  // Start takes columns 0 and 1, End 2 and 3, which leaves column 4 for the shape.
  auto addLevel = [&](int column, const QString& text, QSlider** bar, CRestrictedEdit** edit) {
    auto* label = new QLabel(text, this);
    *bar = CorvelMakeTrackbar(this, Qt::Vertical, kMinDb, kMaxDb, 16);
    (*bar)->setMinimumHeight(140);
    *edit = CorvelMakeEdit(this, kSignedDigits);
    (*edit)->setFixedWidth(50);
    // The label's shortcut key moves the focus to the edit, not to the bar.
    label->setBuddy(*edit);
    body->addWidget(label, 0, column, 1, 2);
    body->addWidget(*bar, 1, column, 1, 2, Qt::AlignHCenter);
    body->addWidget(*edit, 2, column);
    body->addWidget(new QLabel(QStringLiteral("dB"), this), 2, column + 1);
  };
  addLevel(0, QStringLiteral("&Start"), &startBar_, &startEdit_);
  addLevel(2, QStringLiteral("&End"), &endBar_, &endEdit_);
  auto* shapeLabel = new QLabel(QStringLiteral("S&hape"), this);
  shape_ = new QComboBox(this);
  shapeLabel->setBuddy(shape_);
  body->addWidget(shapeLabel, 0, 4);
  body->addWidget(shape_, 1, 4, Qt::AlignTop);
  body->setColumnMinimumWidth(4, 120);
  FinishLayout(body);

  // Higher levels sit at the top of the bars: a bar's position is the
  // negated level. The levels change at once, so Cancel keeps them.
  auto bind = [this](QSlider* bar, CRestrictedEdit* edit, int32_t CorvelFadeSettings::*level) {
    // The member pointer selects which level this pair changes. The range is symmetrical, so the
    // negated position stays within it: position 96 gives the level -96.
    CorvelOnTrackbarMoved(bar, [edit, level](int position) {
      FadeSettings().*level = -position;
      edit->setText(CorvelFormatInt(-position));
    });
    CorvelOnFocusLost(edit, [bar, edit, level] {
      const int v = ClampEditInt(edit, kMinDb, kMaxDb);
      FadeSettings().*level = v;
      // The same negation the other way: a typed 12 puts the bar at -12.
      CorvelSetTrackbarPos(bar, -v);
    });
  };
  bind(startBar_, startEdit_, &CorvelFadeSettings::startDb);
  bind(endBar_, endEdit_, &CorvelFadeSettings::endDb);
}

void CFadeDialog::OnInitDialog() {
  const CorvelFadeSettings& v = FadeSettings();
  // Emptied first, so that filling the list again would not double its entries.
  shape_->clear();
  const char* names[] = {"Linear", "Exponential 1", "Exponential 2", "Exponential 3"};
  // Each entry carries its shape number as data; selecting and reading go by that number, not by
  // the entry's text.
  for (int i = 0; i < 4; ++i) shape_->addItem(QString::fromLatin1(names[i]), i);
  CorvelSetTrackbarPos(startBar_, -v.startDb);
  CorvelSetTrackbarPos(endBar_, -v.endDb);
  startEdit_->setText(CorvelFormatInt(v.startDb));
  endEdit_->setText(CorvelFormatInt(v.endDb));
  shape_->setCurrentIndex(shape_->findData(v.shape));
}

void CFadeDialog::accept() {
  // Works on a copy, so that a readable start level is not stored by OK when the end level turns
  // out to be unreadable.
  CorvelFadeSettings taken = FadeSettings();
  if (!TakeLimited(startEdit_, kMinDb, kMaxDb, &taken.startDb)) return;
  if (!TakeLimited(endEdit_, kMinDb, kMaxDb, &taken.endDb)) return;
  // With nothing selected the index is -1 and the earlier shape is kept.
  if (shape_->currentIndex() >= 0) taken.shape = shape_->currentData().toInt();
  FadeSettings() = taken;
  QDialog::accept();
}

// ---- Adjust Gain ----

CAdjustGainDialog::CAdjustGainDialog(QWidget* parent)
    : CorvelOperationDialog(parent, QStringLiteral("Adjust Gain")),
      row_(this, QStringLiteral("&Gain"), kCorvelDecibelChars, QStringLiteral("dB"), kMinDb, kMaxDb, 16) {
  normalizeBox_ = new QCheckBox(QStringLiteral("&Normalize"), this);
  separatelyBox_ = new QCheckBox(QStringLiteral("Normalize &channels separately"), this);
  headroomLabel_ = new QLabel(QStringLiteral("(0 dB)"), this);
  auto* body = new QGridLayout;
  body->addWidget(normalizeBox_, 0, 0, 1, 2);
  body->addWidget(headroomLabel_, 0, 2, 1, 2);
  body->addWidget(separatelyBox_, 1, 0, 1, 4);
  row_.Place(body, 2);
  FinishLayout(body);
  // Only the member changes here. The stored value is written in accept, so unlike in Fade, Cancel
  // drops the change.
  CorvelOnTrackbarMoved(row_.bar, [this](int position) {
    gain = position;
    row_.edit->setText(GainText(gain));
  });
  CorvelOnFocusLost(row_.edit, [this] { OnGainKillFocus(); });
  // clicked comes from the user only, not from setChecked. Ticking the box from stored values
  // therefore does not run this, and OnInitDialog has to call Enable itself.
  connect(normalizeBox_, &QCheckBox::clicked, this, [this] {
    Enable();
    headroomLabel_->setText(headroom);
  });
}

// The lowest level, -96, is shown as "-inf"; -95 is still shown as a number.
QString CAdjustGainDialog::GainText(int32_t value) {
  return value == kMinDb ? QStringLiteral("-inf") : CorvelFormatInt(value);
}

void CAdjustGainDialog::OnInitDialog() {
  // The order matters: the range before any position is set, Load before MapToControls reads the
  // values, and Enable last because it looks at the Normalize box.
  CorvelSetTrackbarRange(row_.bar, kMinDb, kMaxDb, 16);
  Load();
  MapToControls();
  Enable();
  headroomLabel_->setText(headroom);
}

void CAdjustGainDialog::Enable() {
  // A fixed gain and normalizing exclude each other, so the whole gain row is greyed while
  // Normalize is ticked.
  const bool gainOn = !normalizeBox_->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(row_.bar), static_cast<QWidget*>(row_.edit),
                     static_cast<QWidget*>(row_.label), static_cast<QWidget*>(row_.unit)})
    w->setEnabled(gainOn);
  // Needs both Normalize and a stereo sample, as there are no channels to treat separately in
  // mono.
  separatelyBox_->setEnabled(!gainOn && stereo != 0);
}

void CAdjustGainDialog::OnGainKillFocus() {
  const QString text = row_.edit->text().trimmed();
  int v = kMinDb;
  // "-inf" is no number and must be caught before the edit is read as one; v then keeps its
  // starting value of -96.
  if (text != QStringLiteral("-inf") && text != QStringLiteral("-96")) {
    v = ClampEditInt(row_.edit, kMinDb, kMaxDb);
    // Other spellings of zero, such as "00", are shown as a plain 0.
    if (v == 0) row_.edit->setText(QStringLiteral("0"));
  }
  if (v == kMinDb) row_.edit->setText(GainText(v));
  CorvelSetTrackbarPos(row_.bar, v);
  gain = v;
}

void CAdjustGainDialog::MapToControls() {
  // Takes the stored numbers into the members as well as the controls, because ControlsToMap later
  // writes the members back.
  gain = Number(u"Gain");
  normalize = Number(u"Normalize");
  normalizeSeparately = Number(u"Normalize Separately");
  CorvelSetTrackbarPos(row_.bar, gain);
  row_.edit->setText(GainText(gain));
  normalizeBox_->setChecked(normalize != 0);
  separatelyBox_->setChecked(normalizeSeparately != 0);
}

// Copies the members, not the controls, so accept must bring all three up to date before calling
// this.
void CAdjustGainDialog::ControlsToMap() {
  Number(u"Gain") = gain;
  Number(u"Normalize") = normalize;
  Number(u"Normalize Separately") = normalizeSeparately;
}

void CAdjustGainDialog::accept() {
  // Starts at the minimum, which is the result when the edit says "-inf". Other text is read again
  // here, because Enter can trigger OK while the edit still has the focus and its focus handler
  // has not run.
  int32_t taken = kMinDb;
  if (row_.edit->text().trimmed() != QStringLiteral("-inf") && !TakeLimited(row_.edit, kMinDb, kMaxDb, &taken)) return;
  gain = taken;
  normalize = normalizeBox_->isChecked() ? 1 : 0;
  normalizeSeparately = separatelyBox_->isChecked() ? 1 : 0;
  ControlsToMap();
  Save();
  QDialog::accept();
}

CorvelAdjustGainParams CAdjustGainDialog::Params() const {
  return {static_cast<float>(gain), normalize != 0, normalizeSeparately != 0};
}

// ---- Bit Reduction ----

CBitReductionDialog::CBitReductionDialog(QWidget* parent)
    : CorvelOperationDialog(parent, QStringLiteral("Bit Reduction")),
      row_(this, QStringLiteral("&Bitgrain"), kCorvelDigits, QStringLiteral("bits"), 1, 16, 1) {
  auto* body = new QGridLayout;
  row_.Place(body, 0);
  FinishLayout(body);
  CorvelOnTrackbarMoved(row_.bar, [this](int position) {
    bits = position;
    row_.edit->setText(CorvelFormatInt(bits));
  });
  CorvelOnFocusLost(row_.edit, [this] {
    bits = ClampEditInt(row_.edit, 1, 16);
    CorvelSetTrackbarPos(row_.bar, bits);
  });
}

void CBitReductionDialog::OnInitDialog() {
  row_.edit->setText(CorvelFormatInt(bits));
  // The range is set before MapToControls places the bar, so the position is judged against 1 to
  // 16.
  CorvelSetTrackbarRange(row_.bar, 1, 16, 1);
  Load();
  MapToControls();
}

void CBitReductionDialog::MapToControls() {
  // A stored number outside the range is pulled in: 0 becomes 1, and 24 becomes 16.
  bits = std::clamp(Number(u"Bitgrain"), 1, 16);
  CorvelSetTrackbarPos(row_.bar, bits);
  row_.edit->setText(CorvelFormatInt(bits));
}

void CBitReductionDialog::ControlsToMap() { Number(u"Bitgrain") = bits; }

void CBitReductionDialog::accept() {
  // Writes straight into bits, which keeps its value if the text cannot be read.
  if (!TakeLimited(row_.edit, 1, 16, &bits)) return;
  ControlsToMap();
  Save();
  QDialog::accept();
}

// ---- Stereo to Mono ----

CStereoToMonoDialog::CStereoToMonoDialog(QWidget* parent)
    : CorvelOperationDialog(parent, QStringLiteral("Stereo to Mono")),
      row_(this, QStringLiteral("&Mix"), kCorvelDigits, QStringLiteral("%"), 0, 100, 10) {
  auto* body = new QGridLayout;
  row_.Place(body, 0);
  auto* ends = new QHBoxLayout;
  ends->addWidget(new QLabel(QStringLiteral("L"), this));
  ends->addStretch();
  ends->addWidget(new QLabel(QStringLiteral("R"), this));
  // The letters sit under the ends of the bar: 0 is the left channel alone, 100 the right.
  body->addLayout(ends, 1, 1);
  FinishLayout(body);
  // No member is updated here; the bar itself holds the value until ControlsToMap reads it.
  CorvelOnTrackbarMoved(row_.bar, [this](int position) { row_.edit->setText(CorvelFormatInt(position)); });
  CorvelOnFocusLost(row_.edit, [this] { CorvelSetTrackbarPos(row_.bar, ClampEditInt(row_.edit, 0, 100)); });
}

void CStereoToMonoDialog::OnInitDialog() {
  CorvelSetTrackbarRange(row_.bar, 0, 100, 10);
  Load();
  MapToControls();
}

void CStereoToMonoDialog::MapToControls() {
  mix = Number(u"Mix");
  CorvelSetTrackbarPos(row_.bar, mix);
  row_.edit->setText(CorvelFormatInt(mix));
}

void CStereoToMonoDialog::ControlsToMap() {
  // The trackbar, never the edit: a typed value reaches the mix only by
  // leaving the field, which moves the trackbar.
  mix = row_.bar->value();
  Number(u"Mix") = mix;
}

// There is no edit to check, since the mix comes from the bar and so lies within its range. This
// OK is therefore not refused.
void CStereoToMonoDialog::accept() {
  ControlsToMap();
  Save();
  QDialog::accept();
}

// ---- Spectramesh ----

CConvolveDialog::CConvolveDialog(QWidget* parent)
    : CorvelOperationDialog(parent, QString::fromUtf8("Spectramesh\u2122")),
      row_(this, QStringLiteral("&Intensity"), kCorvelDigits, QStringLiteral("%"), 0, 100, 10) {
  auto* body = new QGridLayout;
  row_.Place(body, 0);
  row_.label->setBuddy(row_.edit);
  FinishLayout(body);
  CorvelOnTrackbarMoved(row_.bar, [this](int position) {
    intensity = position;
    row_.edit->setText(CorvelFormatInt(intensity));
  });
  CorvelOnFocusLost(row_.edit, [this] {
    intensity = ClampEditInt(row_.edit, 0, 100);
    CorvelSetTrackbarPos(row_.bar, intensity);
  });
}

void CConvolveDialog::OnInitDialog() {
  row_.edit->setText(CorvelFormatInt(intensity));
  CorvelSetTrackbarRange(row_.bar, 0, 100, 10);
  Load();
  MapToControls();
}

void CConvolveDialog::MapToControls() {
  // Replaces the default of 100 in the member, so the bar, the edit and the later save start from
  // the same number.
  intensity = Number(u"Intensity");
  CorvelSetTrackbarPos(row_.bar, intensity);
  row_.edit->setText(CorvelFormatInt(intensity));
}

void CConvolveDialog::ControlsToMap() { Number(u"Intensity") = intensity; }

void CConvolveDialog::accept() {
  // Limited to the trackbar's range: the command's intensity is a fraction
  // of at most one.
  if (!TakeLimited(row_.edit, 0, 100, &intensity)) return;
  // A typed 150 arrives here as 100, for which Intensity() gives 1.0.
  ControlsToMap();
  Save();
  QDialog::accept();
}
