// The editor view's messages: the document's update hints, the idle pass,
// focus and the current section, the Ctrl+Alt MIDI edit and MIDI into the
// focused control, tips, the section menu and drops.
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <memory>

#include "app/CMainFrame.h"
#include "app/CorvelChildControl.h"
#include "browser/CorvelNode.h"
#include "browser/bridges/CCorvelUiBridge.h"
#include "controls/CDibEdit.h"
#include "controls/CDibPotentiometer.h"
#include "controls/CDibToolTip.h"
#include "views/base/CCorvelEditorView.h"

namespace {
// Focus code that edit controls send in WM_COMMAND. It is accepted beside kNotifySetFocus, so a
// focused edit also updates the current section.
constexpr int kEditSetFocus = 0x100;
// A node must carry both flags: OnUpdate compares the masked flags with the whole mask, so one
// flag alone does not match.
constexpr uint32_t kPresetPartFlags = kNodeBankObject | kNodeSamplerMemory;

// The program's system icons by the old cursor-resource numbers messages carry.
CorvelSystemIcon IconOfId(int id) {
  switch (id) {
    case 32513: return CorvelSystemIcon::kError;
    case 32514: return CorvelSystemIcon::kQuestion;
    case 32515: return CorvelSystemIcon::kWarning;
    case 32516: return CorvelSystemIcon::kInformation;
    default: return CorvelSystemIcon::kNone;
  }
}

// Only move and copy have an effect; other drop actions, such as a link, become kDropNone.
int DropActionEffect(Qt::DropAction a) { return a == Qt::MoveAction ? kDropMove : a == Qt::CopyAction ? kDropCopy : kDropNone; }
Qt::DropAction EffectAction(int effect) {
  // The effect is a bit mask. Move is tested first, so a value with both bits set becomes a move.
  return effect & kDropMove ? Qt::MoveAction : effect & kDropCopy ? Qt::CopyAction : Qt::IgnoreAction;
}
int AllowedEffects(Qt::DropActions actions) {
  return (actions & Qt::CopyAction ? kDropCopy : 0) | (actions & Qt::MoveAction ? kDropMove : 0);
}
}  // namespace

bool CCorvelEditorView::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    // The event counts as handled even when the tip text is empty.
    CorvelShowHoverTip(this, help, ToolTipTextAt(help->pos()));
    return true;
  }
  auto* m = dynamic_cast<CorvelMessageEvent*>(e);
  // Ordinary Qt events leave here. Below this line m is valid, and its result field carries the
  // answer back to the sender.
  if (!m) return CorvelNodeView::event(e);
  if (e->type() == UWM_CONTROL_VALUE_CHANGED) {
    // The low word of wParam is the code and the next 16 bits the value index: 0x00020005 means
    // code 5 for value 2. lParam holds the control's address and is cast unchecked, so the sender
    // must pass a ValuedControl pointer and nothing else.
    m->result = ControlValueChanged(reinterpret_cast<ValuedControl*>(m->lParam), static_cast<int>(m->wParam & 0xFFFF),
                                    static_cast<int>((m->wParam >> 16) & 0xFFFF));
    return true;
  }
  if (e->type() == WM_COMMAND) {
    const int code = CommandCode(m->wParam);
    if (code == kNotifySetFocus || code == kEditSetFocus) OnControlFocus();
    // Other command codes are swallowed here and do not reach the base class.
    return true;
  }
  if (CorvelDispatchEditorViewMessage(this, e, &m->result)) return true;
  return CorvelNodeView::event(e);
}

uint32_t CCorvelEditorView::OnQueryViewSize() {
  // Width goes in the low word and height in the high word, each cut to 16 bits: 640 by 480 gives
  // 0x01E00280.
  return static_cast<uint32_t>(background_.width() & 0xFFFF) | (static_cast<uint32_t>(background_.height() & 0xFFFF) << 16);
}

void CCorvelEditorView::OnSelectObjects(std::vector<void*>* selection) {
  if (!selection) return;
  // The list is emptied first, so an unbound view reports an empty selection and leaves no old
  // entries behind.
  selection->clear();
  if (bound_) selection->push_back(bound_);
}

void CCorvelEditorView::OnShowMessage(int messageId, int systemIcon) { ShowFormattedMessage(messageId, IconOfId(systemIcon)); }

bool CCorvelEditorView::OnCommand(int id) {
  if (id == kCmdRefresh) {
    Rebind();
    return true;
  }
  if (id == kCmdRefreshFocusedControl) {
    // The focus may be in another window; the ancestor test limits the refresh to this view's own
    // controls. The command counts as handled either way.
    if (auto* c = dynamic_cast<ValuedControl*>(QApplication::focusWidget()); c && isAncestorOf(QApplication::focusWidget())) {
      RefreshControl(c);
      UpdateControlStates();
    }
    return true;
  }
  // Template commands come before the derived view's target, so a target never sees an id that
  // OnTemplateCommand took.
  if (OnTemplateCommand(id)) return true;
  CorvelCommandTarget* target = CommandTarget();
  return target && target->OnCommand(id);
}

