/*
 * Asks how regions are to be kept, as samples or as sound files, and remembers the answers. Both
 * dialogs share one cycle: Load fetches the stored values, MapToControls applies them, and
 * ControlsToMap followed by Save writes them back. The sample dialog writes on OK, while the
 * export dialog writes as soon as a format is picked. The export dialog builds its folder browser
 * on the first interactive run, keeps it for later ones, and carries the format as an index into
 * two parallel tables.
 */
#include "dialogs/CAcquireSaveDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Runs parallel to kFormatTexts: an index must mean the same format in both tables, so they have
// to be reordered together. The middle number is bytes per sample, 3 for 24-bit and 2 for 16-bit.
constexpr ExportFileFormat kFormats[CAcquisitionExportDialog::kFormatCount] = {
    {CorvelMakeTag("WAVE"), 3, u".wav"},
    {CorvelMakeTag("AIFF"), 3, u".aif"},
    {CorvelMakeTag("WAVE"), 2, u".wav"},
    {CorvelMakeTag("AIFF"), 2, u".aif"},
};
// ControlsToMap stores these texts, not the index, so rewording one can keep FormatOfText from
// recognising a choice saved earlier.
constexpr const char16_t* kFormatTexts[CAcquisitionExportDialog::kFormatCount] = {
    u"Wave (24-bit)", u"AIFF (24-bit)", u"Wave (16-bit)", u"AIFF (16-bit)"};

// The first format whose text begins with the stored one, without regard to case; -1 for none.
int FormatOfText(const std::u16string& stored) {
  const QString s = QString::fromStdU16String(stored);
  // The table text has to begin with the stored one, so a shortened entry still matches: "aiff"
  // gives 1 and "AIFF (16" gives 3. An empty text would match entry 0.
  for (int i = 0; i < CAcquisitionExportDialog::kFormatCount; ++i)
    if (QString::fromUtf16(kFormatTexts[i]).startsWith(s, Qt::CaseInsensitive)) return i;
  return -1;
}
}  // namespace

// --- Save Samples -------------------------------------------------------------------------

CAcquireSaveDialog::CAcquireSaveDialog(QWidget* parent, int regionCount)
    : QDialog(parent), regions_(regionCount), options_(this) {
  setWindowTitle(QStringLiteral("Save Samples"));
  setObjectName(QStringLiteral("dialog175"));
  count_ = new QLabel(QStringLiteral("Saving %1 regions as samples.").arg(regionCount), this);
  count_->setObjectName(QStringLiteral("label664"));
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  ok_->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* top = new QVBoxLayout(this);
  top->addWidget(count_);
  options_.AddGroupsTo(top);
  top->addLayout(buttons);

  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  options_.OnPresetChoice(this, [this] { EnablePresetOptions(); });

  // The default name goes in after the stored values, so it fills only a name they left empty.
  Load();
  MapToControls();
  if (options_.name->text().isEmpty()) options_.name->setText(QString::fromUtf16(ImportPresetOptions::kNewPreset));
  EnablePresetOptions();
}

void CAcquireSaveDialog::ControlsToMap() { options_.ToMap(*this); }
void CAcquireSaveDialog::MapToControls() { options_.FromMap(*this, true); }
void CAcquireSaveDialog::EnablePresetOptions() { options_.Enable(regions_); }

// Cancel goes straight to reject, so the choices are saved only on this path, before the base
// class ends the dialog.
void CAcquireSaveDialog::accept() {
  ControlsToMap();
  Save();
  QDialog::accept();
}

// --- Save Samples To Files ----------------------------------------------------------------

CAcquisitionExportDialog::CAcquisitionExportDialog(const QString& title, std::filesystem::path startFolder,
                                                   QWidget* parent)
    : CFolderDialog(title, parent), title_(title), start_(std::move(startFolder)), parent_(parent) {
  SetRoot(start_);
}

// The browser is a child of parent_, which may have destroyed it already; the QPointer is then
// null and the delete does nothing.
CAcquisitionExportDialog::~CAcquisitionExportDialog() { delete browser_.data(); }

// An index outside the table, such as the -1 of an unrecognised stored text, answers with entry 0,
// the 24-bit Wave.
ExportFileFormat CAcquisitionExportDialog::FormatOf(int index) {
  return kFormats[index >= 0 && index < kFormatCount ? index : 0];
}

const char16_t* CAcquisitionExportDialog::FormatText(int index) {
  return kFormatTexts[index >= 0 && index < kFormatCount ? index : 0];
}

// With format_ at -1 nothing is written, so a stored text that matched no format stays as it was.
void CAcquisitionExportDialog::ControlsToMap() {
  if (format_ >= 0 && format_ < kFormatCount) Text(u"Save As") = kFormatTexts[format_];
}

