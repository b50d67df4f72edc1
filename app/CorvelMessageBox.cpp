#include "app/CorvelMessageBox.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "app/CorvelRtfText.h"
#include "platform/CorvelAppKeys.h"
#include "resources/CorvelResources.h"

namespace {
CorvelMessageBoxScript& Script() {
  static CorvelMessageBoxScript script;
  return script;
}
bool gUnattended = false;
QPointer<QWidget>& Owner() {
  static QPointer<QWidget> owner;
  return owner;
}
QString Q(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

void CorvelSetMessageBoxOwner(QWidget* owner) { Owner() = owner; }

void CorvelSetMessageBoxScript(CorvelMessageBoxScript script) { Script() = std::move(script); }

void CorvelSetMessageBoxUnattended(bool unattended) { gUnattended = unattended; }

bool LoadMessageText(std::u16string* text, int id) {
  const std::string_view rtf = CorvelRtfResource(id);
  if (!rtf.empty()) {
    // 8-bit text; the renderer reads its character codes back as they are.
    std::u16string out;
    out.reserve(rtf.size());
    for (char c : rtf) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    *text = out;
    return true;
  }
  return CorvelLoadString(id, text);
}

CorvelMessageBoxRequest CorvelMakeMessageBoxRequest(const std::u16string& text, CorvelSystemIcon icon,
                                                    const std::vector<uint32_t>& buttons) {
  CorvelMessageBoxRequest r;
  r.text = text;
  r.rtf = CorvelIsRtf(text);
  r.icon = icon;
  for (uint32_t entry : buttons) {
    const int id = static_cast<int>(entry & 0xFFFF);
    r.buttons.push_back(id);
    r.captions.push_back(CorvelString(id));  // empty when the entry is missing
    if (entry & kMsgBoxDefault) r.defaultId = id;
    if (entry & kMsgBoxCancel) r.cancelId = id;
  }
  return r;
}

int ShowMessageBox(const std::u16string& text, int appIconId, CorvelSystemIcon icon,
                   const std::vector<uint32_t>& buttons) {
  // The program has no icons of its own; an icon id stands for the default one.
  CorvelMessageBoxRequest request =
      CorvelMakeMessageBoxRequest(text, appIconId ? CorvelSystemIcon::kInformation : icon, buttons);
  if (Script()) return Script()(request);
  // A plug-in in a host without Qt's application object, or without a
  // screen, cannot show a window: the box answers as if cancelled.
  if (!QApplication::instance() || gUnattended)
    return request.cancelId >= 0 ? request.cancelId : (request.buttons.empty() ? -1 : request.buttons.front());
  QWidget* parent = QApplication::activeModalWidget();
  if (!parent) parent = Owner();
  CTcxMsgBox box(parent, request);
  return box.DoModal();
}

// --- the text control -------------------------------------------------------------

CRtfDisplay::CRtfDisplay(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setFrameStyle(QFrame::NoFrame);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::NoFocus);
  QPalette p = palette();
  p.setColor(QPalette::Base, p.color(QPalette::Window));
  setPalette(p);
  document()->setDocumentMargin(0);
}

void CRtfDisplay::mousePressEvent(QMouseEvent* e) { e->accept(); }
void CRtfDisplay::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }
void CRtfDisplay::mouseMoveEvent(QMouseEvent* e) { e->accept(); }

// --- the box -------------------------------------------------------------------------

CTcxMsgBox::CTcxMsgBox(QWidget* parent, const CorvelMessageBoxRequest& r) : QDialog(parent) {
  setModal(true);
  setWindowTitle(Q(CorvelApplicationName()));
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(8);
  font.setStyleHint(QFont::SansSerif);
  setFont(font);
  // Dialog units of the box's font: a quarter of the average character
  // width across, an eighth of the character height down.
  const QFontMetrics fm(font);
  const int avg = (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
  perThousandX_ = avg * 1000 / 4;
  perThousandY_ = fm.height() * 1000 / 8;

  switch (r.icon) {
    case CorvelSystemIcon::kError: beep_ = 16; break;
    case CorvelSystemIcon::kQuestion: beep_ = 32; break;
    case CorvelSystemIcon::kWarning: beep_ = 48; break;
    case CorvelSystemIcon::kInformation: beep_ = 64; break;
    default: break;
  }
  if (r.icon != CorvelSystemIcon::kNone) {
    const QStyle::StandardPixmap which = r.icon == CorvelSystemIcon::kError      ? QStyle::SP_MessageBoxCritical
                                         : r.icon == CorvelSystemIcon::kQuestion ? QStyle::SP_MessageBoxQuestion
                                         : r.icon == CorvelSystemIcon::kWarning  ? QStyle::SP_MessageBoxWarning
                                                                                 : QStyle::SP_MessageBoxInformation;
    const QIcon icon = style()->standardIcon(which, nullptr, this);
    const int extent = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    const QPixmap pixmap = icon.pixmap(extent, extent);
    if (!pixmap.isNull()) {
      icon_ = new QLabel(this);
      icon_->setPixmap(pixmap);
      icon_->setEnabled(false);
      iconSize_ = pixmap.deviceIndependentSize().toSize();
    }
  }
  defaultId_ = r.defaultId;
  cancelId_ = r.cancelId;
  CreateTextControl(r);
  CreateButtons(r);
  LayOut();
  // Without a cancel button the close box does nothing.
  if (cancelId_ < 0) setWindowFlag(Qt::WindowCloseButtonHint, false);
  if (QPushButton* d = Button(defaultId_)) {
    d->setDefault(true);
    d->setFocus();
  } else if (!buttons_.empty()) {
    buttons_.front().second->setFocus();
  }
}

QPushButton* CTcxMsgBox::Button(int id) const {
  for (const auto& b : buttons_)
    if (b.first == id) return b.second;
  return nullptr;
}

void CTcxMsgBox::CreateTextControl(const CorvelMessageBoxRequest& r) {
  text_ = new CRtfDisplay(this);
  if (r.rtf) {
    std::string bytes;
    bytes.reserve(r.text.size());
    // The RTF is handed over as 8-bit characters; others become '?'.
    for (char16_t c : r.text) bytes.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    CorvelRenderRtf(bytes, text_->document());
  } else {
    text_->document()->setDefaultFont(font());
    text_->setPlainText(Q(r.text));
  }
  // The narrowest width that keeps the text as short as it is at half the
  // screen's width, measured on a copy that no widget lays out.
  std::unique_ptr<QTextDocument> measured(text_->document()->clone());
  QTextDocument* doc = measured.get();
  const QScreen* screen = QGuiApplication::primaryScreen();
  int hi = screen ? screen->availableGeometry().width() : 1024;
  int lo = 0;
  int reference = -1;
  int bestWidth = hi / 2, bestHeight = 0;
  do {
    const int mid = (hi + lo) / 2;
    doc->setTextWidth(mid);
    const int height = static_cast<int>(std::ceil(doc->size().height()));
    if (reference < 0) {
      reference = height;
      bestWidth = mid;
      bestHeight = height;
    }
    if (height > reference) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      bestWidth = mid;
      bestHeight = height;
    }
  } while (lo < hi);
  text_->setLineWrapMode(QTextEdit::FixedPixelWidth);
  text_->setLineWrapColumnOrWidth(bestWidth);
  textSize_ = QSize(bestWidth, bestHeight);
}