bool CCorvelEditorView::OnUpdateCommand(CorvelCommandUpdate* update) {
  if (update && (update->id == kCmdRefresh || update->id == kCmdRefreshFocusedControl)) {
    // Both refresh commands need a bound node, since they read its values.
    update->enabled = bound_ != nullptr;
    return true;
  }
  if (update && OnUpdateTemplateCommand(update)) return true;
  CorvelCommandTarget* target = CommandTarget();
  return target && target->OnUpdateCommand(update);
}

// --- hints and the idle pass ---------------------------------------------------------------

bool CCorvelEditorView::NodeMatches(CorvelNode* node) const { return bound_ && node && bound_->FindBridge(node) == bound_; }

// The hint number decides what object means: several hints use its node, hint 5 uses its value as
// the address of a ChangeRecord. Both may be absent, so each case checks what it needs.
void CCorvelEditorView::OnUpdate(int hint, const CCorvelHint* object) {
  CorvelNode* node = object ? object->node : nullptr;
  switch (hint) {
    case 1: {
      if (!bound_ || !node) break;
      bool rebind = NodeMatches(node);
      // The bound node's ancestors are searched too: a change to a parent also rebinds a view that
      // shows one of its children.
      for (CorvelNode* n = bound_->Node(); n && !rebind; n = n->Parent()) rebind = n == node;
      if (rebind) Rebind();
      break;
    }
    case 2:
    case 3:
    case 4:
      // The refresh is left to the idle pass, so a burst of these hints costs one rebuild of the
      // object lists.
      if (node && (node->Flags() & kPresetPartFlags) == kPresetPartFlags) RequestRefresh(kPendingObjects);
      break;
    case 5: {
      const auto* record = object ? reinterpret_cast<const ChangeRecord*>(object->value) : nullptr;
      if (!record || !bound_) break;
      switch (record->kind) {
        case kChangeAdded:
        case kChangeDeleted:
          OnObjectsAddedDeleted(*record);
          break;
        case kChangeName:
        case kChangeSampleData:
        case kChangeLoops:
          // Values changed but the bound objects did not, so reading again is enough. Control
          // states follow because they may depend on the new values.
          RereadValues();
          UpdateControlStates();
          break;
        case kChangeParameters:
          RereadValues();
          UpdateControlStates();
          RefreshLayout();
          break;
        case kChangeReloaded:
        case kChangeOrder:
          // After a reload or a new order the identifiers held by the bindings may name other
          // objects, so the controls are bound again and not just reread.
          Rebind();
          break;
        default:
          break;
      }
      break;
    }
    case 6:
      // The document goes before the frame's views: the view must not reach
      // it again, not even to leave its list when it is destroyed itself.
      if (Document()) Document()->RemoveView(this);
      documentGone_ = true;
      // The order matters. EndGesture submits an open chain through processor_, so processor_ is
      // cleared last. Shutdown runs while the controls still exist, and ReleaseControls follows
      // it.
      bound_ = nullptr;
      EndGesture();
      Shutdown();
      ReleaseControls();
      processor_ = nullptr;
      break;
    case 8:
      if (NodeMatches(node)) {
        RefreshObjectState();
        UpdateControlStates();
      }
      break;
    case 10:
      OnHint10();
      break;
    case 11:
      OnHint11();
      break;
    case 12:
      if (bound_) UpdateControlStates();
      break;
    case 15:
      RequestRefresh(kPendingObjects);
      break;
    case 32:
      if (NodeMatches(node)) {
        RereadValues();
        UpdateControlStates();
      }
      break;
    default:
      break;
  }
}

void CCorvelEditorView::RequestRefresh(int mask) {
  // Bits add up until the idle pass, so repeated requests for the same work run once.
  pending_ |= mask;
  CorvelKickIdle(this);
}

// Each bit is cleared before its work runs, so a request for the same work made meanwhile stays
// pending for a later pass. A bit set for a later step is still served in this pass.
void CCorvelEditorView::OnDeferredUpdate() {
  if (pending_ & kPendingObjects) {
    pending_ &= ~kPendingObjects;
    RefreshObjects(kTagNone);
  }
  if (pending_ & kPendingRebind) {
    pending_ &= ~kPendingRebind;
    Rebind();
  }
  if (pending_ & kPendingReread) {
    pending_ &= ~kPendingReread;
    RereadValues();
    RefreshLayout();
  }
}

// --- focus, clicks and the section menu ---------------------------------------------------

