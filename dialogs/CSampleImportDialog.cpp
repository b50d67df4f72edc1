/*
 * Collects audio files as list rows, lets their original keys be assigned together and hands the
 * rows to the caller on OK. Both constructors run Build, which lays out the controls and ends in
 * InitDialog, where columns and settings are set up before any row is added. Paths, ready-made
 * rows and drops all pass through InsertRows, which sorts the list and refreshes the preset
 * options. Rows belong to their list entries until OnOK moves them to the result; OnCancel
 * destroys them with the list.
 */
#include "dialogs/CSampleImportDialog.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/CorvelMessages.h"
#include "dsp/ImportBatch.h"

namespace {
// The number beside each text is what gets stored under "Original Key Assign", so renumbering an
// entry changes what a saved setting selects.
constexpr ValueComboItem kMethods[] = {{u"Embedded Info", 0}, {u"File Name", 1},  {u"Pitch Detect", 2},
                                  {u"Auto Balance", 3},  {u"White Keys", 4}, {u"Chromatic", 5}};
constexpr int kPresetNameLimit = 79;
constexpr size_t kShellPathLimit = 260;

QIcon FileIcon(const std::u16string& path) {
  static QFileIconProvider provider;
  return provider.icon(QFileInfo(QString::fromStdU16String(path)));
}
}  // namespace

CSampleImportDialog::CSampleImportDialog(std::vector<std::u16string> paths, QWidget* parent)
    : CImportListDialog(kImportColumns, &CompareImportRows, parent), paths_(std::move(paths)), options_(this) {
  Build();
}

CSampleImportDialog::CSampleImportDialog(ImportRows rows, QWidget* parent)
    : CImportListDialog(kImportColumns, &CompareImportRows, parent), pending_(std::move(rows)), options_(this) {
  Build();
}

CSampleImportDialog::~CSampleImportDialog() = default;

void CSampleImportDialog::Build() {
  setWindowTitle(QStringLiteral("Import Samples"));
  setObjectName(QStringLiteral("dialog1235"));
  method_ = new CValueCombo(this);
  method_->setObjectName(QStringLiteral("method432"));
  method_->Fill(kMethods, static_cast<int>(std::size(kMethods)));
  setKeys_ = new QPushButton(QStringLiteral("Set Original &Keys"), this);
  import_ = new QPushButton(QStringLiteral("Import"), this);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  import_->setDefault(true);

  auto* keys = new QGroupBox(QStringLiteral("Set Keys"), this);
  auto* keysGrid = new QGridLayout(keys);
  auto* methodLabel = new QLabel(QStringLiteral("&Method"), keys);
  methodLabel->setBuddy(method_);
  keysGrid->addWidget(setKeys_, 0, 0, 1, 2);
  keysGrid->addWidget(methodLabel, 1, 0);
  keysGrid->addWidget(method_, 1, 1);

  auto* side = new QVBoxLayout;
  side->addWidget(keys);
  options_.AddGroupsTo(side);
  side->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(import_);
  buttons->addWidget(cancel_);
  side->addLayout(buttons);

  auto* top = new QHBoxLayout(this);
  list_->setMinimumSize(360, 300);
  top->addWidget(list_, 1);
  top->addLayout(side);

  connect(setKeys_, &QPushButton::clicked, this, [this] { SetOriginalKeys(); });
  connect(import_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
  options_.OnPresetChoice(this, [this] { EnablePresetOptions(); });
  // Runs last because it fills the controls made above. Still inside the constructor, virtual
  // calls reach this class's MapToControls but not an override in a further subclass.
  InitDialog();
}

void CSampleImportDialog::InitDialog() {
  if (initialised_) return;
  initialised_ = true;
  if (!InitListDialog()) return;
  // One constructor fills pending_ and the other paths_, so one of these two calls adds nothing.
  int added = InsertRows(std::move(pending_));
  added += InsertFiles(paths_);
  // A single sample lends its name to the preset, cut to 79 characters and then from the last dot
  // on: Kick.01.wav gives Kick.01. With two or more rows the name field is left alone.
  if (added == 1 && ItemCount() == 1 && RowAt(0)) {
    std::u16string name = RowAt(0)->GetName().substr(0, kPresetNameLimit);
    const size_t dot = name.rfind(u'.');
    if (dot != std::u16string::npos) name.erase(dot);
    options_.name->setText(QString::fromStdU16String(name));
  }
  setAcceptDrops(true);
  EnablePresetOptions();
}

void CSampleImportDialog::showEvent(QShowEvent* e) {
  CImportListDialog::showEvent(e);
  EnablePresetOptions();
}

void CSampleImportDialog::ControlsToMap() {
  Number(u"Original Key Assign") = method_->Value();
  options_.ToMap(*this);
}

void CSampleImportDialog::MapToControls() {
  method_->SelectValue(Number(u"Original Key Assign"));
  // The name is kept but a new import starts from its own files' name.
  options_.FromMap(*this, false);
}

int CSampleImportDialog::InsertFiles(const std::vector<std::u16string>& paths) {
  ImportRows rows;
  for (const std::u16string& p : paths) rows.push_back(std::make_unique<SampleListItem>(p));
  return InsertRows(std::move(rows));
}

// Null rows are skipped and not counted. The whole list is sorted again after an addition, so new
// rows land in sorted position instead of at the end.
int CSampleImportDialog::InsertRows(ImportRows rows) {
  const int before = ItemCount();
  for (auto& row : rows) {
    if (!row) continue;
    // The path is copied first because the row is moved into the entry on the next line.
    const std::u16string path = row->GetPath();
    if (ImportListEntry* entry = AppendRow(std::move(row))) entry->setIcon(0, FileIcon(path));
  }
  const int added = ItemCount() - before;
  if (added != 0) SortItems();
  EnablePresetOptions();
  return added;
}

// The length test comes first, so a path of 260 or more characters is dropped without being
// probed; 259 is the longest that passes.
int CSampleImportDialog::OnDropFiles(const std::vector<std::u16string>& paths) {
  std::vector<std::u16string> kept;
  for (const std::u16string& p : paths)
    if (p.size() < kShellPathLimit && ProbeSampleFile(p, true)) kept.push_back(p);
  return InsertFiles(kept);
}

// Any drag with URLs is accepted here; non-local ones are sorted out in dropEvent.
void CSampleImportDialog::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CSampleImportDialog::dropEvent(QDropEvent* e) {
  std::vector<std::u16string> paths;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdU16String());
  OnDropFiles(paths);
  e->acceptProposedAction();
}