void CTcxMsgBox::CreateButtons(const CorvelMessageBoxRequest& r) {
  const QFontMetrics fm(font());
  int width = DluX(kMinButtonWidth), height = 0;
  for (size_t i = 0; i < r.buttons.size(); ++i) {
    const QString caption = Q(r.captions[i]);
    QString shown = caption;
    shown.remove(QLatin1Char('&'));
    width = std::max(width, fm.horizontalAdvance(shown));
    height = std::max(height, fm.height());
    auto* b = new QPushButton(caption, this);
    b->setAutoDefault(false);
    const int id = r.buttons[i];
    connect(b, &QPushButton::clicked, this, [this, id] { done(id); });
    buttons_.emplace_back(id, b);
  }
  buttonSize_ = QSize(width + 2 * DluX(kButtonPadX), height + 2 * DluY(kButtonPadY));
}

void CTcxMsgBox::LayOut() {
  const int iconPart = icon_ ? iconSize_.width() + DluX(kIconGap) : 0;
  const int contentW = textSize_.width() + iconPart;
  const int contentH = std::max(textSize_.height(), icon_ ? iconSize_.height() : 0);
  const int n = static_cast<int>(buttons_.size());
  const int rowW = n * buttonSize_.width() + std::max(0, n - 1) * DluX(kButtonGap);
  const int clientW = DluX(kLeftMargin) + DluX(kRightMargin) + std::max(contentW, rowW);
  const int clientH = DluY(kTopMargin) + contentH + DluY(kTextButtonGap) + buttonSize_.height() + DluY(kBottomMargin);
  setFixedSize(clientW, clientH);
  if (icon_) icon_->setGeometry(DluX(kLeftMargin), DluY(kTopMargin), iconSize_.width(), iconSize_.height());
  const int textW = textSize_.width() + 2;
  const int x = (clientW + DluX(kLeftMargin) + iconPart - textW - DluX(kRightMargin)) / 2;
  text_->setGeometry(x, DluY(kTopMargin), textW, textSize_.height());
  const int y = clientH - buttonSize_.height() - DluY(kBottomMargin);
  int bx = (clientW - rowW) / 2;
  for (auto& b : buttons_) {
    b.second->setGeometry(bx, y, buttonSize_.width(), buttonSize_.height());
    bx += buttonSize_.width() + DluX(kButtonGap);
  }
}

int CTcxMsgBox::DoModal() {
  if (beep_ != -1) QApplication::beep();
  const int result = exec();
  if (parentWidget()) parentWidget()->update();
  return result;
}

void CTcxMsgBox::keyPressEvent(QKeyEvent* e) {
  const bool ctrlBreak = (e->key() == Qt::Key_Pause || e->key() == Qt::Key_Cancel) && (e->modifiers() & Qt::ControlModifier);
  if (e->key() == Qt::Key_Escape || ctrlBreak) {
    if (cancelId_ >= 0) done(cancelId_);
    e->accept();
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // The focused button becomes the default.
    for (const auto& b : buttons_)
      if (b.second->hasFocus()) defaultId_ = b.first;
    if (defaultId_ >= 0) done(defaultId_);
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void CTcxMsgBox::closeEvent(QCloseEvent* e) {
  if (cancelId_ >= 0) {
    e->accept();
    done(cancelId_);
  } else {
    e->ignore();
  }
}

void CTcxMsgBox::reject() {
  if (cancelId_ >= 0) done(cancelId_);
}
