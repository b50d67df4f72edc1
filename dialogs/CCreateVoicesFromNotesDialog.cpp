/*
 * Runs the dialog that decides where the voices of a region's notes go on the keyboard and whether
 * a MIDI file is written. OnInitDialog shows the caller's public fields and then lays the stored
 * start key, placement and export choice over them. While the dialog is open, the focus, arrow and
 * browse handlers keep the tempo and the file path up to date. Accept checks the key space and an
 * existing file before it fills the remaining fields and saves, so a caller should read the fields
 * only after OK.
 */
#include "dialogs/CCreateVoicesFromNotesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <climits>
#include <filesystem>

#include "app/CRestrictedEdit.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "browser/bridges/CorvelFileDialogs.h"
#include "resources/CorvelResources.h"

namespace {
constexpr int kMsgTooManyNotes = 112;
constexpr int kMsgFileExists = 183;
constexpr int kIdsOverwrite = 1205;
constexpr int kIdsNewName = 1206;
constexpr int kIdsMidiFilter = 247;

std::filesystem::path PathOf(const QString& s) { return std::filesystem::path(s.toStdU16String()); }
}  // namespace

// Counts the keys from start up to and including 127. From key 120 the chromatic placement has 8
// and the white keys have 5: 120, 122, 124, 125 and 127. A start above 127 gives 0.
int CCreateVoicesFromNotesDialog::AvailableKeys(int start, int placement) {
  static constexpr bool kWhite[12] = {true, false, true, false, true, true, false, true, false, true, false, true};
  int n = 0;
  // Starting no lower than 0 also keeps k % 12 from going negative and indexing outside kWhite.
  for (int k = std::max(0, start); k <= 127; ++k) n += placement == kChromatic || kWhite[k % 12];
  return n;
}

