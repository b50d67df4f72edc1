/*
 * Keeps a skinned editor window in step with the node it shows. OnCreate loads the background
 * skin; the first node selected then builds the controls, and later nodes go through Rebind, which
 * keeps most of them and renews the parameter bindings. Both paths fill the object lists, bind,
 * read values and refresh states in that order. Sections are rectangles in content coordinates,
 * that is client coordinates plus scroll_, and hit tests, selection and painting share that
 * offset. Teardown runs once, through OnDestroy, and ends an open gesture before the controls go.
 */
#include "views/base/CCorvelEditorView.h"

#include <QApplication>
#include <QPainter>

#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CCorvelUiBridge.h"
#include "controls/CDibControl.h"
#include "controls/CorvelSkins.h"
#include "host/hub/CorvelNexus.h"

namespace {
struct FontSpec {
  const char* face;
  int height;
  bool bold;
};
// In the order the view makes them: large, medium, small, label, tiny.
constexpr FontSpec kFonts[5] = {
    {"Tahoma", 35, false}, {"Tahoma", 26, false}, {"Tahoma", 11, false}, {"Arial", 11, true}, {"Verdana", 9, true},
};

// The height is in pixels, so the text fits the skin's fixed bitmaps whatever the screen's dpi.
QFont MakeFont(const FontSpec& s) {
  QFont f(QString::fromLatin1(s.face));
  f.setPixelSize(s.height);
  f.setBold(s.bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

// The direct child windows, in creation (z-) order.
std::vector<QWidget*> ChildWindows(const QWidget* view) {
  // The list is a copy, so ReleaseControls can delete the widgets while it walks it.
  std::vector<QWidget*> out;
  for (QObject* o : view->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) out.push_back(w);
  return out;
}
}  // namespace

CCorvelEditorView::CCorvelEditorView(const CorvelViewClass* viewClass, CCorvelDoc* doc, QWidget* parent,
                                     int backgroundBitmapId)
    : CorvelNodeView(viewClass, doc, parent), backgroundId_(backgroundBitmapId) {
  for (int i = 0; i < 5; ++i) fonts_[i] = MakeFont(kFonts[i]);
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the background before a paint, so paintEvent has to cover the whole client
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Edit boxes and plain widgets tell nobody of their focus; the skinned
  // controls report theirs with their focus notification.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && now != this && isAncestorOf(now) && !dynamic_cast<CDibControl*>(now)) OnControlFocus();
  });
  if (Document()) Document()->AddView(this);
}

CCorvelEditorView::~CCorvelEditorView() {
  // Virtual calls made from here reach this class's versions, not a derived class's. After an
  // earlier OnDestroy this does nothing.
  OnDestroy();
  if (Document() && !documentGone_) Document()->RemoveView(this);
  sections_.clear();
  dropHandlers_.clear();
}

bool CCorvelEditorView::OnCreate() {
  if (created_) return true;
  background_ = CorvelSkinBitmap(backgroundId_);
  if (background_.isNull()) return false;
  // Set only once the skin has loaded, so a failed call can be repeated.
  created_ = true;
  OnCreateHook();
  setAcceptDrops(true);
  return true;
}

void CCorvelEditorView::OnDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // The gesture ends first, while the controls and bindings it may refer to still exist.
  EndGesture();
  Shutdown();
  ReleaseControls();
}

// --- binding and builds ------------------------------------------------------------------

void CCorvelEditorView::BindNodeView(CorvelFrameNodeUi* ui) { OnNodeSelected(dynamic_cast<CCorvelUiBridge*>(ui)); }

void CCorvelEditorView::OnBindNodeView(quintptr uiObject) {
  // A handle that finds nothing gives null, which OnNodeSelected ignores, leaving the present
  // binding as it is.
  OnNodeSelected(dynamic_cast<CCorvelUiBridge*>(CorvelHandleTable::Instance().Find<CorvelFrameNodeUi>(uiObject)));
}

void CCorvelEditorView::ReleaseNodeView() {
  // The frame replaces the view or shows another node: a gesture still open
  // becomes its undo step now, while its node is still there.
  EndGesture();
}

