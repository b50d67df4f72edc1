/*
 * Builds the auto-sampling dialog and moves its settings between three places: the controls, the
 * named map values reached through Number and Text, and the TonegrabParameters that a run or a
 * template takes. MapToControls and ControlsToMap link the map and the controls, ReadParameters
 * feeds StartCapture and OnSaveTemplate, and ApplyTemplate goes through the map back to the
 * controls. StartCapture creates run_, IsCaptureFinished follows it and StopCapture drops it, so
 * run_ also tells whether a plan is being played. Durations are kept as whole tenths of a second
 * in their arrows and in the map, and become seconds in the edits and parameters.
 */
#include "dialogs/CTonegrabDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/CRestrictedEdit.h"
#include "app/CorvelMessageBox.h"
#include "app/CorvelWindowUtils.h"
#include "dialogs/CorvelDialogFields.h"
#include "dialogs/CorvelTemplateDialogs.h"
#include "dialogs/Tonegrabber.h"
#include "dsp/CTonegrab.h"
#include "engine/core/CorvelEngine.h"
#include "host/hub/AcquisitionManager.h"
#include "host/midi/VostraneMidiSystem.h"
#include "resources/CorvelResources.h"
#include "views/templates/TemplateConversion.h"
#include "views/templates/TemplateStore.h"

namespace {
constexpr int kDeleteTemplateMessage = 185;
constexpr char16_t kNoteCharacters[] = u"-ABCDEFGabcdefg#0123456789";
// Digits and a point, so neither a sign nor an exponent can be typed. The range is applied later,
// when the field is left.
constexpr char16_t kDurationCharacters[] = u"0123456789.";
const std::u16string kNoOutputText =
    u"Tonegrab has no MIDI output to play the instrument through: the take will be silent.\n\nChoose a MIDI "
    u"output under MIDI Parameters (on JACK, Tarrow:midi_out, connected to the instrument).";
const std::u16string kOutputNotOpenedText = u"Tonegrab plays nothing: it could not open the MIDI output \"";

// The one asker is shared by every dialog of this class. Being a static inside a function, it is
// built on first use and does not depend on the order in which other statics are set up.
CTonegrabDialog::NameAsker& Asker() {
  static CTonegrabDialog::NameAsker asker;
  return asker;
}

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// The seconds of a duration's tenths, as its edit shows them.
QString DurationText(int tenths) { return QString::asprintf("%.1f", tenths * 0.1); }


// The edit's number held to its arrows' range and written back when it had
// to be held; the arrows take it as their position.
int ClampSpinBuddyText(CorvelUpDown* spin) {
  // Text that is not a number counts as 0 and is then held to the range. With a range of 1 to 16,
  // "20" becomes 16 and an empty field becomes 1. An empty field whose range starts at 0 also gets
  // its 0 written, because !ok alone is enough to write back. std::clamp needs the minimum not to
  // exceed the maximum, which UpdateRanges has to preserve.
  QLineEdit* edit = spin->Buddy();
  bool ok = false;
  const int shown = GetEditText(edit).toInt(&ok);
  const int held = std::clamp(ok ? shown : 0, spin->Minimum(), spin->Maximum());
  if (!ok || held != shown) {
    spin->SetPos(held);
  } else {
    spin->PosFromBuddy();
  }
  return held;
}

// Rich text has its own escapes; a template's name must stay plain text.
std::u16string RtfEscaped(const std::u16string& text) {
  // A backslash goes before each backslash and brace, so a name like a{b} becomes a\{b\} and the
  // braces show as text instead of opening a group.
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'\\' || c == u'{' || c == u'}') out += u'\\';
    out += c;
  }
  return out;
}

QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

QWidget* Pair(QWidget* parent, QLineEdit* edit, CorvelUpDown* spin) { return CorvelEditWithArrows(parent, edit, spin, 44); }
}  // namespace

// Replaces the asker for dialogs already open as well as later ones. Passing an empty function
// brings the Save Template dialog back, since OnSaveTemplate tests the asker before calling it.
void CTonegrabDialog::SetNameAsker(NameAsker asker) { Asker() = std::move(asker); }