void CSampleImportDialog::OnItemDeleted() {
  // After the item has left the list.
  CorvelPostMessage(this, UWM_IMPORT_LIST_CHANGED);
}

// Receives the message sent for each deleted row and brings the preset options in line with the
// new row count.
bool CSampleImportDialog::event(QEvent* e) {
  if (e->type() == UWM_IMPORT_LIST_CHANGED) {
    EnablePresetOptions();
    return true;
  }
  return CImportListDialog::event(e);
}

void CSampleImportDialog::EnablePresetOptions() { options_.Enable(ItemCount()); }

// Gives the target rows new keys that continue above the unselected rows. The base k is the
// highest original key among those, but at least 20, which also applies when nothing is selected
// and every row is a target.
void CSampleImportDialog::SetOriginalKeys() {
  std::vector<ImportListItem*> unselected, targets;
  GetUnselectedItems(&unselected);
  int32_t k = 20;
  for (ImportListItem* row : unselected) k = std::max(k, row->GetOriginalKey());
  GetTargetItems(&targets);
  // Guards the division by n below as well as the loop.
  if (!targets.empty()) {
    const int32_t m = method_->Value();
    const auto n = static_cast<int32_t>(targets.size());
    OriginalKeyAssigner assigner(m, n);
    assigner.SetStrategy(m);
    // The start value depends on the method. With k at 20, the info, file name and pitch methods
    // start from 21, and the remaining ones from 20. Auto balance steps back by an integer share
    // of 88: 8 targets give 20 + 1 - 11 = 10, while more than 88 targets give a share of 0 and so
    // 21.
    int32_t running = k;
    if (m == kKeyFromSampleInfo || m == kKeyFromFileName || m == kKeyFromPitch)
      running = k + 1;
    else if (m == kKeyAutoBalance)
      running = k + 1 - 88 / n;
    assigner.SetPrevious(running);
    // One assigner serves all targets in list order, so the order shown before the call matters.
    for (ImportListItem* row : targets) assigner(*row);
  }
  // The assigner changes rows, not items, so the cell texts are refreshed before sorting. The sort
  // then uses column 1 in the direction last chosen.
  for (int i = 0; i < ItemCount(); ++i) Entry(i)->UpdateRow();
  sortColumn_ = 1;
  SortItems();
  list_->setFocus(Qt::OtherFocusReason);
}

// Rows must be taken out before the list is cleared, because an entry deletes the row it still
// owns. The control values go into the map before Save. QDialog::accept is named explicitly, since
// this class's accept() calls OnOK and would recurse.
void CSampleImportDialog::OnOK() {
  result_.clear();
  for (int i = 0; i < ItemCount(); ++i)
    if (auto row = Entry(i)->TakeRow()) result_.push_back(std::move(row));
  list_->clear();
  ControlsToMap();
  Save();
  QDialog::accept();
}

// Escape and closing the window also arrive here through reject(). Settings are not saved, and the
// base reject is named explicitly to avoid recursion.
void CSampleImportDialog::OnCancel() {
  list_->clear();  // the items delete their rows
  QDialog::reject();
}
