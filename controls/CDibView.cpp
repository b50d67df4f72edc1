/*
 * Paints and scrolls the views' skinned backgrounds, and sets up dialogs from a bitmap and a
 * position table. In the view, the picture's size feeds the scroll bars, and their values shift
 * both picture and tiles at painting. In the dialog, the first showing runs OnInitDialog, which
 * loads the background before taking its size and placing the controls. Both load their bitmaps
 * again on a palette change when the load flag asks for it.
 */
#include "controls/CDibView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "app/CMemDC.h"
#include "app/CorvelChildControl.h"
#include "controls/CDibControl.h"
#include "controls/CDibEdit.h"
#include "controls/CorvelSkins.h"

// --- CDibView -------------------------------------------------------------------------------

CDibView::CDibView(int tileBitmapId, int backgroundBitmapId, QWidget* parent)
    : QAbstractScrollArea(parent), tileId_(tileBitmapId), backgroundId_(backgroundBitmapId) {
  // The skin is the whole face: no frame around it.
  setFrameShape(QFrame::NoFrame);
  LoadBitmaps();
}

// An id of 0 means no bitmap. The scroll bars are not touched here; their ranges follow at
// OnInitialUpdate or the next resize.
void CDibView::LoadBitmaps() {
  if (tileId_ != 0) {
    tile_ = CorvelSkinBitmap(tileId_);
    if (!tile_.isNull()) tileSize_ = tile_.size();
  }
  if (backgroundId_ != 0) {
    background_ = CorvelSkinBitmap(backgroundId_);
    if (!background_.isNull()) backgroundSize_ = background_.size();
    scrollSize_ = backgroundSize_;
  }
}

void CDibView::OnInitialUpdate() { UpdateScrollBars(); }

void CDibView::UpdateScrollBars() {
  const QSize view = viewport()->size();
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  // The range is what does not fit: a document 1000 wide in a viewport of 300 scrolls from 0 to
  // 700, with a page of 100 and a line of 10.
  h->setRange(0, std::max(0, scrollSize_.width() - view.width()));
  v->setRange(0, std::max(0, scrollSize_.height() - view.height()));
  // A page of a tenth of the document and a line of a tenth of a page, at least one pixel each.
  h->setPageStep(std::max(1, scrollSize_.width() / 10));
  v->setPageStep(std::max(1, scrollSize_.height() / 10));
  h->setSingleStep(std::max(1, h->pageStep() / 10));
  v->setSingleStep(std::max(1, v->pageStep() / 10));
}

QPoint CDibView::ScrollPosition() const { return {horizontalScrollBar()->value(), verticalScrollBar()->value()}; }

void CDibView::Tile(QPainter& p, const QRect& clip) {
  const int w = tileSize_.width(), h = tileSize_.height();
  if (w <= 0 || h <= 0) return;
  const QPoint s = ScrollPosition();
  // Starting at minus the remainder ties the pattern to the document's origin, so it moves with
  // the picture. Scrolled by 130 with tiles 50 wide, the columns start at -30, 20, 70 and so on.
  for (int x = -(s.x() % w); x < clip.right() + 1; x += w)
    for (int y = -(s.y() % h); y < clip.bottom() + 1; y += h) {
      const QRect tileRect(x, y, w, h);
      const QRect part = tileRect.intersected(clip);
      if (!part.isEmpty()) p.drawImage(part.topLeft(), tile_, part.translated(-tileRect.topLeft()));
    }
}

void CDibView::PaintBackground(QPainter& p, const QRect& clip) {
  const QPoint s = ScrollPosition();
  const bool hasTile = !tile_.isNull(), hasPicture = !background_.isNull();
  if (!hasTile) {
    if (hasPicture) p.drawImage(-s, background_);
    return;
  }
  if (!hasPicture) {
    Tile(p, clip);
    return;
  }
  CMemDC mem(&p, clip);
  const QRect picture(-s, backgroundSize_);
  // Tiles are needed only where the picture leaves part of the clip bare. They must come first,
  // because the picture is drawn over them.
  if (!picture.contains(clip)) Tile(mem.Painter(), clip);
  mem.Painter().drawImage(picture.topLeft(), background_);
}

void CDibView::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  PaintBackground(p, e->rect());
}

void CDibView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  UpdateScrollBars();
}

// Shifts the pixels already drawn and moves the viewport's child widgets along; Qt then repaints
// only the strip laid bare.
void CDibView::scrollContentsBy(int dx, int dy) { viewport()->scroll(dx, dy); }

void CDibView::changeEvent(QEvent* e) {
  QAbstractScrollArea::changeEvent(e);
  if (e->type() == QEvent::PaletteChange && !tile_.isNull() && (loadFlags_ & kLoadMap3DColours)) {
    LoadBitmaps();
    viewport()->update();
  }
}

// --- CDibDialog -----------------------------------------------------------------------------

int DialogIdOf(const QWidget* w) {
  if (const auto* c = dynamic_cast<const CDibControl*>(w)) return c->DialogId();
  if (const auto* e = dynamic_cast<const CDibEdit*>(w)) return e->DialogId();
  if (const auto* s = dynamic_cast<const CStatic*>(w)) return s->GetDlgCtrlID();
  // A widget without the property yields 0, so 0 cannot single out one control in GetDlgItem.
  return w ? w->property("controlId").toInt() : 0;
}

CDibDialog::CDibDialog(int backgroundBitmapId, QWidget* parent) : QDialog(parent), backgroundId_(backgroundBitmapId) {}

void CDibDialog::LoadBackground() {
  if (backgroundId_ != 0) image_.LoadBitmap(backgroundId_);
}

QWidget* CDibDialog::GetDlgItem(int id) const {
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (DialogIdOf(w) == id) return w;
  return nullptr;
}

bool CDibDialog::OnInitDialog() {
  initialised_ = true;
  LoadBackground();
  const QSize size = image_.Size();
  if (size.width() != 0 && size.height() != 0) resize(size);
  QWidget* previous = nullptr;
  // The table's order becomes both the stacking order, first entry on top, and the tab order. The
  // table is not copied, so it must still exist when this runs.
  for (const DibDialogLayout* entry = layout_; entry && entry->id != -1; ++entry) {
    QWidget* control = GetDlgItem(entry->id);
    if (!control) continue;  // the chain goes on from the last control placed
    control->move(entry->x, entry->y);
    if (previous) {
      control->stackUnder(previous);
      QWidget::setTabOrder(previous, control);
    } else {
      control->raise();
    }
    previous = control;
  }
  return true;
}

void CDibDialog::showEvent(QShowEvent* e) {
  // A caller may run OnInitDialog earlier; the flag then keeps the first showing from placing
  // everything again.
  if (!initialised_) OnInitDialog();
  QDialog::showEvent(e);
}

void CDibDialog::paintEvent(QPaintEvent*) {
  const QSize size = image_.Size();
  if (size.width() == 0 || size.height() == 0) return;
  QPainter p(this);
  image_.Draw(p, rect(), QRect(QPoint(), size), false);
}

void CDibDialog::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  if (e->type() == QEvent::PaletteChange && initialised_ && (loadFlags_ & kLoadMap3DColours)) {
    LoadBackground();
    update();
  }
}