CTonegrabDialog::CTonegrabDialog(AcquisitionManager* manager, QWidget* parent)
    : CAcquireRecordDialogBase(kTemplateId, manager, parent) {
  setWindowTitle(QStringLiteral("Tonegrab\u2122"));
  output_ = new CMidiOutputComboBox(this);
  output_->setMinimumWidth(140);
  channel_ = CorvelMakeEdit(this, kCorvelDigits);
  channelUd_ = new CorvelUpDown(this, channel_);
  lowNote_ = new CMidiNoteEdit(this);
  lowNote_->SetAllowedCharacters(kNoteCharacters);
  lowNoteUd_ = new CorvelUpDown(this, lowNote_);
  highNote_ = new CMidiNoteEdit(this);
  highNote_->SetAllowedCharacters(kNoteCharacters);
  highNoteUd_ = new CorvelUpDown(this, highNote_);
  interval_ = CorvelMakeEdit(this, kCorvelDigits);
  intervalUd_ = new CorvelUpDown(this, interval_);
  lowVel_ = CorvelMakeEdit(this, kCorvelDigits, 3);
  lowVelUd_ = new CorvelUpDown(this, lowVel_);
  highVel_ = CorvelMakeEdit(this, kCorvelDigits, 3);
  highVelUd_ = new CorvelUpDown(this, highVel_);
  count_ = CorvelMakeEdit(this, kCorvelDigits, 3);
  countUd_ = new CorvelUpDown(this, count_);
  // The durations' arrows hold tenths and write their edits as seconds.
  keyDown_ = CorvelMakeEdit(this, kDurationCharacters, 4);
  // No buddy is given: the arrows count tenths while the edit shows seconds, so 25 has to appear
  // as 2.5. The handlers below carry the value across in both directions, and other methods read
  // Pos() for durations, not the edit's text.
  keyDownUd_ = new CorvelUpDown(this, nullptr);
  keyUp_ = CorvelMakeEdit(this, kDurationCharacters, 4);
  keyUpUd_ = new CorvelUpDown(this, nullptr);
  pause_ = CorvelMakeEdit(this, kDurationCharacters, 4);
  pauseUd_ = new CorvelUpDown(this, nullptr);
  keyScale_ = new QCheckBox(QStringLiteral("Ke&y scale durations"), this);
  progress_ = new QProgressBar(this);
  progress_->setTextVisible(false);
  name_ = new QLineEdit(this);
  // MapToControls cuts a stored name to the same length, as setMaxLength limits typing here and
  // the map may hold a longer one.
  name_->setMaxLength(kNameLength);
  templates_ = new QComboBox(this);
  save_ = new QPushButton(QStringLiteral("&Save..."), this);
  delete_ = new QPushButton(QStringLiteral("&Delete"), this);
  // In a QDialog an auto-default button becomes the default when it gets the focus. Turning that
  // off keeps Enter from pressing Save or Delete in place of the default button set in
  // OnInitDialog.
  for (QPushButton* b : {save_, delete_}) b->setAutoDefault(false);

  // Leaving a field holds it to its range, and the ranges follow each other.
  CorvelOnFocusLost(channel_, [this] { ClampSpinBuddyText(channelUd_); });
  for (CorvelUpDown* note : {lowNoteUd_, highNoteUd_}) {
    // The typed note is held to the old range before the partner's range is derived from it. With
    // notes 36 to 60, typing 70 as the low note gives 60, and only then does 60 become the high
    // note's minimum. The other order would let the low note pass the high one.
    CorvelOnFocusLost(note->Buddy(), [this, note] {
      ClampSpinBuddyText(note);
      UpdateRanges();
    });
    note->SetStepHandler([this](int) { UpdateRanges(); });
  }
  CorvelOnFocusLost(interval_, [this] { ClampSpinBuddyText(intervalUd_); });
  for (CorvelUpDown* velocity : {lowVelUd_, highVelUd_}) {
    CorvelOnFocusLost(velocity->Buddy(), [this, velocity] {
      ClampSpinBuddyText(velocity);
      OnVelocityChanged(velocity);
    });
    velocity->SetStepHandler([this, velocity](int) { OnVelocityChanged(velocity); });
  }
  // The count decides whether the low velocity applies, so a change has to go through
  // UpdateControls, which enables or greys that field and then renews the ranges.
  CorvelOnFocusLost(count_, [this] {
    ClampSpinBuddyText(countUd_);
    UpdateControls();
  });
  countUd_->SetStepHandler([this](int) {
    UpdateRanges();
    UpdateControls();
  });
  // Limits here are in seconds, while SetFullRanges gives the same limits to the arrows in tenths:
  // 1 to 60 seconds is 10 to 600. A change to one has to be made in the other too.
  struct Duration {
    CRestrictedEdit* edit;
    CorvelUpDown* spin;
    double minimum, maximum;
  };
  for (const Duration& d : {Duration{keyDown_, keyDownUd_, 1, 60}, Duration{keyUp_, keyUpUd_, 0, 60},
                            Duration{pause_, pauseUd_, 1, 30}}) {
    // The entry is captured by value, because the list it comes from is gone once the loop ends,
    // long before a handler runs.
    CorvelOnFocusLost(d.edit, [this, d] { OnDurationLeft(d.edit, d.spin, d.minimum, d.maximum); });
    d.spin->SetStepHandler([d](int) { d.edit->setText(DurationText(d.spin->Pos())); });
  }
  connect(save_, &QPushButton::clicked, this, [this] { OnSaveTemplate(); });
  connect(delete_, &QPushButton::clicked, this, [this] { OnDeleteTemplate(); });
  // activated comes from the user's choice and not from setCurrentIndex, so selecting a template
  // just saved does not apply it again. Choosing the entry that is already current does apply it,
  // which brings its values back after edits.
  connect(templates_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    if (index >= 0) ApplyTemplate(templates_->itemText(index).toStdU16String());
  });

  // The layout: audio, name and MIDI on the left, the plan on the right, the
  // recording's panel below.
  auto* audio = new QGroupBox(QStringLiteral("Audio Parameters"), this);
  auto* audioGrid = new QGridLayout(audio);
  audioGrid->addWidget(Caption(QStringLiteral("&Record Input"), InputList(), audio), 0, 0);
  audioGrid->addWidget(InputList(), 1, 0);
  audioGrid->addWidget(MonitorBox(), 2, 0);
  audioGrid->setRowStretch(3, 1);
  audioGrid->addWidget(MakeLevelRow(QStringLiteral("Le&vel")), 0, 1, 4, 1);

  auto* nameGroup = new QGroupBox(QStringLiteral("Sample/Preset &Name"), this);
  auto* nameBox = new QVBoxLayout(nameGroup);
  nameBox->addWidget(name_);

  auto* midi = new QGroupBox(QStringLiteral("MIDI Parameters"), this);
  auto* midiGrid = new QGridLayout(midi);
  midiGrid->addWidget(Caption(QStringLiteral("&Output"), output_, midi), 0, 0);
  midiGrid->addWidget(output_, 0, 1);
  midiGrid->addWidget(Caption(QStringLiteral("&Channel"), channel_, midi), 1, 0);
  midiGrid->addWidget(Pair(midi, channel_, channelUd_), 1, 1);

  auto* grab = new QGroupBox(QStringLiteral("Grab Parameters"), this);
  auto* g = new QGridLayout(grab);
  g->addWidget(new QLabel(QStringLiteral("Notes"), grab), 0, 0);
  g->addWidget(Caption(QStringLiteral("&Low"), lowNote_, grab), 0, 1);
  g->addWidget(Pair(grab, lowNote_, lowNoteUd_), 0, 2);
  g->addWidget(Caption(QStringLiteral("&High"), highNote_, grab), 1, 1);
  g->addWidget(Pair(grab, highNote_, highNoteUd_), 1, 2);
  g->addWidget(Caption(QStringLiteral("&Interval"), interval_, grab), 2, 1);
  g->addWidget(Pair(grab, interval_, intervalUd_), 2, 2);
  g->addWidget(new QLabel(QStringLiteral("Velocities"), grab), 0, 3);
  // This label is kept in a member because UpdateControls greys it together with the low velocity
  // field.
  lowVelLabel_ = Caption(QStringLiteral("Lo&w"), lowVel_, grab);
  g->addWidget(lowVelLabel_, 0, 4);
  g->addWidget(Pair(grab, lowVel_, lowVelUd_), 0, 5);
  g->addWidget(Caption(QStringLiteral("Hi&gh"), highVel_, grab), 1, 4);
  g->addWidget(Pair(grab, highVel_, highVelUd_), 1, 5);
  g->addWidget(Caption(QStringLiteral("Coun&t"), count_, grab), 2, 4);
  g->addWidget(Pair(grab, count_, countUd_), 2, 5);
  g->addWidget(new QLabel(QStringLiteral("Durations (seconds)"), grab), 3, 0, 1, 3);
  g->addWidget(Caption(QStringLiteral("&Key Down"), keyDown_, grab), 4, 1);
  g->addWidget(Pair(grab, keyDown_, keyDownUd_), 4, 2);
  g->addWidget(Caption(QStringLiteral("Key &Up"), keyUp_, grab), 5, 1);
  g->addWidget(Pair(grab, keyUp_, keyUpUd_), 5, 2);
  g->addWidget(Caption(QStringLiteral("&Pause"), pause_, grab), 6, 1);
  g->addWidget(Pair(grab, pause_, pauseUd_), 6, 2);
  g->addWidget(keyScale_, 7, 1, 1, 3);
  g->addWidget(Caption(QStringLiteral("T&emplates"), templates_, grab), 4, 3, 1, 3);
  g->addWidget(templates_, 5, 3, 1, 3);
  auto* templateButtons = new QHBoxLayout;
  templateButtons->addWidget(save_);
  templateButtons->addWidget(delete_);
  g->addLayout(templateButtons, 6, 3, 1, 3);

  auto* run = new QGroupBox(QStringLiteral("Grab"), this);
  auto* runGrid = new QGridLayout(run);
  runGrid->addWidget(TimePanel(), 0, 0, 2, 1);
  auto* transport = new QHBoxLayout;
  transport->addWidget(RecordButton());
  transport->addWidget(StopButton());
  transport->addWidget(PlayButton());
  runGrid->addLayout(transport, 0, 1);
  runGrid->addWidget(progress_, 1, 1);
  runGrid->addWidget(FreeSpaceLabel(), 0, 2);
  runGrid->addWidget(RecordingLabel(), 1, 2);
  // The label is shown and hidden around a recording. Keeping its space while it is hidden stops
  // the rest of the panel from shifting.
  QSizePolicy keep = RecordingLabel()->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  RecordingLabel()->setSizePolicy(keep);

  auto* left = new QVBoxLayout;
  left->addWidget(audio);
  left->addWidget(nameGroup);
  left->addWidget(midi);
  left->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addLayout(left);
  top->addWidget(grab, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(run, 1);
  bottom->addWidget(DoneButton(), 0, Qt::AlignBottom);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(bottom);
}