void CAcquisitionExportDialog::MapToControls() {
  const std::u16string stored = Text(u"Save As");
  // No stored text means the first format. An unknown text gives -1, which leaves the list with no
  // current item.
  format_ = stored.empty() ? 0 : FormatOfText(stored);
  if (formats_) formats_->setCurrentIndex(format_);
}

QFileDialog* CAcquisitionExportDialog::CreateBrowser() {
  if (browser_) return browser_;
  auto* b = new QFileDialog(parent_, QString::fromUtf16(kCaption), QString::fromStdString(start_.string()));
  browser_ = b;
  // The title and the format list are added to the dialog's own grid layout, which only Qt's
  // widget dialog has; a native dialog would offer no place for them.
  b->setOption(QFileDialog::DontUseNativeDialog, true);
  b->setOption(QFileDialog::ShowDirsOnly, true);
  b->setFileMode(QFileDialog::Directory);
  b->setAcceptMode(QFileDialog::AcceptOpen);

  auto* heading = new QLabel(title_, b);
  heading->setObjectName(QStringLiteral("title"));
  auto* label = new QLabel(QString::fromUtf16(kSaveAsLabel), b);
  formats_ = new QComboBox(b);
  formats_->setObjectName(QStringLiteral("formats1000"));
  for (const char16_t* t : kFormatTexts) formats_->addItem(QString::fromUtf16(t));
  label->setBuddy(formats_);
  label->setFont(b->font());
  formats_->setFont(b->font());
  formats_->setMaxVisibleItems(kFormatCount);

  // The label is half as wide again as its text; the folders need room for the widest title line.
  const QFontMetrics fm(b->font());
  // Integer arithmetic: a text 80 pixels wide gives 120. With a margin of 9, a gap of 6 and a
  // widest title line of 200, minimumWidth_ below becomes 18 + 6 + 120 + 200 + 20 = 364.
  const int labelWidth = fm.horizontalAdvance(label->text().remove(QLatin1Char('&'))) * 3 / 2;
  int widest = 0;
  for (const QString& line : title_.split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
  label->setMinimumWidth(labelWidth);
  formats_->setMinimumWidth(labelWidth);
  if (auto* grid = qobject_cast<QGridLayout*>(b->layout())) {
    const int margin = grid->contentsMargins().right();
    const int gap = grid->horizontalSpacing() > 0 ? grid->horizontalSpacing() : 6;
    minimumWidth_ = 2 * margin + gap + labelWidth + widest + 20;
    auto* side = new QVBoxLayout;
    side->addWidget(label);
    side->addWidget(formats_);
    side->addStretch(1);
    const int row = grid->rowCount();
    grid->addWidget(heading, row, 0, 1, std::max(1, grid->columnCount() - 1));
    grid->addLayout(side, row, std::max(1, grid->columnCount() - 1), Qt::AlignRight | Qt::AlignTop);
  }
  b->setMinimumWidth(std::max(minimumWidth_, b->minimumSizeHint().width()));
  minimumWidth_ = b->minimumWidth();

  OnInitialized();
  Load();
  MapToControls();
  // The activated signal comes from the user's choice only, so the setCurrentIndex in
  // MapToControls does not write the setting back.
  QObject::connect(formats_, &QComboBox::activated, b, [this](int i) { OnFormatChanged(i); });
  QObject::connect(b, &QFileDialog::currentChanged, b,
                   [this](const QString& p) { OnSelChanged(std::filesystem::path(p.toStdString())); });
  OnSelChanged(start_);
  return b;
}

void CAcquisitionExportDialog::OnSelChanged(const std::filesystem::path& folder) {
  if (!browser_) return;
  std::error_code ec;
  // The error_code overload makes a path that can't be examined count as unusable instead of
  // throwing.
  const bool usable = !folder.empty() && std::filesystem::is_directory(folder, ec);
  if (auto* box = browser_->findChild<QDialogButtonBox*>())
    if (QPushButton* open = box->button(QDialogButtonBox::Open)) open->setEnabled(usable);
}

void CAcquisitionExportDialog::OnFormatChanged(int index) {
  // Kept at once: the choice stays even when the browser is cancelled.
  format_ = index;
  ControlsToMap();
  Save();
}

int CAcquisitionExportDialog::DoModal() {
  // Done ahead of the scripted branch so that FormatIndex() holds the stored format even when no
  // browser is built, and repeated on each run because CreateBrowser returns an existing browser
  // without reloading.
  Load();
  MapToControls();
  if (CorvelFileDialogScripted()) return CFolderDialog::DoModal();
  QFileDialog* b = CreateBrowser();
  if (b->exec() != QDialog::Accepted || b->selectedFiles().isEmpty()) return 2;
  SetPath(std::filesystem::path(b->selectedFiles().front().toStdString()));
  return 1;
}
