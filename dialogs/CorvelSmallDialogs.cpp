/*
 * Builds four small dialogs and moves their values between plain fields and widgets. Three of them
 * share one cycle: the caller sets the public fields, Fill copies them into the widgets, and
 * accept copies the widgets back before the base class's accept runs, so a cancelled run leaves
 * the fields as they were. Two of these run through a script slot kept per dialog type, which can
 * stand in for the modal loop. The About box has no such fields: it renders two rich texts in its
 * constructor, fits the larger one when shown, and rolls it from a timer.
 */
#include "dialogs/CorvelSmallDialogs.h"

#include <algorithm>
#include <cmath>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "app/CRestrictedEdit.h"
#include "app/CorvelExplorerApp.h"
#include "app/CorvelMessageBox.h"
#include "app/CorvelRtfText.h"
#include "app/CorvelWindowUtils.h"
#include "resources/CorvelResources.h"

namespace {
constexpr int kMsgBuildLine = 131, kMsgAcknowledgements = 149;
constexpr int kAboutTimerId = 11022004;
// The background's size, and where the texts and OK sit on it.
constexpr QSize kAboutSize(520, 390);
constexpr QPoint kBuildAt(115, 343), kOkAt(422, 346), kLargeAt(190, 170);
constexpr QSize kBuildSize(290, 36), kOkSize(80, 26), kLargeSize(300, 160);

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// The message with each "%s" taken by the next argument, every backslash of
// an argument doubled because the message is rich text.
std::string Format(int id, const QStringList& args) {
  std::u16string text;
  LoadMessageText(&text, id);
  std::string out;
  // Narrows the message to one byte per character: U+00E9 stays as the byte E9, while anything
  // from U+0100 up becomes '?'.
  for (char16_t c : text) out.push_back(static_cast<char>(c < 0x100 ? c : '?'));
  size_t at = 0;
  for (const QString& a : args) {
    at = out.find("%s", at);
    // Arguments left over once the placeholders run out are dropped; placeholders left over stay
    // in the text as "%s".
    if (at == std::string::npos) break;
    std::string arg = a.toLatin1().toStdString();
    std::string escaped;
    for (char c : arg) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    out.replace(at, 2, escaped);
    // Steps over the inserted text, so that a "%s" inside an argument is not taken for the next
    // placeholder.
    at += escaped.size();
  }
  return out;
}

// The box belongs to the dialog through its Qt parent. Connecting to &QDialog::accept still calls
// the virtual function, so a derived accept that stores the fields runs on OK.
QDialogButtonBox* OkCancel(QDialog* d, bool cancel) {
  auto* buttons = new QDialogButtonBox(d);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  if (cancel) buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return buttons;
}

template <typename Dialog>
std::function<int(Dialog&)>& ScriptOf() {
  // One static per Dialog type. It is returned by reference so that SetScript can assign through
  // it; assigning an empty function brings the modal run back.
  static std::function<int(Dialog&)> script;
  return script;
}

template <typename Dialog>
int RunOrScript(Dialog& d) {
  if (!ScriptOf<Dialog>()) return d.exec();
  // A script gets a dialog that has not been shown, so showEvent has not filled it and Fill has to
  // be called here. The script's result takes the place of exec's.
  d.Fill();
  return ScriptOf<Dialog>()(d);
}
}  // namespace

// ---- tempo map ----

CTempoMapDialog::CTempoMapDialog(QWidget* owner, const QString& fileName, const QString& filter)
    : CAdaptableExtensionFileDialog(owner, [&] {
        // The request is built in a lambda called on the spot, because the base class needs it
        // complete before this constructor's body begins.
        CorvelFileDialogRequest r;
        r.kind = CorvelFileDialogRequest::kSave;
        r.filter = filter;
        r.defaultExt = QStringLiteral("mid");
        r.initial = fileName.toStdU16String();
        r.confirmOverwrite = true;
        return r;
      }()) {
  auto* extra = new QWidget(this);
  auto* row = new QHBoxLayout(extra);
  row->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(QStringLiteral("&Repeat count:"), extra);
  repeatEdit_ = CorvelMakeEdit(extra, kCorvelDigits, 4);
  repeatSpin_ = new CorvelUpDown(extra, repeatEdit_);
  repeatSpin_->SetRange(1, kMaxRepeat);
  label->setBuddy(repeatEdit_);
  selection_ = new QLabel(extra);
  row->addWidget(label);
  row->addWidget(repeatEdit_);
  row->addWidget(repeatSpin_);
  row->addSpacing(16);
  row->addWidget(selection_, 1);
  // Below the standard controls, across the dialog.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(extra, grid->rowCount(), 0, 1, grid->columnCount());
  CorvelOnFocusLost(repeatEdit_, [this] { repeatSpin_->SetPos(ClampEditInt(repeatEdit_, 1, kMaxRepeat)); });
}

