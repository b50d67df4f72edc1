#pragma once
// The common base of the skinned editor views of the right-hand pane. The
// base owns what every editor view shares: the parameter bindings of its
// controls and the reading of their values through Get commands, the
// sections, the fonts, the binding to the edited node and its instrument's
// command processor, the change funnel that turns every control gesture into
// one undoable step, the update hints, the deferred-update mask, MIDI into the
// focused control, tips and drops. A derived view supplies its controls,
// sections, identifiers, reads and Set commands through the virtual hooks.
//
// The controls are made on the heap by CreateControls as children of the
// view: releasing the view (document closing) destroys them, and the next
// binding builds them anew. Rebinding only rebinds and re-reads.
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/CorvelDoc.h"
#include "app/CorvelMessageEndpoints.h"
#include "app/CorvelNodeView.h"
#include "commands/framework/Command.h"
#include "controls/ControlBindings.h"
#include "platform/CorvelTypes.h"
#include "views/base/EditorSection.h"

class CCorvelUiBridge;
class CorvelNexus;
class QAction;
class QMenu;
class QMimeData;

class CCorvelEditorView : public CorvelNodeView, public CorvelDocView, public VCorvelEditorView {
 public:
  // The pending-update bits the base runs at idle time.
  enum PendingUpdate : int { kPendingObjects = 0x1, kPendingRebind = 0x8, kPendingReread = 0x20 };
  static constexpr int kCmdRefresh = 32781;
  static constexpr int kCmdRefreshFocusedControl = 32834;
  static constexpr int kSectionMenu = 237;
  static constexpr int kToolTipLimit = 79;
  static constexpr int kBusyDelayMs = 500;
  enum class Font : int { kLarge, kMedium, kSmall, kLabel, kTiny };

  // A drop handler pair of one clipboard format: the drag-over answer (a
  // drop effect, 0 none) and the drop (non-zero ends the drop).
  struct DropHandlerEntry {
    std::function<int(const QByteArray& data, const QPoint& point)> dragOver;
    std::function<int(const QByteArray& data, const QPoint& point, int effect)> drop;
  };
  // An entry of a view's object picker.
  struct FolderObject {
    ControlValue number;  // int: the object's 16-bit number
    QString description;
  };
  // One binding of a section: the identifier, the control and its value index.
  using SectionBinding = ControlBindings::Entry;

  CCorvelEditorView(const CorvelViewClass* viewClass, CCorvelDoc* doc, QWidget* parent, int backgroundBitmapId);
  ~CCorvelEditorView() override;

  // The window's creation: the background loads (false fails the creation),
  // then the view's hook runs and drops are taken. The view classes' makers call it.
  bool OnCreate();
  // The window's destruction: the gesture ends, the view shuts down, the
  // controls go. Derived views whose Shutdown matters call it in their own
  // destructor; the base's runs it once otherwise.
  void OnDestroy();
  // A view class's maker for a derived view: null when the creation fails.
  template <class View>
  static CorvelNodeView* Make(QWidget* parent, CCorvelDoc* doc) {
    auto* v = new View(doc, parent);
    if (v->OnCreate()) return v;
    delete v;
    return nullptr;
  }

  // --- the frame's side ---
  QSize QueryViewSize() const override { return background_.size(); }
  void BindNodeView(CorvelFrameNodeUi* ui) override;
  void ReleaseNodeView() override;
  void ForgetNodeUi(CorvelFrameNodeUi* ui) override;
  void ModifierStateChanged(bool held) override { OnModifierState(held); }
  bool OnCommand(int id) override;
  bool OnUpdateCommand(CorvelCommandUpdate* update) override;
  // A template popup of the frame's bar: its list of the current section's
  // (40100) or the view's (40000) templates, and a sub-menu entry's caption.
  void OnInitMenuPopup(QMenu* menu) override;
  void OnUpdate(int hint, const CCorvelHint* object) override;

  // --- VCorvelEditorView ---
  void OnBindNodeView(quintptr uiObject) override;
  void OnReleaseNodeView() override { ReleaseNodeView(); }
  uint32_t OnQueryViewSize() override;
  void OnModifierState(bool ctrlAltHeld) override;
  void OnIdleUpdate() override { OnDeferredUpdate(); }
  void OnSelectObjects(std::vector<void*>* selection) override;
  void OnObjectNumbersChanged() override { RefreshObjects(kTagNone); }
  void OnMidiToEditor(uint32_t packedMidi, uint32_t timeMs) override;
  void OnShowMessage(int messageId, int systemIcon) override;
  // The kit's message: the value index in bits 16-31 of wParam, the code in 0-15.
  qintptr OnControlValueChanged(int gesture, qintptr valueRecord) override;