// Closing the dialog during a run still stops the run. The body runs before the members are
// destroyed, so run_ is valid here.
CTonegrabDialog::~CTonegrabDialog() {
  if (run_) run_->Stop();
}

QLineEdit* CTonegrabDialog::LowNoteEdit() const { return lowNote_; }
QLineEdit* CTonegrabDialog::HighNoteEdit() const { return highNote_; }
QLineEdit* CTonegrabDialog::LowVelocityEdit() const { return lowVel_; }
QLineEdit* CTonegrabDialog::HighVelocityEdit() const { return highVel_; }
QLineEdit* CTonegrabDialog::CountEdit() const { return count_; }
QLineEdit* CTonegrabDialog::KeyDownEdit() const { return keyDown_; }
QLineEdit* CTonegrabDialog::KeyUpEdit() const { return keyUp_; }
QLineEdit* CTonegrabDialog::PauseEdit() const { return pause_; }

// The widest range of each value, without regard to its partner. It has to be in force before
// values are set together, because UpdateRanges may have narrowed the pairs around the previous
// ones.
void CTonegrabDialog::SetFullRanges() {
  channelUd_->SetRange(1, 16);
  lowNoteUd_->SetRange(0, 127);
  highNoteUd_->SetRange(0, 127);
  for (CorvelUpDown* spin : {intervalUd_, lowVelUd_, highVelUd_, countUd_}) spin->SetRange(1, 127);
  keyDownUd_->SetRange(10, 600);
  keyUpUd_->SetRange(0, 600);
  pauseUd_->SetRange(10, 300);
}