void CCorvelEditorView::ForgetNodeUi(CorvelFrameNodeUi* ui) {
  if (!ui || ui != bound_) return;
  // Neither the node nor its UI object may be reached again: a gesture still
  // open goes with them (its commands' objects are gone), and no refresh
  // left waiting runs on them. The frame shows another node next.
  gestureChain_.reset();
  EndGesture();
  DiscardPending();
  pending_ = 0;
  OnBoundNodeGone();
  // Cleared so that a new UI object allocated at the same address is not taken for the one already
  // bound. built_ stays true, so the next node goes through Rebind.
  bound_ = nullptr;
  processor_ = nullptr;
}

void CCorvelEditorView::OnNodeSelected(CCorvelUiBridge* ui) {
  if (!ui || ui == bound_) return;
  const bool first = !built_;
  processor_ = nullptr;
  bound_ = ui;
  if (CorvelInstrumentNode* instrument = ui->FindInstrumentNode()) processor_ = instrument->Hub();
  if (first)
    RebuildAll();
  else
    Rebind();
}

void CCorvelEditorView::RebuildAll() {
  built_ = true;
  // Painting is held back until the controls have their fonts and values, so no half-built state
  // shows.
  setUpdatesEnabled(false);
  CreateControls();
  AssignFonts();
  for (const auto& s : sections_)
    if (s->heading && s->heading->HeadingWindow()) s->heading->HeadingWindow()->setEnabled(false);
  ConnectControls();
  RefreshObjects(kTagNone);
  BindParameters();
  ApplyParameterBlock(bindings_, false);
  AfterValuesRead();
  MarkMixedSelection();
  RefreshObjectState();
  UpdateControlStates();
  setUpdatesEnabled(true);
  update();
}

void CCorvelEditorView::Rebind() {
  // Only the controls that depend on the node's objects are made anew; connections and section
  // headings from RebuildAll stay.
  RebuildObjectControls();
  ResetScroll();
  RefreshObjects(kTagNone);
  BindParameters();
  ApplyParameterBlock(bindings_, false);
  AfterValuesRead();
  MarkMixedSelection();
  RefreshObjectState();
  UpdateControlStates();
}

void CCorvelEditorView::RereadValues() {
  ApplyParameterBlock(bindings_, false);
  AfterValuesRead();
  MarkMixedSelection();
  RefreshObjectState();
}

void CCorvelEditorView::ReleaseControls() {
  // Bindings, sections and the other tables hold pointers to the controls, so they are emptied
  // before the widgets are deleted below.
  for (const ControlBindings::Entry& e : bindings_.Entries()) bindings_.Unbind(e.control);
  bindings_ = ControlBindings();
  sections_.clear();
  exclusions_.clear();
  gestureCompanions_.clear();
  focused_ = nullptr;
  built_ = false;
  for (QWidget* w : ChildWindows(this)) delete w;
}

void CCorvelEditorView::AssignFonts() {
  for (QWidget* w : ChildWindows(this)) {
    const int h = w->height();
    // The control's height picks the font: up to 10 pixels tiny, 11 to 25 small, 26 to 34 medium,
    // from 35 large. A box 20 high gets the small one.
    const QFont& f = ViewFont(h <= 10 ? Font::kTiny : h < 26 ? Font::kSmall : h < 35 ? Font::kMedium : Font::kLarge);
    if (auto* c = dynamic_cast<CDibControl*>(w)) {
      if (!c->ControlFont() || *c->ControlFont() != f) c->SetControlFont(f, true);
    } else if (w->font() != f) {
      w->setFont(f);
    }
  }
  AfterFontsAssigned();
}

void CCorvelEditorView::ListFolderObjects(CorvelTag folder, std::vector<FolderObject>* out) const {
  if (!out) return;
  // Cleared before the lookups, so a missing node, instrument or folder leaves an empty list and
  // not the previous one. Children without a UI object are left out.
  out->clear();
  CorvelInstrumentNode* instrument = bound_ ? bound_->FindInstrumentNode() : nullptr;
  CorvelMemoryFolderNode* node = instrument ? instrument->FindMemoryFolder(folder) : nullptr;
  if (!node) return;
  for (CorvelNode* child : node->Children()) {
    auto* object = dynamic_cast<CorvelMemoryObjectNode*>(child);
    CCorvelUiBridge* ui = object ? bound_->FindBridge(object) : nullptr;
    if (!ui) continue;
    const std::u16string d = ui->GetDescription();
    out->push_back({ControlValue::Int(object->Number()), QString::fromStdU16String(d)});
  }
}