  // --- binding and builds ---
  void OnNodeSelected(CCorvelUiBridge* ui);
  void RebuildAll();
  void Rebind();
  void RereadValues();
  void ReleaseControls();
  void AssignFonts();
  const QFont& ViewFont(Font f) const { return fonts_[static_cast<int>(f)]; }
  void ListFolderObjects(CorvelTag folder, std::vector<FolderObject>* out) const;

  // --- the change funnel and read-back ---
  qintptr ControlValueChanged(ValuedControl* control, int code, int index);
  qintptr HandleControlNotification(ValuedControl* control, int code, int index);
  void ChangeParameters(const uint64_t* ids, const ControlValue* values, int count, int code, ValuedControl* originator);
  void BeginGesture(ValuedControl* control);
  void EndGesture();
  void ApplyParameterBlock(ControlBindings& bindings, bool compare);
  void RefreshControl(ValuedControl* control);

  // --- sections, focus, messages ---
  int SectionFromPoint(const QPoint& clientPoint) const;
  void SelectSection(int n);
  void HighlightCurrentSection();
  void OnControlFocus();
  void OnContextMenu(const QPoint& screenPoint);
  void RequestRefresh(int mask);
  void OnDeferredUpdate();
  // The tip text of the child at a client point, at most 79 characters; empty for none.
  QString ToolTipTextAt(const QPoint& clientPoint);
  int OnDragOver(const QMimeData* data, Qt::MouseButtons buttons, const QPoint& point);
  int OnDropEx(const QMimeData* data, int effect, int allowedEffects, const QPoint& point);
  std::vector<SectionBinding> CollectSectionControls(int section) const;

  // --- the section clipboard and templates ---
  // The commands of the section clipboard and the template menus.
  enum TemplateCommand : int {
    kCmdViewTemplateFirst = 40000,
    kCmdSectionTemplateFirst = 40100,
    kTemplateMenuLength = 20,
    kCmdSaveSectionTemplate = 32833,
    kCmdSaveViewTemplate = 32940,
    kCmdMoreTemplates = 32909,
    kCmdMoreViewTemplates = 32939,
    kCmdOrganizeTemplates = 32778,
    kCmdOrganizeViewTemplates = 32780,
    kCmdCopy = 57634,
    kCmdPaste = 57637,
  };
  // The template dialogs behind a seam of their own: the name of a new
  // template (false when cancelled), and the chosen position of a kind's
  // template (mode 1 choosing, 0 organizing; -1 none).
  using TemplateNameAsker = std::function<bool(QWidget* view, const std::u16string& kind, std::u16string* name)>;
  using TemplateChooser = std::function<int(QWidget* view, const std::u16string& kind, int mode)>;
  static void SetTemplateDialogs(TemplateNameAsker asker, TemplateChooser chooser);

  // The section's clipboard format, registered on first use; its name.
  int GetSectionClipboardFormat(int section);
  static QString ClipboardFormatName(int format);
  void OnCopy();
  void OnPaste();
  bool CanPaste();
  // The list entries of a template menu (first: 40000 or 40100) rebuilt from
  // the kind's templates, and the caption of the popup entry that holds them.
  void UpdateTemplateMenu(QMenu* menu, int first, int section, bool enable);
  void UpdateTemplatePopupEntry(QAction* entry, int section, bool enable);
  // The names the last template menu update listed.
  static const std::vector<std::u16string>& SharedTemplateList();
  void ApplyTemplate(int section, int position);
  void SaveTemplate(int section);
  // The template kind of a section, the view's for -1.
  std::u16string TemplateKind(int section);
  // The commands above and their menu states; false for other commands.
  bool OnTemplateCommand(int id);
  bool OnUpdateTemplateCommand(CorvelCommandUpdate* update);

  // --- state ---
  CCorvelUiBridge* BoundUi() const { return bound_; }
  CorvelNexus* Processor() const { return processor_; }
  ControlBindings& Bindings() { return bindings_; }
  const std::vector<std::unique_ptr<EditorSection>>& Sections() const { return sections_; }
  int CurrentSection() const { return currentSection_; }
  QWidget* FocusedControl() const { return focused_; }
  int PendingUpdates() const { return pending_; }
  bool GestureOpen() const { return gestureChain_ != nullptr; }
  bool MidiEditHeld() const { return midiEditHeld_; }
  const std::vector<ControlValue>& GestureDeltas() const { return gestureDeltas_; }
  const QImage& Background() const { return background_; }
  QPoint ScrollPosition() const { return scroll_; }
  // Moves the view's contents so that the document point p is at the client's top left.
  void ScrollTo(const QPoint& p);