void CTempoMapDialog::Fill() {
  repeatSpin_->SetPos(repeatCount);
  selection_->setText(QStringLiteral("Selection: %1").arg(selectionText));
}

void CTempoMapDialog::showEvent(QShowEvent* e) {
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored. Filling again on those would overwrite what the user has entered.
  if (!e->spontaneous()) Fill();
  CAdaptableExtensionFileDialog::showEvent(e);
}

void CTempoMapDialog::accept() {
  // The count is checked as leaving its field checks it.
  repeatCount = ClampEditInt(repeatEdit_, 1, kMaxRepeat);
  // Written back so that the control shows the same number the caller will read.
  repeatSpin_->SetPos(repeatCount);
  CAdaptableExtensionFileDialog::accept();
}

// ---- About ----

CAboutBox::CAboutBox(QWidget* parent) : QDialog(parent) {
  const QString title = Q(CorvelString(kIdsApplicationName));
  setWindowTitle(QStringLiteral("About %1").arg(title));
  setFixedSize(kAboutSize);
  CVersionInfo info;
  info.Load();
  const QString version = info.GetString();

  large_ = new CRtfDisplay(this);
  build_ = new CRtfDisplay(this);
  for (CRtfDisplay* t : {large_, build_}) {
    t->setFrameShape(QFrame::NoFrame);
    t->setReadOnly(true);
    t->setEnabled(false);
    t->setAttribute(Qt::WA_TranslucentBackground);
    t->viewport()->setAutoFillBackground(false);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Disabled so that nothing can be selected, but drawn in full colour.
    QPalette pal = t->palette();
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x1f, 0x29, 0x33));
    t->setPalette(pal);
  }
  CorvelRenderRtf(Format(kMsgBuildLine, {version, QStringLiteral(" - 64 bit"), BuildDate()}), build_->document());
  CorvelRenderRtf(Format(kMsgAcknowledgements, {title, ShortVersion(version)}), large_->document());
  QTextCursor all(large_->document());
  all.select(QTextCursor::Document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  // Merging changes the alignment alone and keeps the other paragraph settings that the rich text
  // brought along.
  all.mergeBlockFormat(centred);
  large_->setTextCursor(QTextCursor(large_->document()));
  build_->setTextCursor(QTextCursor(build_->document()));
  large_->setGeometry(QRect(kLargeAt, kLargeSize));
  // The build text's last line shows whole whatever the font: the box grows
  // upwards from its bottom edge to the text's height.
  build_->document()->setTextWidth(kBuildSize.width());
  const int buildHeight = std::max(kBuildSize.height(), static_cast<int>(std::ceil(build_->document()->size().height())) +
                                                            2 * build_->frameWidth());
  // The bottom edge stays at 343 + 36 = 379. A text needing 50 pixels gives y = 329 and height 50;
  // one needing 20 keeps the height of 36 at y = 343.
  build_->setGeometry(QRect(kBuildAt.x(), kBuildAt.y() + kBuildSize.height() - buildHeight, kBuildSize.width(), buildHeight));

  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setGeometry(QRect(kOkAt, kOkSize));
  ok_->setDefault(true);
  // The modifier is read at the moment of the click and handed on as a flag, so OnOk itself does
  // not depend on the keyboard.
  connect(ok_, &QPushButton::clicked, this,
          [this] { OnOk((QApplication::keyboardModifiers() & Qt::ControlModifier) != 0); });
  timer_ = new QTimer(this);
  timer_->setInterval(kScrollTimerMs);
  timer_->setProperty("id", kAboutTimerId);
  connect(timer_, &QTimer::timeout, this, [this] { OnScrollTick(); });
}