// The order matters: ranges come before positions, and the output list is filled and sorted before
// MapToControls looks up an index in it, since sorting afterwards would move the entries.
// UpdateControls comes last because it reads the velocity count that MapToControls has set.
void CTonegrabDialog::OnInitDialog() {
  SetFullRanges();
  output_->Fill(gVostraneMidiSystem);
  output_->model()->sort(0);
  FillTemplateList();
  Load();
  MapToControls();
  UpdateControls();
  SetDefaultButton(RecordButton());
}

void CTonegrabDialog::ControlsToMap() {
  StoreRecordPanel();
  // The output is stored by its text and not by its index, as the index depends on which outputs
  // are present and how they sort. No selection is stored as an empty name.
  const int out = output_->currentIndex();
  Text(u"MIDI Output") = out < 0 ? std::u16string() : output_->itemText(out).toStdU16String();
  Number(u"MIDI Channel") = channelUd_->PosFromBuddy();
  Number(u"Low Note") = lowNoteUd_->PosFromBuddy();
  Number(u"High Note") = highNoteUd_->PosFromBuddy();
  Number(u"Note Interval") = intervalUd_->PosFromBuddy();
  Number(u"Low Velocity") = lowVelUd_->PosFromBuddy();
  Number(u"High Velocity") = highVelUd_->PosFromBuddy();
  Number(u"Velocity Count") = countUd_->PosFromBuddy();
  // Taken from the arrows, so the map holds tenths: 2.5 seconds is stored as 25. MapToControls
  // reads it back in the same unit.
  Number(u"Key Down Duration") = keyDownUd_->Pos();
  Number(u"Key Up Duration") = keyUpUd_->Pos();
  Number(u"Key Gap Duration") = pauseUd_->Pos();
  Number(u"Key Scale") = keyScale_->isChecked() ? 1 : 0;
  Text(u"Sample/Preset Name") = name_->text().toStdU16String();
}