CCreateVoicesFromNotesDialog::CCreateVoicesFromNotesDialog(QWidget* parent, int noteCount)
    : CorvelOperationDialog(parent, QStringLiteral("Explode Region")), noteCount_(noteCount) {
  placementList_ = new QComboBox(this);
  // The order of the items must follow the Placement enum, because accept and ControlsToMap use
  // the list index as the placement value.
  placementList_->addItems({QStringLiteral("White Keys"), QStringLiteral("Chromatic")});
  startEdit_ = new CMidiNoteEdit(this);
  startEdit_->SetAllowedCharacters(kCorvelNoteChars);
  startEdit_->setFixedWidth(60);
  startSpin_ = new CorvelUpDown(this, startEdit_);
  exportCheck_ = new QCheckBox(QStringLiteral("&Export MIDI File"), this);
  pathLabel_ = new QLabel(QStringLiteral("&File path:"), this);
  pathEdit_ = new QLineEdit(this);
  pathEdit_->setReadOnly(true);
  pathEdit_->setMinimumWidth(220);
  pathLabel_->setBuddy(pathEdit_);
  browseButton_ = new QPushButton(QStringLiteral("..."), this);
  browseButton_->setFixedWidth(28);
  browseButton_->setAutoDefault(false);
  tempoLabel_ = new QLabel(QStringLiteral("&Tempo:"), this);
  bpmLabel_ = new QLabel(QStringLiteral("BPM"), this);
  tempoEdit_ = CorvelMakeEdit(this, u"1234567890.", 6);
  tempoEdit_->setFixedWidth(60);
  tempoLabel_->setBuddy(tempoEdit_);
  // The edit carries the tempo; the arrows only propose a step.
  tempoSpin_ = new CorvelUpDown(this, nullptr);
  // The span between these limits is exactly INT_MAX, so their difference still fits in an int.
  // The real tempo limits are enforced in OnTempoSpin.
  tempoSpin_->SetRange(INT_MIN / 2, INT_MAX / 2);

  auto* placementLabel = new QLabel(QStringLiteral("&Placement:"), this);
  placementLabel->setBuddy(placementList_);
  auto* startLabel = new QLabel(QStringLiteral("&Start at:"), this);
  startLabel->setBuddy(startEdit_);
  auto* body = new QGridLayout;
  body->addWidget(placementLabel, 0, 0);
  body->addWidget(placementList_, 0, 1, 1, 2, Qt::AlignLeft);
  body->addWidget(startLabel, 1, 0);
  auto* start = new QHBoxLayout;
  start->setSpacing(1);
  start->addWidget(startEdit_);
  start->addWidget(startSpin_);
  start->addStretch(1);
  body->addLayout(start, 1, 1, 1, 2);
  body->addWidget(exportCheck_, 2, 0, 1, 3);
  body->addWidget(pathLabel_, 3, 0);
  body->addWidget(pathEdit_, 3, 1);
  body->addWidget(browseButton_, 3, 2);
  body->addWidget(tempoLabel_, 4, 0);
  auto* tempoRow = new QHBoxLayout;
  tempoRow->setSpacing(1);
  tempoRow->addWidget(tempoEdit_);
  tempoRow->addWidget(tempoSpin_);
  tempoRow->addSpacing(4);
  tempoRow->addWidget(bpmLabel_);
  tempoRow->addStretch(1);
  body->addLayout(tempoRow, 4, 1, 1, 2);
  FinishLayout(body);

  CorvelOnFocusLost(startEdit_, [this] { startSpin_->SetPos(ClampEditInt(startEdit_, 0, 127)); });
  CorvelOnFocusLost(tempoEdit_, [this] { OnTempoEdited(); });
  // The result of OnTempoSpin is dropped here: a refused step simply leaves the tempo in the edit
  // as it was.
  tempoSpin_->SetStepHandler([this](int delta) { OnTempoSpin(delta); });
  connect(exportCheck_, &QCheckBox::toggled, this, [this] { EnableExportControls(); });
  connect(browseButton_, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

void CCreateVoicesFromNotesDialog::OnInitDialog() {
  startSpin_->SetRange(0, 127);
  startSpin_->SetPos(startKey);
  placementList_->setCurrentIndex(placement == kChromatic ? 1 : 0);
  exportCheck_->setChecked(exportMidiFile);
  pathEdit_->setText(midiFilePath);
  tempoEdit_->setText(QString::asprintf("%0.2f", tempo));
  // From here the stored values replace the caller's start key, placement and export choice. The
  // path and the tempo are not in the store, so those two stay as the caller set them.
  Load();
  MapToControls();
  // Needed even though the check box has a handler: toggled is emitted only on a change, so a box
  // that starts and stays unchecked would leave the export fields enabled.
  EnableExportControls();
}

void CCreateVoicesFromNotesDialog::MapToControls() {
  startSpin_->SetPos(Number(u"Start At"));
  placementList_->setCurrentIndex(Number(u"Placement") == kChromatic ? 1 : 0);
  exportCheck_->setChecked(Number(u"Export MIDI File") != 0);
}

void CCreateVoicesFromNotesDialog::ControlsToMap() {
  Number(u"Start At") = startSpin_->Pos();
  Number(u"Placement") = placementList_->currentIndex();
  Number(u"Export MIDI File") = exportCheck_->isChecked() ? 1 : 0;
}

void CCreateVoicesFromNotesDialog::EnableExportControls() {
  const bool on = exportCheck_->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{pathLabel_, pathEdit_, browseButton_, tempoLabel_, bpmLabel_,
                                                    tempoEdit_, tempoSpin_})
    w->setEnabled(on);
}

void CCreateVoicesFromNotesDialog::OnTempoEdited() { tempo = ClampEditReal(tempoEdit_, kMinTempo, kMaxTempo, 2); }

bool CCreateVoicesFromNotesDialog::OnTempoSpin(int delta) {
  // Takes over what was typed first, so the step starts from the tempo the edit shows and not from
  // an older value.
  OnTempoEdited();
  const double proposed = tempo + delta;
  // A step past a limit is refused, not cut to the limit: from 239.50 a step of 1 proposes 240.50
  // and the tempo stays at 239.50, while 120.25 goes to 121.25.
  if (proposed < kMinTempo || proposed > kMaxTempo) return false;
  tempo = proposed;
  tempoEdit_->setText(QString::asprintf("%0.2f", tempo));
  return true;
}

void CCreateVoicesFromNotesDialog::OnBrowse() {
  CorvelFileDialogRequest request;
  request.kind = CorvelFileDialogRequest::kSave;
  request.filter = QString::fromStdU16String(CorvelString(kIdsMidiFilter));
  request.defaultExt = QStringLiteral("mid");
  request.initial = PathOf(midiFilePath);
  request.confirmOverwrite = true;
  const std::vector<std::filesystem::path> chosen = CorvelRunFileDialog(this, request);
  // A cancelled file dialog leaves both the path and pathBrowsed_ unchanged.
  if (chosen.empty()) return;
  midiFilePath = QString::fromStdU16String(chosen.front().u16string());
  pathEdit_->setText(midiFilePath);
  // The file dialog was asked to confirm overwriting, so accept must not put the same question
  // again for this path.
  pathBrowsed_ = true;
}

void CCreateVoicesFromNotesDialog::accept() {
  // Leaving an edit clamps it first, as the OK button's focus would.
  CorvelLeaveField(startEdit_);
  CorvelLeaveField(tempoEdit_);
  OkButton()->setFocus();
  // Start and placement are read once, after the edits were clamped, so the values checked below
  // are the very ones handed to the caller.
  const int start = startSpin_->PosFromBuddy();
  const int chosen = placementList_->currentIndex();
  const int available = AvailableKeys(start, chosen);
  // With 6 notes on white keys from key 120 only 5 keys are left, so the message names all three
  // figures and the dialog stays open with nothing saved.
  if (available < noteCount_) {
    CorvelShowMessage(kMsgTooManyNotes, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxCancel},
                      {QString::number(noteCount_).toStdU16String(), FormatNoteName(start).toStdU16String(),
                       QString::number(available).toStdU16String()});
    return;
  }
  std::error_code ec;
  // A path the user browsed to skips this question. The error_code overload treats a failed lookup
  // as no such file instead of throwing.
  if (!pathBrowsed_ && !midiFilePath.isEmpty() && std::filesystem::exists(PathOf(midiFilePath), ec)) {
    const int answer = CorvelShowMessage(kMsgFileExists, CorvelSystemIcon::kWarning,
                                         {kIdsOverwrite, kIdsNewName | kMsgBoxDefault | kMsgBoxCancel},
                                         {midiFilePath.toStdU16String()});
    // Any answer but overwriting returns to the open dialog, where another path can be browsed.
    if (answer != kIdsOverwrite) return;
  }
  // Both checks have passed, so the caller's fields and the store are now filled together, before
  // the base class closes the dialog.
  startKey = start;
  placement = chosen;
  exportMidiFile = exportCheck_->isChecked();
  tempo = ClampEditReal(tempoEdit_, kMinTempo, kMaxTempo, 2);
  ControlsToMap();
  Save();
  QDialog::accept();
}