void CCorvelEditorView::OnControlFocus() {
  QWidget* w = QApplication::focusWidget();
  // Focus on the view itself or outside it changes neither the current section nor the remembered
  // control.
  if (!w || w == this || !isAncestorOf(w)) return;
  const QRect r = ViewRect(w);
  // The first section that has a visible heading and touches the control wins. If none matches,
  // the current section stays as it was.
  for (size_t i = 0; i < sections_.size(); ++i) {
    EditorSectionHeading* h = sections_[i]->heading;
    QWidget* hw = h ? h->HeadingWindow() : nullptr;
    if (hw && hw->isVisible() && sections_[i]->rect.intersects(r)) {
      currentSection_ = static_cast<int>(i);
      break;
    }
  }
  HighlightCurrentSection();
  bool ended = false;
  // While Ctrl+Alt is held, moving from one MIDI control to another closes the first one's undo
  // step and opens a new one below, so the edits of the two controls undo separately.
  if (dynamic_cast<MidiInterface*>(focused_.data()) && midiEditHeld_) {
    EndGesture();
    ended = true;
  }
  QWidget* owner = w;
  // An edit linked to another control stands in for it: the linked control is remembered, so MIDI
  // and focus returning to the view go there.
  if (auto* edit = dynamic_cast<CDibLinkedEdit*>(w))
    if (auto* linked = dynamic_cast<QWidget*>(edit->Client())) owner = linked;
  focused_ = owner;
  // This gesture has no control to end it; OnModifierState closes it when the keys are released.
  if (ended)
    if (auto* c = dynamic_cast<ValuedControl*>(owner)) BeginGesture(c);
  OnFocusControl();
}

void CCorvelEditorView::focusInEvent(QFocusEvent* e) {
  CorvelNodeView::focusInEvent(e);
  // The view itself passes the focus on: to the control that had it last, or
  // to the first child that takes Tab.
  QWidget* to = focused_ && focused_->isVisible() && focused_->isEnabled() ? focused_.data() : nullptr;
  // Children are tried in the order of the child list, which need not be their order on screen.
  if (!to)
    for (QObject* o : children())
      if (auto* w = qobject_cast<QWidget*>(o); w && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
        to = w;
        break;
      }
  if (to) to->setFocus(e->reason());
}

void CCorvelEditorView::mousePressEvent(QMouseEvent* e) {
  // The section is selected before the base class sees the click, and a right click selects it
  // too.
  if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) SelectSection(SectionFromPoint(e->position().toPoint()));
  CorvelNodeView::mousePressEvent(e);
}

void CCorvelEditorView::contextMenuEvent(QContextMenuEvent* e) { OnContextMenu(e->globalPos()); }

void CCorvelEditorView::OnContextMenu(const QPoint& screenPoint) {
  const QPoint client = mapFromGlobal(screenPoint);
  const int n = SectionFromPoint(client);
  SelectSection(n);
  // Section rectangles are in document coordinates, so the scroll offset is added: client point
  // (10, 20) scrolled by (0, 300) is tested as (10, 320).
  if (n < 0 || !sections_[static_cast<size_t>(n)]->rect.contains(client + scroll_)) return;
  // The bar owns the popup and its actions and must live until the chosen command has been read.
  std::unique_ptr<QMenu> bar(CorvelLoadMenu(kSectionMenu));
  if (!bar) return;
  for (QAction* a : bar->actions())
    if (QMenu* popup = a->menu()) {
      // The section's templates and the states of the section's commands, as the menu opens.
      const bool titled = sections_[static_cast<size_t>(n)]->titleId != 0;
      // This runs before the loop below, which skips the 20 template ids from 40100 to 40119
      // because their states are set here.
      UpdateTemplateMenu(popup, kCmdSectionTemplateFirst, n, titled);
      for (QAction* item : popup->actions()) {
        if (!item->data().isValid()) continue;
        const int id = item->data().toInt();
        if (id >= kCmdSectionTemplateFirst && id < kCmdSectionTemplateFirst + kTemplateMenuLength) continue;
        CorvelCommandUpdate u;
        u.id = id;
        // An entry that nobody answers for keeps the state it was loaded with.
        if (!OnUpdateCommand(&u)) continue;
        item->setEnabled(u.enabled);
        if (u.text) item->setText(*u.text);
      }
      QAction* chosen = CorvelTrackMenu(popup, screenPoint);
      if (!chosen || !chosen->data().isValid()) return;
      // Through the frame, which hands its commands to the active view.
      const int command = chosen->data().toInt();
      auto* frame = dynamic_cast<CMainFrame*>(window());
      // The view runs the command itself only if there is no main frame or the frame did not take
      // it.
      if (!frame || !frame->RouteCommand(command)) OnCommand(command);
      return;
    }
}

