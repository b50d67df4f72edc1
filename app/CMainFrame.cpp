#include "app/CMainFrame.h"

#include <QCloseEvent>
#include <QLabel>

#include "platform/CorvelAppKeys.h"

namespace {
QString Q(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

CMainFrame::CMainFrame(std::unique_ptr<CCorvelDoc> doc) : doc_(std::move(doc)) {
  pane_ = new QLabel(this);
  pane_->setAlignment(Qt::AlignCenter);
  setCentralWidget(pane_);
  if (doc_) doc_->AddView(this);
  RefreshTitle();
}

CMainFrame::~CMainFrame() { CloseDocument(); }

void CMainFrame::FitToView() { resize(1000, 700); }

void CMainFrame::RefreshTitle() {
  const QString app = Q(CorvelApplicationName());
  setWindowTitle(doc_ ? Q(doc_->Title()) + QStringLiteral(" - ") + app : app);
  if (doc_) pane_->setText(Q(doc_->Title()));
}

void CMainFrame::OnUpdate(int, const CCorvelHint*) {}

void CMainFrame::CloseDocument() {
  if (!doc_) return;
  doc_->RemoveView(this);
  doc_.reset();
}

void CMainFrame::closeEvent(QCloseEvent* e) {
  CloseDocument();
  e->accept();
}
