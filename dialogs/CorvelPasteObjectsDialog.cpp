/*
 * Works out the numbers that pasted clipboard objects will take. The constructor builds the
 * controls and proposes a start, OnInitDialog sets ranges and enables what fits the kind, and
 * accept turns the choice into the set of targets. Two levels share the code: presets, samples and
 * multisetups go into lists of the bank, while voices, zones and links go into a preset and are
 * shown counted from 1. The targets themselves are list indexes at both levels. The two functions
 * at the end run the dialog and copy the answer out; the bank is not changed here.
 */
#include "dialogs/CorvelPasteObjectsDialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/CRestrictedEdit.h"
#include "app/CorvelMessageBox.h"
#include "browser/bridges/CMemoryFolderUiBridges.h"
#include "browser/bridges/CorvelPresetParts.h"
#include "model/CorvelDataManager.h"
#include "commands/K7ObjectCommands.h"
#include "model/CorvelClipboard.h"
#include "model/CorvelData.h"

namespace {
constexpr CorvelTag kPreset = CorvelMakeTag("K7P1"), kSample = CorvelMakeTag("K6S1"),
                    kMultisetup = CorvelMakeTag("K7Ma"), kVoice = CorvelMakeTag("K7V1"),
                    kZone = CorvelMakeTag("K7Z1"), kLink = CorvelMakeTag("K7L1");
constexpr int kHighestNumber = 32767;
constexpr int kVoiceLowKey = 45, kVoiceHighKey = 47;
constexpr int kZoneLowKey = CCorvelSampleZone::kIdKeyLow, kZoneHighKey = CCorvelSampleZone::kIdKeyLow + 2;
constexpr int kIdsOk = 1198;
constexpr int kMsgTargetsInUse = 145;

struct KindNames {
  CorvelTag tag;
  const char* singular;
  const char* plural;
};
// In the order in which the clipboard's contents name the paste.
constexpr KindNames kKinds[] = {{kPreset, "Preset", "Presets"},           {kSample, "Sample", "Samples"},
                                {kMultisetup, "Multisetup", "Multisetups"}, {kVoice, "Voice", "Voices"},
                                {kZone, "Sample Zone", "Sample Zones"},   {kLink, "Link", "Links"}};

// Null when there is no clipboard or the tag is none of the six kinds, so the loops over the
// result test it for null before using it.
const CCorvelList* ClipboardList(CorvelTag kind) {
  if (!gCorvelClipboard) return nullptr;
  if (kind == kPreset) return gCorvelClipboard->presets;
  if (kind == kSample) return gCorvelClipboard->samples;
  if (kind == kMultisetup) return gCorvelClipboard->multiSetups;
  if (kind == kVoice) return gCorvelClipboard->voices;
  if (kind == kZone) return gCorvelClipboard->zones;
  if (kind == kLink) return gCorvelClipboard->links;
  return nullptr;
}

// Counts only non-null entries: a list can hold empty slots, because an entry's index stands for
// its number.
int Filled(const CCorvelList* list) {
  int n = 0;
  for (int32_t i = 0; list && i < list->GetCount(); ++i)
    if (list->GetAt(i)) ++n;
  return n;
}

// Whether the filled entries leave a number out between them.
bool HasGap(const CCorvelList* list) {
  // Stays -1 until the first filled entry, so empty slots before it are no gap. Entries at 3, 4, 5
  // give false; entries at 3 and 5 give true, since 5 is not 3 + 1. Empty slots after the last
  // filled entry do not count either.
  int32_t previous = -1;
  for (int32_t i = 0; list && i < list->GetCount(); ++i) {
    if (!list->GetAt(i)) continue;
    if (previous >= 0 && i != previous + 1) return true;
    previous = i;
  }
  return false;
}

// Reads one parameter by its id as an int. It is a template so that voices and zones can both be
// passed.
template <typename Object>
int Param(Object& object, int id) {
  CorvelValue v;
  object.Param(id, v, 0, nullptr, nullptr);
  return v.AsInt();
}

// Widens the span by one object's keys. The caller must have set both values first, as they are
// only ever lowered or raised here.
template <typename Object>
void Span(Object& object, int lowId, int highId, int* lowest, int* highest) {
  *lowest = std::min(*lowest, Param(object, lowId));
  *highest = std::max(*highest, Param(object, highId));
}
}  // namespace