 protected:
  // --- what a derived view supplies ---
  virtual void CreateControls() = 0;
  virtual void ConnectControls() = 0;
  virtual void BindParameters() = 0;
  virtual void UpdateControlStates() = 0;
  virtual int TemplateTitleId() = 0;
  virtual bool ReadValues(const uint64_t* ids, ControlValue* values, int count) = 0;
  virtual Command* CreateSetCommand(int count, const ParameterChange* changes, uint16_t index1, uint16_t index2) = 0;
  // --- hooks, empty in the base ---
  virtual bool RebuildObjectControls() { return false; }
  virtual void ResetScroll() {}
  virtual void BeforeControlNotify(ValuedControl*, int /*code*/, int /*index*/) {}
  virtual void AfterControlNotify(ValuedControl*, int /*code*/, int /*index*/) {}
  virtual void RefreshObjects(CorvelTag /*folder*/) {}
  virtual void RefreshObjectState() {}
  virtual void MarkMixedSelection() {}
  virtual void OnCreateHook() {}
  virtual void Shutdown() {}
  // The bound node goes: what the view keeps of it (beside the base's binding) goes first.
  virtual void OnBoundNodeGone() {}
  virtual void OnFocusControl() {}
  virtual void OnMidiEditMode(bool /*on*/) {}
  virtual bool OnMidiMessage(uint32_t /*message*/) { return false; }
  virtual CorvelCommandTarget* CommandTarget() { return nullptr; }
  virtual CCorvelUiBridge* DropBridge(const QPoint&) { return bound_; }
  virtual void OnObjectsAddedDeleted(const ChangeRecord&) {}
  virtual void OnHint10() {}
  virtual void OnHint11() {}
  virtual void AfterSectionApplied(int /*section*/) {}
  virtual void RefreshLayout() {}
  virtual void AfterFontsAssigned() {}
  virtual bool ValidateChanges(const uint64_t*, const ControlValue*, int /*count*/, int /*code*/) { return true; }
  virtual void PrepareChanges(ParameterChange*, int /*count*/) {}
  virtual void DrawOverlay(QPainter&) {}
  virtual void OnGestureBegin(ValuedControl*) {}
  virtual void AfterValuesRead() {}
  // The title text of a section (its title string), the view's template title for -1.
  virtual std::u16string SectionTitleText(int section);
  // The section instance a template is saved from or applied to.
  virtual std::u16string TemplateSectionTitle(int section) { return SectionTitleText(section); }
  virtual void ApplyTemplateStrings(int /*section*/, const std::vector<std::u16string>& /*labels*/) {}
  virtual void CollectTemplateStrings(int /*section*/, std::vector<std::u16string>* /*labels*/) {}

  // What derived views fill while they make their controls.
  std::vector<std::unique_ptr<EditorSection>>& MutableSections() { return sections_; }
  std::set<const ValuedControl*>& Exclusions() { return exclusions_; }
  std::vector<ValuedControl*>& GestureCompanions() { return gestureCompanions_; }
  // Commands that join the next change of the funnel in its undo step.
  CommandList& PendingCommands() { return pendingCommands_; }
  void AddDropHandler(const QString& format, DropHandlerEntry entry) { dropHandlers_[format] = std::move(entry); }

  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  // The value of index as the parameter has it.
  static ControlValue ParameterValue(ValuedControl* control, int index);
  // The control's rectangle in view coordinates.
  QRect ViewRect(const QWidget* w) const;
  bool NodeMatches(CorvelNode* node) const;
  void DiscardPending();

  QImage background_;
  int backgroundId_;
  bool created_ = false;
  bool built_ = false;  // the controls exist: a later node rebinds them
  bool destroyed_ = false;
  bool documentGone_ = false;  // the document said it is destroyed
  CCorvelUiBridge* bound_ = nullptr;
  CorvelNexus* processor_ = nullptr;
  ControlBindings bindings_;
  std::vector<std::unique_ptr<EditorSection>> sections_;
  int currentSection_ = -1;
  QFont fonts_[5];
  QPointer<QWidget> focused_;
  int pending_ = 0;
  std::unique_ptr<ChainedCommand> gestureChain_;
  CommandList pendingCommands_;
  std::vector<ControlValue> gestureLast_, gestureDeltas_;
  std::vector<ValuedControl*> gestureCompanions_;
  std::set<const ValuedControl*> exclusions_;
  std::map<QString, DropHandlerEntry> dropHandlers_;
  bool midiEditHeld_ = false;
  QPoint scroll_;
};