void CTonegrabDialog::MapToControls() {
  ApplyRecordPanel();
  // The first entry that begins with the stored name wins, whatever its case, so an output whose
  // name has gained a suffix is still found. Without a match the first entry is taken, and an
  // empty list leaves -1, which StartCapture turns into an empty port name.
  const QString stored = Q(Text(u"MIDI Output"));
  int out = output_->count() > 0 ? 0 : -1;
  for (int i = 0; i < output_->count(); ++i) {
    if (output_->itemText(i).startsWith(stored, Qt::CaseInsensitive)) {
      out = i;
      break;
    }
  }
  output_->setCurrentIndex(out);
  // Each value held to its own range as it is shown; the ranges that follow
  // each other are narrowed again afterwards.
  SetFullRanges();
  // For example, going from notes 36 to 60 to a template of 72 to 96 would hold the new low note
  // to 60 if the old limits still applied.
  channelUd_->SetPos(Number(u"MIDI Channel"));
  lowNoteUd_->SetPos(Number(u"Low Note"));
  highNoteUd_->SetPos(Number(u"High Note"));
  intervalUd_->SetPos(Number(u"Note Interval"));
  lowVelUd_->SetPos(Number(u"Low Velocity"));
  highVelUd_->SetPos(Number(u"High Velocity"));
  countUd_->SetPos(Number(u"Velocity Count"));
  keyDownUd_->SetPos(Number(u"Key Down Duration"));
  keyUpUd_->SetPos(Number(u"Key Up Duration"));
  pauseUd_->SetPos(Number(u"Key Gap Duration"));
  // The duration arrows have no buddy, so setting their position does not change the text. It is
  // written from Pos() and not from the map, and thus shows the value after it was held to the
  // range.
  keyDown_->setText(DurationText(keyDownUd_->Pos()));
  keyUp_->setText(DurationText(keyUpUd_->Pos()));
  pause_->setText(DurationText(pauseUd_->Pos()));
  keyScale_->setChecked(Number(u"Key Scale") != 0);
  name_->setText(Q(Text(u"Sample/Preset Name")).left(kNameLength));
}