CCorvelPasteDialog::CCorvelPasteDialog(QWidget* parent, CCorvelData* bank, CorvelTag kind,
                                       const std::set<uint16_t>& selection, uint16_t preset, uint16_t voice)
    : CorvelOperationDialog(parent, QStringLiteral("Paste")),
      bank_(bank),
      kind_(kind),
      selection_(selection),
      preset_(preset),
      voice_(voice) {
  // TargetList reads the bank, kind, preset and voice members, so it can be called only once the
  // initializer list has set them.
  const CCorvelList* target = TargetList();
  // Proposes the place right behind the last entry. With three entries that is index 3 at bank
  // level, and 4 at preset level, where the user counts from 1.
  startNumber = (target ? target->GetCount() : 0) + (PresetLevel() ? 1 : 0);
  placement = selection_.empty() ? 2 : 0;

  pasting_ = new QLabel(this);
  atBeginning_ = new QRadioButton(QStringLiteral("At the &beginning of the selection"), this);
  afterEnd_ = new QRadioButton(QStringLiteral("&After the end of the selection"), this);
  startingAt_ = new QRadioButton(this);
  startEdit_ = CorvelMakeEdit(this, kCorvelDigits, 5);
  startSpin_ = new CorvelUpDown(this, startEdit_);
  closeGapsCheck_ = new QCheckBox(QStringLiteral("&Close gaps in sequence"), this);
  moveExistingCheck_ = new QCheckBox(QStringLiteral("&Move existing objects if necessary"), this);
  newGroupCheck_ = new QCheckBox(QStringLiteral("&Make new group"), this);
  lowKeyLabel_ = new QLabel(QStringLiteral("&Low key"), this);
  lowKeyEdit_ = new CMidiNoteEdit(this);
  lowKeyEdit_->setMaxLength(4);
  lowKeySpin_ = new CorvelUpDown(this, lowKeyEdit_);
  lowKeyLabel_->setBuddy(lowKeyEdit_);

  auto* body = new QVBoxLayout;
  body->addWidget(pasting_);
  body->addWidget(atBeginning_);
  body->addWidget(afterEnd_);
  auto* start = new QHBoxLayout;
  start->addWidget(startingAt_);
  start->addWidget(startEdit_);
  start->addWidget(startSpin_);
  start->addStretch(1);
  body->addLayout(start);
  body->addWidget(closeGapsCheck_);
  body->addWidget(moveExistingCheck_);
  auto* keys = new QHBoxLayout;
  keys->addWidget(lowKeyLabel_);
  keys->addWidget(lowKeyEdit_);
  keys->addWidget(lowKeySpin_);
  keys->addStretch(1);
  body->addLayout(keys);
  body->addWidget(newGroupCheck_);
  FinishLayout(body);

  // The limits are read when the focus leaves, not now, so the handlers use the ranges that
  // OnInitDialog sets later.
  CorvelOnFocusLost(startEdit_, [this] { startSpin_->SetPos(ClampEditInt(startEdit_, startSpin_->Minimum(), startSpin_->Maximum())); });
  CorvelOnFocusLost(lowKeyEdit_, [this] { lowKeySpin_->SetPos(ClampEditInt(lowKeyEdit_, lowKeySpin_->Minimum(), lowKeySpin_->Maximum())); });
  startEdit_->installEventFilter(this);
}

bool CCorvelPasteDialog::eventFilter(QObject* watched, QEvent* e) {
  // Going to the number chooses it.
  if (watched == startEdit_ && e->type() == QEvent::FocusIn) startingAt_->setChecked(true);
  // The event still goes on to the base class; choosing the radio button must not swallow the
  // focus change.
  return CorvelOperationDialog::eventFilter(watched, e);
}

// Decides the numbering as well as the controls: kinds of a preset are shown from 1 and converted
// by a shift of 1 in accept.
bool CCorvelPasteDialog::PresetLevel() const { return kind_ == kVoice || kind_ == kZone || kind_ == kLink; }

// Walks down from the bank as far as the kind needs: the bank's own list, the preset's links or
// voices, or one voice's zones. A step that finds nothing ends in null, which callers treat as an
// empty or unknown target.
const CCorvelList* CCorvelPasteDialog::TargetList() const {
  if (!bank_) return nullptr;
  if (!PresetLevel()) return K7ObjectList(bank_, kind_);
  CCorvelPreset* preset = bank_->presets ? bank_->presets->GetPreset(preset_) : nullptr;
  if (!preset) return nullptr;
  if (kind_ == kLink) return preset->GetLinks();
  CCorvelVoiceList* voices = preset->GetVoices();
  if (kind_ == kVoice) return voices;
  CCorvelVoice* voice = voices ? voices->GetVoice(voice_) : nullptr;
  return voice ? voice->GetZones() : nullptr;
}