// --- MIDI -------------------------------------------------------------------------------------

void CCorvelEditorView::OnModifierState(bool ctrlAltHeld) {
  // The flag is set before anything else because OnControlFocus reads it to decide whether a focus
  // change splits the gesture.
  midiEditHeld_ = ctrlAltHeld;
  if (auto* midi = dynamic_cast<MidiInterface*>(focused_.data())) {
    if (ctrlAltHeld)
      midi->BeginMidiEdit();
    else
      midi->EndMidiEdit();
  }
  // A gesture the view opened itself on a focus change under Ctrl+Alt has
  // no control gesture to close it: the release of the keys ends it.
  if (!ctrlAltHeld) EndGesture();
  OnMidiEditMode(ctrlAltHeld);
}

void CCorvelEditorView::OnMidiToEditor(uint32_t packedMidi, uint32_t) {
  // The first MIDI byte is the lowest: 0x00643C90 unpacks to 0x90, 0x3C, 0x64, a note-on for note
  // 60 with velocity 100.
  const unsigned char message[3] = {static_cast<unsigned char>(packedMidi & 0xFF),
                                    static_cast<unsigned char>((packedMidi >> 8) & 0xFF),
                                    static_cast<unsigned char>((packedMidi >> 16) & 0xFF)};
  auto* midi = dynamic_cast<MidiInterface*>(focused_.data());
  // The focused control has first claim; the view's hook gets only what it declines.
  if (midi && midi->HandleMidi(message)) return;
  OnMidiMessage(packedMidi);
}

// --- tips and drops ---------------------------------------------------------------------------

QString CCorvelEditorView::ToolTipTextAt(const QPoint& clientPoint) {
  // childAt may return a widget nested inside a control. The loop climbs to the view's direct
  // child, which is the one asked for the tip.
  QWidget* w = childAt(clientPoint);
  while (w && w->parentWidget() != this) w = w->parentWidget();
  if (!w || !w->isEnabled() || !w->isVisible()) return {};
  auto* tip = dynamic_cast<ToolTipInterface*>(w);
  if (!tip) return {};
  QString text;
  tip->GetText(text);
  return text.left(kToolTipLimit);
}

int CCorvelEditorView::OnDragOver(const QMimeData* data, Qt::MouseButtons buttons, const QPoint& point) {
  if (!data) return kDropNone;
  for (const QString& format : data->formats()) {
    auto it = dropHandlers_.find(format);
    if (it == dropHandlers_.end() || !it->second.dragOver) continue;
    // Formats are tried in the order the source lists them. A handler that answers 0 passes the
    // drag on to the next format, and finally to the bridge.
    if (const int effect = it->second.dragOver(data->data(format), point)) return effect;
  }
  CCorvelUiBridge* bridge = DropBridge(point);
  return bridge ? bridge->OnDragOver(data, buttons & Qt::LeftButton, buttons & Qt::RightButton, buttons & Qt::MiddleButton)
                : kDropNone;
}

int CCorvelEditorView::OnDropEx(const QMimeData* data, int effect, int allowedEffects, const QPoint& point) {
  if (!data) return 0;
  for (const QString& format : data->formats()) {
    auto it = dropHandlers_.find(format);
    if (it == dropHandlers_.end() || !it->second.drop) continue;
    // A zero result means the handler declined, so the search goes on; the first non-zero result
    // ends it, and the bridge is not asked.
    if (const int result = it->second.drop(data->data(format), point, effect)) return result;
  }
  CCorvelUiBridge* bridge = DropBridge(point);
  return bridge ? bridge->OnDrop(data, effect, allowedEffects) : 0;
}

// Entering is judged like moving, so a drag that nothing here takes is refused at once.
void CCorvelEditorView::dragEnterEvent(QDragEnterEvent* e) { dragMoveEvent(e); }

void CCorvelEditorView::dragMoveEvent(QDragMoveEvent* e) {
  const int effect = OnDragOver(e->mimeData(), e->buttons(), e->position().toPoint());
  if (effect == kDropNone) {
    e->ignore();
    return;
  }
  // The action is set before accepting, so the drag source and the cursor show the effect the
  // handler chose and not the one Qt proposed.
  e->setDropAction(EffectAction(effect));
  e->accept();
}

void CCorvelEditorView::dropEvent(QDropEvent* e) {
  const int effect = DropActionEffect(e->dropAction());
  const int result = OnDropEx(e->mimeData(), effect, AllowedEffects(e->possibleActions()), e->position().toPoint());
  if (result) {
    // The result only says whether the drop was taken. The source is told the effect that was
    // passed in, since it may remove its original after a move.
    e->setDropAction(EffectAction(effect));
    e->accept();
  } else {
    e->ignore();
  }
}