void CTonegrabDialog::ReadParameters(TonegrabParameters* p) {
  p->lowNote = lowNoteUd_->PosFromBuddy();
  p->highNote = highNoteUd_->PosFromBuddy();
  p->noteInterval = intervalUd_->PosFromBuddy();
  p->lowVelocity = lowVelUd_->PosFromBuddy();
  p->highVelocity = highVelUd_->PosFromBuddy();
  p->velocityCount = countUd_->PosFromBuddy();
  // A single layer is played at the high velocity. The low velocity field is disabled in that case
  // but still holds a number, which would otherwise end up in the plan or a saved template.
  if (p->velocityCount <= 1) {
    p->velocityCount = 1;
    p->lowVelocity = p->highVelocity;
  }
  p->keyDownTime = static_cast<float>(keyDownUd_->Pos()) * 0.1f;
  p->keyUpTime = static_cast<float>(keyUpUd_->Pos()) * 0.1f;
  p->pauseTime = static_cast<float>(pauseUd_->Pos()) * 0.1f;
  p->keyScaling = keyScale_->isChecked();
  p->name = name_->text().toStdU16String();
}

// Ties each low value to its high partner: the low maximum is the high value and the high minimum
// is the low value. Notes 36 and 60 give ranges of 0 to 60 and 36 to 127. The outer limits are
// passed through unchanged, so a range opens again when its partner moves away.
void CTonegrabDialog::UpdateRanges() {
  const int low = lowNoteUd_->PosFromBuddy(), high = highNoteUd_->PosFromBuddy();
  lowNoteUd_->SetRange(lowNoteUd_->Minimum(), high);
  highNoteUd_->SetRange(low, highNoteUd_->Maximum());
  // A disabled low velocity must not limit the high one, which then goes down to 1. This reads the
  // widget's state, so UpdateControls has to set that state before it calls here.
  const bool lowVelocityOn = lowVel_->isEnabled();
  const int lowVelocity = lowVelUd_->PosFromBuddy(), highVelocity = highVelUd_->PosFromBuddy();
  lowVelUd_->SetRange(lowVelUd_->Minimum(), highVelocity);
  highVelUd_->SetRange(lowVelocityOn ? lowVelocity : 1, highVelUd_->Maximum());
  // Velocities 60 and 100 allow a count up to 40; with the low field off, 100 allows 100. The
  // limit stays at 2 or more even when both velocities are equal, so a second layer can always be
  // chosen and the low field enabled again.
  countUd_->SetRange(1, std::max(2, highVelocity - (lowVelocityOn ? lowVelocity : 0)));
  for (CorvelUpDown* spin : {lowNoteUd_, highNoteUd_, lowVelUd_, highVelUd_, countUd_}) spin->update();
}

// Narrower velocities can leave the count too high, so it is held after the ranges are renewed.
// Raising the low velocity from 60 to 90 under a high of 100 cuts a count of 40 to 10. As the
// count's maximum is at least 2, this cannot turn several layers into one, and the enabled state
// needs no update.
void CTonegrabDialog::OnVelocityChanged(CorvelUpDown*) {
  UpdateRanges();
  ClampSpinBuddyText(countUd_);
}

void CTonegrabDialog::OnDurationLeft(CRestrictedEdit* edit, CorvelUpDown* spin, double minimum, double maximum) {
  const double seconds = ClampEditReal(edit, minimum, maximum, 1);
  // Rounded and not truncated, so a product that falls just under a whole tenth does not lose that
  // tenth. 2.5 seconds sets the position to 25.
  spin->SetPos(RoundHalfAway(seconds * 10.0));
}