const CCorvelList* CCorvelPasteDialog::SourceList() const { return ClipboardList(kind_); }

// Starts from an impossible span, 999 down to -1, so the first object with keys replaces both ends
// and an untouched -1 tells that there were none. A voice contributes its own key range and those
// of its zones. Links match neither cast and so leave the span untouched.
bool CCorvelPasteDialog::KeySpan(int* lowest, int* highest) const {
  *lowest = 999;
  *highest = -1;
  const CCorvelList* source = SourceList();
  for (int32_t i = 0; source && i < source->GetCount(); ++i) {
    if (kind_ == kZone) {
      if (auto* z = dynamic_cast<CCorvelSampleZone*>(source->GetAt(i))) Span(*z, kZoneLowKey, kZoneHighKey, lowest, highest);
      continue;
    }
    auto* v = dynamic_cast<CCorvelVoice*>(source->GetAt(i));
    if (!v) continue;
    Span(*v, kVoiceLowKey, kVoiceHighKey, lowest, highest);
    for (int32_t k = 0; k < v->GetZoneCount(); ++k)
      if (CCorvelSampleZone* z = v->GetZone(k)) Span(*z, kZoneLowKey, kZoneHighKey, lowest, highest);
  }
  return *highest >= 0;
}

void CCorvelPasteDialog::OnInitDialog() {
  // The texts name the first kind the clipboard holds.
  for (const KindNames& k : kKinds) {
    // Stops at the first kind with filled entries, so the order of kKinds decides the text when
    // the clipboard holds several kinds.
    const int count = Filled(ClipboardList(k.tag));
    if (count == 0) continue;
    const QString name = QString::fromLatin1(count == 1 ? k.singular : k.plural).toLower();
    pasting_->setText(QStringLiteral("Pasting %1 %2...").arg(count).arg(name));
    break;
  }
  for (const KindNames& k : kKinds)
    if (k.tag == kind_) startingAt_->setText(QStringLiteral("&Starting at %1").arg(QString::fromLatin1(k.singular).toLower()));

  const CCorvelList* target = TargetList();
  // Objects in a preset can go at most one past the last, so three voices allow 1 to 4. Without a
  // target list the count is unknown and the general limit applies. In the bank, samples start at
  // 1 and the other kinds at 0.
  if (PresetLevel())
    startSpin_->SetRange(1, target ? target->GetCount() + 1 : kHighestNumber);
  else
    startSpin_->SetRange(kind_ == kSample ? 1 : 0, kHighestNumber);
  startSpin_->SetPos(startNumber);

  const bool bankLevel = !PresetLevel();
  closeGapsCheck_->setVisible(bankLevel);
  moveExistingCheck_->setVisible(bankLevel);
  lowKeyLabel_->setVisible(!bankLevel);
  lowKeyEdit_->setVisible(!bankLevel);
  lowKeySpin_->setVisible(!bankLevel);
  newGroupCheck_->setVisible(!bankLevel);
  if (bankLevel) {
    const bool gap = HasGap(SourceList());
    // Without a gap the option would have no effect, so it is cleared as well as disabled.
    if (!gap) closeGaps = false;
    closeGapsCheck_->setEnabled(gap);
  } else {
    int lowest = 0, highest = 127;
    // Without any keys, the low key alone stands for the span, which makes the range below 0 to
    // 127.
    if (!KeySpan(&lowest, &highest)) lowest = highest = lowKey;
    // Limits the move so that the whole span stays within 0 to 127. With a low key of 60 and
    // pasted keys from 48 to 72, the range is 12 to 115: moving to 12 shifts all by -48 and puts
    // the lowest at 0, and moving to 115 shifts by 55 and puts the highest at 127.
    lowKeySpin_->SetRange(std::max(0, lowKey - lowest), std::min(127, lowKey + 127 - highest));
    lowKeySpin_->SetPos(lowKey);
    const bool movable = kind_ != kLink && lowKeySpin_->Maximum() > lowKeySpin_->Minimum();
    lowKeyLabel_->setEnabled(movable);
    lowKeyEdit_->setEnabled(movable);
    lowKeySpin_->setEnabled(movable);
    // The member starts out true, so it has to be cleared for zones and links or the disabled box
    // would show a check mark.
    if (kind_ != kVoice) makeNewGroup = false;
    newGroupCheck_->setEnabled(kind_ == kVoice);
  }
  closeGapsCheck_->setChecked(closeGaps);
  moveExistingCheck_->setChecked(moveExisting);
  newGroupCheck_->setChecked(makeNewGroup);
  atBeginning_->setEnabled(!selection_.empty());
  afterEnd_->setEnabled(!selection_.empty());
  // The caller may have set a placement relative to the selection; without one, only the start
  // number can be used.
  if (selection_.empty() && placement != 2) placement = 2;
  (placement == 0 ? atBeginning_ : placement == 1 ? afterEnd_ : startingAt_)->setChecked(true);
  // Typing a number chooses it.
  QObject::connect(startEdit_, &QLineEdit::textEdited, this, [this] { startingAt_->setChecked(true); });
}