// --- sections ------------------------------------------------------------------------------

QRect CCorvelEditorView::ViewRect(const QWidget* w) const {
  // A control at client y 40 with the view scrolled by 100 lies at 140 in content coordinates, the
  // ones section rectangles use.
  return QRect(w->mapTo(this, QPoint(0, 0)) + scroll_, w->size());
}

void CCorvelEditorView::ScrollTo(const QPoint& p) {
  // Old minus new: going from y 0 to 30 gives -30, and QWidget::scroll moves the pixels and the
  // child widgets up by 30.
  const QPoint delta = scroll_ - p;
  if (delta.isNull()) return;
  scroll_ = p;
  scroll(delta.x(), delta.y());
}

int CCorvelEditorView::SectionFromPoint(const QPoint& clientPoint) const {
  const QPoint p = clientPoint + scroll_;
  for (size_t i = 0; i < sections_.size(); ++i) {
    const EditorSection& s = *sections_[i];
    QWidget* heading = s.heading ? s.heading->HeadingWindow() : nullptr;
    // A section without a heading can always be hit; one with a heading only while that shows.
    // Where sections overlap, the first in the list wins.
    if (s.rect.contains(p) && (!s.heading || (heading && heading->isVisible()))) return static_cast<int>(i);
  }
  return -1;
}

void CCorvelEditorView::SelectSection(int n) {
  if (n >= 0 && n < static_cast<int>(sections_.size())) {
    const QRect& r = sections_[static_cast<size_t>(n)]->rect;
    for (QWidget* w : ChildWindows(this))
      if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && ViewRect(w).intersects(r)) {
        w->setFocus(Qt::MouseFocusReason);
        break;
      }
  } else {
    n = -1;
  }
  // Stored after setFocus, because the focus change can run OnControlFocus before setFocus
  // returns; the section asked for here has the last word. Any index out of range becomes -1,
  // which highlights none.
  currentSection_ = n;
  HighlightCurrentSection();
}

void CCorvelEditorView::HighlightCurrentSection() {
  for (size_t i = 0; i < sections_.size(); ++i) {
    EditorSectionHeading* h = sections_[i]->heading;
    if (!h) continue;
    const bool current = static_cast<int>(i) == currentSection_;
    h->OnSectionSelected(current);
    // Headings are told of the selection on each call, but repaint only when their shown state
    // changes.
    if (h->ShownState() != (current ? 1 : 0)) {
      h->SetShownState(current ? 1 : 0);
      if (QWidget* w = h->HeadingWindow()) w->update();
    }
  }
}

std::vector<CCorvelEditorView::SectionBinding> CCorvelEditorView::CollectSectionControls(int section) const {
  std::vector<SectionBinding> all = bindings_.Entries();
  // A negative section means the whole view: hidden and excluded controls are included, and ids
  // may repeat.
  if (section < 0) return all;
  if (section >= static_cast<int>(sections_.size())) return {};
  const QRect& r = sections_[static_cast<size_t>(section)]->rect;
  std::vector<SectionBinding> out;
  std::set<uint64_t> taken;
  for (const SectionBinding& e : all) {
    QWidget* w = e.control->ControlWindow();
    if (!w || exclusions_.count(e.control) || taken.count(e.id)) continue;
    // A control inside a container is placed by its container's rectangle and visibility.
    QWidget* placed = w->parentWidget() == this ? w : w->parentWidget();
    if (!placed || !placed->isVisible() || !ViewRect(placed).intersects(r)) continue;
    // The id is marked only after the checks pass, so a hidden control does not keep out a visible
    // one bound to the same id.
    taken.insert(e.id);
    out.push_back(e);
  }
  return out;
}

// --- painting --------------------------------------------------------------------------------

void CCorvelEditorView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (background_.isNull()) {
    p.fillRect(rect(), palette().window());
  } else {
    // The skin repeats over a client larger than itself.
    const int w = background_.width(), h = background_.height();
    // The first tile starts left of or above the client by the scroll's remainder: a scroll of 250
    // over a skin 200 wide gives x0 = -50.
    const int x0 = -(scroll_.x() % w), y0 = -(scroll_.y() % h);
    for (int y = y0; y < height(); y += h)
      for (int x = x0; x < width(); x += w) p.drawImage(QPoint(x, y), background_);
  }
  DrawOverlay(p);
}