void CTonegrabDialog::UpdateControls() {
  CAcquireRecordDialogBase::UpdateControls();
  const bool r = Recording();
  for (QWidget* w : std::initializer_list<QWidget*>{output_, channel_, channelUd_, lowNote_, lowNoteUd_, highNote_,
                                                    highNoteUd_, interval_, intervalUd_, highVel_, highVelUd_, count_,
                                                    countUd_, keyDown_, keyDownUd_, keyUp_, keyUpUd_, pause_, pauseUd_,
                                                    keyScale_, name_})
    w->setEnabled(!r);
  // The low velocity means something only with two layers or more. The count is read from its
  // edit, so the typed number decides.
  const bool layers = !r && countUd_->PosFromBuddy() >= 2;
  for (QWidget* w : std::initializer_list<QWidget*>{lowVel_, lowVelUd_, lowVelLabel_}) w->setEnabled(layers);
  // Last, because it checks whether the low velocity field is enabled.
  UpdateRanges();
}

// Starts the recording first and the note run second, so the first note falls inside the take.
// Each failure after the run is created destroys it again, and a false return leaves run_ empty in
// those cases. A failed run start also has to undo the recording that is already going.
bool CTonegrabDialog::StartCapture() {
  SetHasRecorded();
  TonegrabParameters p;
  ReadParameters(&p);
  CorvelNexus* hub = Hub();
  if (!hub || !hub->Engine()) return false;
  auto* plan = new Tonegrabber(p);
  // The field shows channels 1 to 16, the run gets 0 to 15.
  const int channel = channelUd_->PosFromBuddy() - 1;
  const int out = output_->currentIndex();
  const std::u16string port = out < 0 ? std::u16string() : output_->itemText(out).toStdU16String();
  // The run takes the plan over and makes it the current one.
  run_ = std::make_unique<CTonegrab>(hub, plan, port, channel);
  // A run without an output still advances, but it plays nothing: the user hears why the take is silent.
  if (!run_->PortOpened())
    ShowMessageBox(port.empty() ? kNoOutputText : kOutputNotOpenedText + port + u"\".", 0, CorvelSystemIcon::kWarning,
                   {kIdsOk | kMsgBoxCancel});
  if (!Manager() || !Manager()->StartRecording()) {
    run_.reset();
    return false;
  }
  // Read just before the run starts, as PlayedSteps measures its elapsed time from here. The
  // clock's value is divided by 1000 in both places, so the two stay in the same unit.
  runStartMs_ = static_cast<int64_t>(hub->Engine()->Midi()->Now() / 1000);
  if (!run_->Start()) {
    Manager()->Stop();
    Manager()->FinishRecording(false);
    run_.reset();
    return false;
  }
  UpdateControls();
  ShowRecordingLabel(true);
  // One bar step per note and layer: 13 notes in 4 layers make 52. Even 128 notes in 127 layers
  // make 16256, which fits the 16-bit cast. The plan pointer is still usable because run_ owns the
  // plan and is alive.
  progress_->setRange(0, static_cast<int16_t>(plan->VelocityCount() * plan->NoteCount()));
  progress_->setValue(0);
  return true;
}

bool CTonegrabDialog::StopCapture() {
  // The recording is ended before the run is dropped, and its result is what the caller gets; the
  // state of the run does not change it. A second call finds run_ empty and skips that part.
  const bool whole = CAcquireRecordDialogBase::StopCapture();
  if (run_) {
    // Lets the held key go and takes the run off the engine before it goes.
    if (run_->GetState() != CTonegrab::kIdle) run_->Stop();
    run_.reset();
  }
  return whole;
}

int CTonegrabDialog::PlayedSteps() const {
  const CTonegrabProgram* plan = CTonegrab::CurrentProgram();
  CorvelNexus* hub = Hub();
  if (!plan || !hub || !hub->Engine()) return 0;
  // Milliseconds since the run started, turned into seconds to match the step durations added up
  // below.
  const double elapsed = (static_cast<double>(hub->Engine()->Midi()->Now() / 1000) - runStartMs_) * 0.001;
  const int notes = plan->NoteCount(), total = notes * plan->VelocityCount();
  double t = 0;
  // Adds up step durations until the sum passes the elapsed time, so the result is the number of
  // steps already completed. With steps of 2 seconds and 4.5 seconds gone, the ends are 2, 4 and
  // 6, and the result is 2. The remainder picks the note, so a layer goes through its notes before
  // the next layer begins. A plan without notes has a total of 0 and never reaches the division.
  for (int step = 0; step < total; ++step) {
    t += plan->StepDuration(plan->NoteAt(step % notes));
    if (t > elapsed) return step;
  }
  return total;
}

