/*
 * Provides the option widgets shared by the dialogs that turn samples into a preset, and moves
 * their values to and from a dialog's stored settings. Combo choices travel as item values rather
 * than list positions, and the first key as a number from 0 to 127. A dialog constructs the
 * options, places them in its layout, fills them with FromMap and collects them with ToMap.
 * FromMap does not set the enabled states itself, so Enable has to run after it and again whenever
 * a choice reported through OnPresetChoice changes.
 */
#include "dialogs/ImportPresetOptions.h"

#include <QCheckBox>
#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "app/CRestrictedEdit.h"

namespace {
QString Q(const char16_t* s) { return QString::fromUtf16(s); }

// The numbers in these tables are what ToMap stores, so changing one changes the meaning of
// settings already saved. The order of the entries matters only for display and for the first one,
// which Fill selects.
constexpr ValueComboItem kNormalize[] = {{u"Off", 0}, {u"Absolute", 1}, {u"Relative", 2}};
constexpr ValueComboItem kAutoloop[] = {{u"Off", 0},          {u"Whole", 1},          {u"1/2", 2},
                                   {u"1/2 + crossfade", 3}, {u"1/3", 4},           {u"1/3 + crossfade", 5},
                                   {u"1/4", 6},          {u"1/4 + crossfade", 7}, {u"1/8", 8},
                                   {u"1/8 + crossfade", 9}};
constexpr ValueComboItem kPlacement[] = {{u"Original Key", 0}, {u"White Keys", 1}, {u"Chromatic", 2}};
constexpr ValueComboItem kStretch[] = {{u"Off", 0}, {u"Up and Down", 1}, {u"Up Only", 2}, {u"Down Only", 3}};

// The array size is deduced from the table, so a table can gain entries without a count to keep in
// step.
template <size_t N>
CValueCombo* MakeCombo(QWidget* parent, const ValueComboItem (&items)[N], const char* name) {
  auto* c = new CValueCombo(parent);
  c->setObjectName(QLatin1String(name));
  c->Fill(items, static_cast<int>(N));
  return c;
}
}  // namespace

void CValueCombo::Fill(const ValueComboItem* items, int count) {
  clear();
  for (int i = 0; i < count; ++i) addItem(Q(items[i].text), items[i].value);
  setCurrentIndex(count > 0 ? 0 : -1);
}

int CValueCombo::Value() const { return currentIndex() < 0 ? -1 : currentData().toInt(); }

void CValueCombo::SelectValue(int value) {
  // findData gives -1 for a value no item has, so a stored 12 for placement, say, keeps the item
  // already shown.
  const int i = findData(value);
  if (i >= 0) setCurrentIndex(i);
}

CNoteSpin::CNoteSpin(QWidget* parent) : QSpinBox(parent), edit_(new CMidiNoteEdit(this)) {
  // The spin box takes ownership of the note edit here. It goes in before the range and value so
  // that their text lands in this edit and not in the default one.
  setLineEdit(edit_);
  setRange(0, 127);
  // Without wrapping, the arrows stop at 0 and 127 instead of jumping to the other end.
  setWrapping(false);
  setValue(0);
}

// The edit's text has priority over the spin box's own value; a negative number from the edit
// falls back to that value.
int CNoteSpin::Key() const {
  const int key = GetEditText(edit_).toInt();
  return key >= 0 ? key : value();
}

void CNoteSpin::SetKey(int key) {
  // Keys out of range are pulled in, so 200 becomes 127, and the edit is then written from the
  // bounded value so that both agree.
  setValue(std::clamp(key, 0, 127));
  SetEditText(edit_, QString::number(value()));
}

QString CNoteSpin::textFromValue(int value) const { return FormatNoteName(value); }

// Text that does not parse as a note keeps the current value, so a half-typed name does not move
// the key.
int CNoteSpin::valueFromText(const QString& text) const {
  const int key = ParseNoteName(text);
  return key >= 0 ? key : value();
}

QValidator::State CNoteSpin::validate(QString& text, int&) const {
  // Unparsed text is reported as Intermediate because Invalid would make the spin box reject the
  // keystroke, and a name is typed one character at a time.
  return ParseNoteName(text) >= 0 ? QValidator::Acceptable : QValidator::Intermediate;
}

ImportPresetOptions::ImportPresetOptions(QWidget* parent)
    : normalize(MakeCombo(parent, kNormalize, "normalize456")),
      autoloop(MakeCombo(parent, kAutoloop, "autoloop440")),
      buildPreset(new QCheckBox(QStringLiteral("&Build Preset"), parent)),
      nameLabel(new QLabel(QStringLiteral("Nam&e"), parent)),
      name(new QLineEdit(parent)),
      placementLabel(new QLabel(QStringLiteral("&Placement"), parent)),
      placement(MakeCombo(parent, kPlacement, "placement443")),
      startLabel(new QLabel(QStringLiteral("Sta&rt at"), parent)),
      start(new CNoteSpin(parent)),
      stretchLabel(new QLabel(QStringLiteral("S&tretch"), parent)),
      stretch(MakeCombo(parent, kStretch, "stretch444")),
      singleVoice(new QCheckBox(QStringLiteral("&Single voice (Multisample)"), parent)) {
  buildPreset->setObjectName(QStringLiteral("buildPreset445"));
  name->setObjectName(QStringLiteral("name595"));
  start->setObjectName(QStringLiteral("start596"));
  singleVoice->setObjectName(QStringLiteral("singleVoice442"));
  name->setText(Q(kNewPreset));
  // Buddies give the labels' mnemonic keys a field to focus. They are linked in the body because
  // the labels are constructed before their fields.
  nameLabel->setBuddy(name);
  placementLabel->setBuddy(placement);
  startLabel->setBuddy(start);
  stretchLabel->setBuddy(stretch);
}