QString CAboutBox::ShortVersion(const QString& v) {
  const qsizetype first = v.indexOf(u'.');
  const qsizetype second = first < 0 ? -1 : v.indexOf(u'.', first + 1);
  return second < 0 ? v : v.left(second);
}

QString CAboutBox::BuildDate() {
  // __DATE__ is "Mmm dd yyyy" with the day padded by a blank.
  return QString::fromLatin1(__DATE__).simplified();
}

void CAboutBox::OnOk(bool ctrl) {
  if (!ctrl) {
    accept();
    return;
  }
  // Ctrl on OK during a roll changes nothing: the roll neither restarts nor skips a step.
  if (timer_->isActive()) return;
  // Started before the first step, which is taken at once instead of after the interval. That step
  // may find nothing to scroll and stop the timer; in the opposite order the timer would be left
  // running.
  timer_->start();
  OnScrollTick();
}

bool CAboutBox::Scrolling() const { return timer_->isActive(); }

// The lower bound of 1 keeps the divisions by this height from dividing by zero. It measures the
// document's default font, so line counts are approximate for text set in another size.
int CAboutBox::LineHeight() const { return std::max(1, QFontMetrics(large_->document()->defaultFont()).lineSpacing()); }

int CAboutBox::FirstVisibleLine() const { return large_->verticalScrollBar()->value() / LineHeight(); }

void CAboutBox::OnScrollTick() {
  // The height read next depends on the wrapping, so the text is first laid out at the width it is
  // shown in.
  large_->document()->setTextWidth(large_->viewport()->width());
  const int lines = static_cast<int>(large_->document()->size().height()) / LineHeight();
  QScrollBar* bar = large_->verticalScrollBar();
  // A text that cannot move further down has reached its end as well.
  if (lines - FirstVisibleLine() > 9 && bar->value() < bar->maximum()) {
    bar->setValue(bar->value() + kScrollLines * LineHeight());
  } else {
    // The roll ends back at the top, and with the timer stopped Ctrl on OK can start it again.
    timer_->stop();
    bar->setValue(0);
  }
  large_->viewport()->update();
}

// The large text shows whole paragraphs: its box ends under the last run of
// lines between blank lines that fits, so that no sentence is cut; the rest
// waits for the scroll. Measured as shown, at the width the box lays it out.
void CAboutBox::FitLargeText() {
  // Back to the full size first, so that a second show does not measure inside the box that the
  // first one shrank.
  large_->setGeometry(QRect(kLargeAt, kLargeSize));
  QTextDocument* doc = large_->document();
  doc->setTextWidth(large_->viewport()->width());
  const int limit = kLargeSize.height() - (large_->height() - large_->viewport()->height());
  // runBottom is the bottom of the latest line with text, shown the bottom of the last complete
  // run that fitted.
  int shown = 0, runBottom = 0;
  bool fits = true;
  for (QTextBlock b = doc->begin(); fits && b.isValid(); b = b.next()) {
    const QRectF box = doc->documentLayout()->blockBoundingRect(b);
    for (int i = 0; fits && b.layout() && i < b.layout()->lineCount(); ++i) {
      const QTextLine line = b.layout()->lineAt(i);
      if (b.text().mid(line.textStart(), line.textLength()).trimmed().isEmpty()) {
        // A blank line closes a run. With a limit of 160 and runs ending at 70, 130 and 190, shown
        // becomes 70, then 130, and the third run ends the search with the box at 130.
        fits = runBottom <= limit;
        if (fits) shown = std::max(shown, runBottom);
      } else {
        // A line's rectangle is relative to its block, hence the block's top is added.
        runBottom = static_cast<int>(std::ceil(box.top() + line.rect().bottom()));
      }
    }
  }
  // The last run may have no blank line after it, so it is tested here.
  if (fits && runBottom <= limit) shown = std::max(shown, runBottom);
  // If not even the first run fits, shown is still 0 and the box keeps its full size.
  if (shown > 0) large_->resize(kLargeSize.width(), shown + large_->height() - large_->viewport()->height());
  update();
}