// Targets past the end of the list, or on an empty slot, are free. Depends on targets being filled
// already.
bool CCorvelPasteDialog::TargetsInUse() const {
  const CCorvelList* target = TargetList();
  for (int32_t t : targets)
    if (target && t >= 0 && t < target->GetCount() && target->GetAt(t)) return true;
  return false;
}

void CCorvelPasteDialog::accept() {
  // Takes the focus off the number fields, so that their focus handlers clamp what was typed
  // before it is read below.
  if (OkButton()) OkButton()->setFocus(Qt::OtherFocusReason);
  int shown = 0;
  if (!CorvelExchangeInt(startEdit_, startSpin_->Minimum(), startSpin_->Maximum(), &shown)) return;
  if (lowKeyEdit_->isVisible() || PresetLevel()) lowKey = lowKeySpin_->PosFromBuddy();
  startNumber = shown;
  closeGaps = closeGapsCheck_->isChecked();
  moveExisting = moveExistingCheck_->isChecked();
  makeNewGroup = newGroupCheck_->isChecked();
  placement = atBeginning_->isChecked() ? 0 : afterEnd_->isChecked() ? 1 : 2;

  // Turns the shown number into an index: voice 4 of a preset is index 3. Selection entries are
  // indexes already and are not shifted.
  const int shift = PresetLevel() ? 1 : 0;
  int first = startNumber - shift;
  if (placement == 0 && !selection_.empty()) first = *selection_.begin();
  if (placement == 1 && !selection_.empty()) first = *selection_.rbegin() + 1;
  // The place after the selection can lie outside the permitted range, so the limits are applied
  // again, shifted to indexes like the start.
  first = std::clamp(first, startSpin_->Minimum() - shift, startSpin_->Maximum() - shift);

  targets.clear();
  const CCorvelList* source = SourceList();
  // f is the index of the first filled source entry, and the offsets count from it. With entries
  // at 2, 3 and 6 and a start of 10, keeping the gaps gives 10, 11 and 14; closing them gives 10,
  // 11 and 12.
  int32_t f = -1, next = first;
  for (int32_t e = 0; source && e < source->GetCount(); ++e) {
    if (!source->GetAt(e)) continue;
    if (f < 0) f = e;
    targets.insert(closeGaps ? next++ : first + (e - f));
  }
  // A refusal leaves the dialog open for another choice. The targets are emptied first, so that a
  // later Cancel does not leave numbers behind that were never accepted.
  if (!moveExisting && TargetsInUse()) {
    targets.clear();
    std::u16string text;
    LoadMessageText(&text, kMsgTargetsInUse);
    ShowMessageBox(text, 0, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxCancel});
    return;
  }
  QDialog::accept();
}

bool CorvelRunPasteDialog(QWidget* owner, const CorvelPasteRequest& request, std::set<int32_t>* targets) {
  // The preset and voice arguments are placeholders: for presets, samples and multisetups
  // TargetList returns before it reads them.
  CCorvelPasteDialog d(owner, request.bank, request.tag, request.selection, 0, 0xFFFF);
  // OK with nothing to paste counts as no answer, and the caller's set is then left as it was.
  if (d.Run() != QDialog::Accepted || d.targets.empty()) return false;
  if (targets) *targets = d.targets;
  return true;
}

bool CorvelRunPartPasteDialog(QWidget* owner, const CorvelPartPasteRequest& request, CorvelPartPasteAnswer* answer) {
  CCorvelPasteDialog d(owner, request.data ? request.data->GetBank() : nullptr, request.kind, request.selection,
                       request.preset, request.voice);
  // Has to come before Run, because OnInitDialog measures the permitted moves from this key.
  d.lowKey = request.lowKey;
  if (d.Run() != QDialog::Accepted || d.targets.empty() || !answer) return false;
  answer->targets.clear();
  for (int32_t t : d.targets) answer->targets.insert(static_cast<uint16_t>(t));
  answer->lowKey = d.lowKey;
  answer->newGroup = request.kind == kVoice && d.makeNewGroup;
  return true;
}