// Takes two rows from row on. These labels are local since Enable never changes them, while the
// preset labels are members because it does.
void ImportPresetOptions::AddSampleOptionsTo(QGridLayout* grid, int row) {
  QWidget* parent = grid->parentWidget();
  auto* n = new QLabel(QStringLiteral("&Normalize"), parent);
  auto* a = new QLabel(QStringLiteral("&Auto-loop"), parent);
  n->setBuddy(normalize);
  a->setBuddy(autoloop);
  grid->addWidget(n, row, 0);
  grid->addWidget(normalize, row, 1);
  grid->addWidget(a, row + 1, 0);
  grid->addWidget(autoloop, row + 1, 1);
}

// Takes six rows from row on; the check boxes span both columns.
void ImportPresetOptions::AddPresetOptionsTo(QGridLayout* grid, int row) {
  grid->addWidget(buildPreset, row, 0, 1, 2);
  grid->addWidget(nameLabel, row + 1, 0);
  grid->addWidget(name, row + 1, 1);
  grid->addWidget(placementLabel, row + 2, 0);
  grid->addWidget(placement, row + 2, 1);
  grid->addWidget(startLabel, row + 3, 0);
  grid->addWidget(start, row + 3, 1);
  grid->addWidget(stretchLabel, row + 4, 0);
  grid->addWidget(stretch, row + 4, 1);
  grid->addWidget(singleVoice, row + 5, 0, 1, 2);
}

void ImportPresetOptions::AddGroupsTo(QBoxLayout* layout) {
  // A layout not yet installed on a widget has no parent widget, so the one the options were built
  // with serves instead. It must be read before the grids are filled, because adding name to the
  // preset grid makes the group box its parent.
  QWidget* parent = layout->parentWidget() ? layout->parentWidget() : name->parentWidget();
  auto* sample = new QGroupBox(QStringLiteral("Sample Options"), parent);
  AddSampleOptionsTo(new QGridLayout(sample), 0);
  auto* preset = new QGroupBox(parent);
  AddPresetOptionsTo(new QGridLayout(preset), 0);
  layout->addWidget(sample);
  layout->addWidget(preset);
}

// The check boxes report user clicks only, but placement also reports changes made by code, so
// update can run in the middle of FromMap. The connections end when context is destroyed.
void ImportPresetOptions::OnPresetChoice(QObject* context, std::function<void()> update) {
  QObject::connect(buildPreset, &QCheckBox::clicked, context, [update] { update(); });
  QObject::connect(singleVoice, &QCheckBox::clicked, context, [update] { update(); });
  QObject::connect(placement, &QComboBox::currentIndexChanged, context, [update] { update(); });
}

// Combos store their item values: "1/3 + crossfade" is saved as 5. A combo with no selection
// stores -1.
void ImportPresetOptions::ToMap(PersistentDialog& d) const {
  d.Number(u"Normalize") = normalize->Value();
  d.Number(u"Autoloop") = autoloop->Value();
  d.Number(u"Build Preset") = buildPreset->isChecked() ? 1 : 0;
  d.Number(u"Preset Placement") = placement->Value();
  d.Number(u"Preset Stretch") = stretch->Value();
  d.Number(u"Single Voice Preset") = singleVoice->isChecked() ? 1 : 0;
  d.Number(u"Start At Key") = start->Key();
  d.Text(u"Preset Name") = name->text().toStdU16String();
}

void ImportPresetOptions::FromMap(PersistentDialog& d, bool withName) {
  normalize->SelectValue(d.Number(u"Normalize"));
  autoloop->SelectValue(d.Number(u"Autoloop"));
  buildPreset->setChecked(d.Number(u"Build Preset") != 0);
  placement->SelectValue(d.Number(u"Preset Placement"));
  stretch->SelectValue(d.Number(u"Preset Stretch"));
  singleVoice->setChecked(d.Number(u"Single Voice Preset") != 0);
  start->SetKey(d.Number(u"Start At Key"));
  // Without withName the name field keeps its text, which is the default from the constructor
  // until something replaces it.
  if (withName) name->setText(QString::fromStdU16String(d.Text(u"Preset Name")));
}

void ImportPresetOptions::Enable(int rowCount) {
  const bool b = buildPreset->isChecked();
  // The casts give the list a single element type, which the loop needs to deduce it.
  for (QWidget* w : {static_cast<QWidget*>(name), static_cast<QWidget*>(nameLabel), static_cast<QWidget*>(placement),
                     static_cast<QWidget*>(placementLabel), static_cast<QWidget*>(stretch),
                     static_cast<QWidget*>(stretchLabel), static_cast<QWidget*>(singleVoice)})
    w->setEnabled(b);
  const int p = placement->Value();
  // A first key counts only for White Keys (1) and Chromatic (2); with Original Key the field
  // stays disabled even while a preset is being built.
  const bool s = b && (p == 1 || p == 2);
  startLabel->setEnabled(s);
  start->setEnabled(s);
  // One sample in one voice covers the keyboard both ways; nothing else fits.
  if (singleVoice->isChecked() && rowCount == 1) {
    // This has to follow the loop above, which would enable the stretch list again. The 1 is the
    // value of "Up and Down" in kStretch, and it replaces the user's earlier choice.
    stretch->SelectValue(1);
    stretch->setEnabled(false);
    stretchLabel->setEnabled(false);
  }
}