bool CTonegrabDialog::IsCaptureFinished() {
  // A run that has returned to idle has ended and fills the bar, whatever the clock estimate says.
  // Until then the estimate is capped at the bar's maximum. Either the base class or the ended run
  // can finish the capture.
  const bool ended = run_ && run_->GetState() == CTonegrab::kIdle;
  if (run_) progress_->setValue(ended ? progress_->maximum() : std::min(PlayedSteps(), progress_->maximum()));
  return CAcquireRecordDialogBase::IsCaptureFinished() || ended;
}

void CTonegrabDialog::FillTemplateList() {
  templates_->clear();
  // Converted before the folder is scanned, so the list is built from the state after conversion.
  ConvertTemplatesToV2();
  std::vector<std::u16string> names;
  ScanTemplateFolder(TonegrabTemplate::kKind, names);
  std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
    return QString::compare(Q(a), Q(b), Qt::CaseInsensitive) < 0;
  });
  const QFontMetrics metrics(templates_->font());
  int widest = 0;
  for (const std::u16string& name : names) {
    templates_->addItem(Q(name));
    widest = std::max(widest, metrics.horizontalAdvance(Q(name)));
  }
  // The popup is made as wide as the longest name plus 10 pixels, so long names can be read even
  // though the closed box is narrower.
  SetComboDroppedWidth(templates_, widest + 10);
}

void CTonegrabDialog::OnSaveTemplate() {
  TonegrabParameters p;
  ReadParameters(&p);
  std::u16string name;
  const bool chosen = Asker() ? Asker()(this, &name) : CorvelAskTemplateName(this, TonegrabTemplate::kKind, &name);
  if (!chosen) return;
  SaveTemplateFile(TonegrabTemplate(name, p));
  FillTemplateList();
  // The refill sorts the names anew, so the saved one is looked up by its text and not by a
  // remembered index.
  templates_->setCurrentIndex(templates_->findText(Q(name)));
}

void CTonegrabDialog::OnDeleteTemplate() {
  const int index = templates_->currentIndex();
  if (index < 0) return;
  const std::u16string name = templates_->itemText(index).toStdU16String();
  // The name is escaped before it goes into the message, which is shown as rich text. A message
  // without the placeholder is shown as it is.
  std::u16string text;
  LoadMessageText(&text, kDeleteTemplateMessage);
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, RtfEscaped(name));
  // No is both the default and the cancel button, so Enter or Escape keeps the template. Anything
  // but a clear Yes returns before the file is touched.
  const int answer = ShowMessageBox(text, 0, CorvelSystemIcon::kQuestion,
                                    {static_cast<uint32_t>(kIdsYes), kIdsNo | kMsgBoxDefault | kMsgBoxCancel});
  if (answer != kIdsYes) return;
  DeleteTemplateFile(TonegrabTemplate::kKind, name);
  FillTemplateList();
}

// Goes through the map instead of setting controls directly, so MapToControls applies the same
// limits as it does to stored settings. The output, channel and name are not among the values
// written here and keep what the map holds for them.
void CTonegrabDialog::ApplyTemplate(const std::u16string& name) {
  TonegrabParameters p;
  TonegrabTemplate entry;
  entry.LoadParameters(name, &p);
  Number(u"Low Note") = p.lowNote;
  Number(u"High Note") = p.highNote;
  Number(u"Note Interval") = p.noteInterval;
  Number(u"Low Velocity") = p.lowVelocity;
  Number(u"High Velocity") = p.highVelocity;
  Number(u"Velocity Count") = p.velocityCount;
  // Tenths, truncated as single-precision products.
  Number(u"Key Down Duration") = static_cast<int32_t>(p.keyDownTime * 10.0f);
  // 2.5 seconds gives 25, and 2.55 also gives 25 since the rest is cut off.
  Number(u"Key Up Duration") = static_cast<int32_t>(p.keyUpTime * 10.0f);
  Number(u"Key Gap Duration") = static_cast<int32_t>(p.pauseTime * 10.0f);
  Number(u"Key Scale") = p.keyScaling ? 1 : 0;
  MapToControls();
  UpdateControls();
  repaint();
}