void CAboutBox::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FitLargeText();
  large_->verticalScrollBar()->setValue(0);
}

void CAboutBox::paintEvent(QPaintEvent*) {
  // The box's own background: a calm slate field with a lighter band
  // behind the texts.
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, QColor(0x3a, 0x4a, 0x5c));
  g.setColorAt(1, QColor(0x1f, 0x29, 0x33));
  p.fillRect(rect(), g);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xe8, 0xec, 0xf0));
  // The bands are drawn from the boxes' current geometry, which is why FitLargeText asks for a
  // repaint after resizing. They show through because both displays have translucent backgrounds.
  p.drawRoundedRect(large_->geometry().adjusted(-10, -10, 10, 10), 8, 8);
  p.drawRoundedRect(build_->geometry().adjusted(-6, -4, 6, 4), 6, 6);
  p.setPen(QColor(0xe8, 0xec, 0xf0));
  QFont f = font();
  f.setPointSize(28);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(20, 40, width() - 40, 80), Qt::AlignCenter, Q(CorvelString(kIdsApplicationName)));
}

void CorvelRunAboutBox(QWidget* owner) {
  // The box lives on the stack and takes its child widgets with it on return. A script receives it
  // before any show, so FitLargeText has not run on it yet.
  CAboutBox box(owner);
  if (CCorvelExplorerApp::AboutBoxScript())
    CCorvelExplorerApp::AboutBoxScript()(box);
  else
    box.exec();
}

// ---- Generate Names ----

CGenerateNamesDialog::CGenerateNamesDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Generate Names"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("Base &name:"), this);
  name_ = new QLineEdit(this);
  // The limit holds for setText as well: a longer baseName is cut to 24 characters by Fill, and
  // accept then stores the cut name.
  name_->setMaxLength(kMaxBaseName);
  name_->setMinimumWidth(180);
  label->setBuddy(name_);
  row->addWidget(label);
  row->addWidget(name_);
  layout->addLayout(row);
  originalKey_ = new QCheckBox(QStringLiteral("Include &original key in name"), this);
  layout->addWidget(originalKey_);
  layout->addWidget(OkCancel(this, true));
}

void CGenerateNamesDialog::Fill() {
  name_->setText(Q(baseName));
  // Any non-zero value ticks the box; accept gives back exactly 1 or 0.
  originalKey_->setChecked(includeOriginalKey != 0);
}

void CGenerateNamesDialog::showEvent(QShowEvent* e) {
  if (!e->spontaneous()) Fill();
  QDialog::showEvent(e);
}

void CGenerateNamesDialog::accept() {
  baseName = name_->text().toStdU16String();
  includeOriginalKey = originalKey_->isChecked() ? 1 : 0;
  QDialog::accept();
}

int CGenerateNamesDialog::Run() { return RunOrScript(*this); }
void CGenerateNamesDialog::SetScript(std::function<int(CGenerateNamesDialog&)> s) {
  ScriptOf<CGenerateNamesDialog>() = std::move(s);
}

// ---- Rename File ----

CRenameFileDialog::CRenameFileDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Rename File"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  name_ = new QLineEdit(this);
  name_->setMinimumWidth(240);
  layout->addWidget(name_);
  // OK only: the caption's close button is the way out without a name.
  layout->addWidget(OkCancel(this, false));
}

void CRenameFileDialog::Fill() { name_->setText(Q(name)); }

void CRenameFileDialog::showEvent(QShowEvent* e) {
  if (!e->spontaneous()) Fill();
  QDialog::showEvent(e);
}

void CRenameFileDialog::accept() {
  // The text is stored as typed, untrimmed, and an empty one is accepted too.
  name = name_->text().toStdU16String();
  QDialog::accept();
}

int CRenameFileDialog::Run() { return RunOrScript(*this); }
void CRenameFileDialog::SetScript(std::function<int(CRenameFileDialog&)> s) {
  ScriptOf<CRenameFileDialog>() = std::move(s);
}
