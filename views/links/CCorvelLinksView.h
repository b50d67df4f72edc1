#pragma once
// The editor view of a preset's links: one row of controls per link, 31 rows
// at a time, and eight pages of which link parameters the rows show (mix and
// tuning, the key and velocity windows, five controller windows). Every change
// is one undo step "Edit Link" through the base's change funnel.
#include <array>
#include <map>
#include <memory>
#include <vector>

#include "controls/CDibMenuButton.h"
#include "controls/CDibSpinner.h"
#include "views/base/CCorvelEditorView.h"
#include "views/links/CorvelLinksControls.h"

class CMemoryLinksUiBridge;
class CorvelMemoryPresetNode;

class CCorvelLinksView : public CCorvelEditorView {
 public:
  static constexpr int kRows = 31;
  static constexpr uint16_t kNoLink = 0xFFFF;
  static constexpr int kTabsId = 100;
  static constexpr int kScrollbarId = 102;
  static constexpr int kFirstPresetDisplayId = 103;
  // The view's own bits of the base's deferred-update mask.
  enum LinksPending : int { kPendingSelection = 0x4, kPendingScroll = 0x10 };
  enum LinksCommand : int { kCmdOpenPreset = 32792, kCmdSelectAll = 32827 };
  // The row menus, and the right-drag menus of a preset dragged onto an empty or a link row.
  enum LinksMenu : int { kLinkMenu = 245, kEmptyRowMenu = 261, kSelectDropMenu = 196, kLinkDropMenu = 198 };
  static constexpr int kPresetPartLimit = 2048;
  static constexpr int kMsgNoRoomForLinks = 150;

  CCorvelLinksView(CCorvelDoc* doc, QWidget* parent);
  ~CCorvelLinksView() override;
  static const CorvelViewClass* Class();

  void BindNodeView(CorvelFrameNodeUi* ui) override;
  void OnBindNodeView(quintptr uiObject) override;
  void ReleaseNodeView() override;
  bool OnCommand(int id) override;
  bool OnUpdateCommand(CorvelCommandUpdate* update) override;
  void OnIdleUpdate() override;

  // The controls of one row, built once with the view.
  struct Row {
    CCorvelLinksPresetStrip presetStrip;
    CCorvelLinksParametersStrip parameters;
    CCorvelLinksLinkNumberDisplay number;
    CCorvelLinksPresetDisplay presetName;
    CCorvelLinksPresetButton preset;
    CCorvelLinksVolumeSlider volume;
    CCorvelLinksLargeEdit volumeEdit;
    CCorvelSkinnyPanWheel pan;
    CCorvelLinksLargeEdit panEdit;
    CCorvelLinksLargeEdit transposeEdit;
    CCorvelTransposeSpinner transpose;
    CCorvelLinksLargeEdit fineTuneEdit;
    CCorvelFineTuneSpinner fineTune;
    CCorvelLinksKeyRangeControl keyBar;
    CCorvelLinksVelocityRangeControl velocityBar;
    CCorvelLinksCcRangeControl ccBar;
    CCorvelLinksCcSourceDisplay sourceName;
    CCorvelDropdownMenuButton source;
    // The spinners and edits of the key, velocity and controller windows:
    // low, low fade, high, high fade.
    std::array<CCorvelKeySpinner, 2> keyEnds;
    std::array<CCorvelRangeSpinner, 2> keyFades;
    std::array<CCorvelRangeSpinner, 4> velocity;
    std::array<CCorvelRangeSpinner, 4> cc;
    std::array<std::unique_ptr<CDibLinkedEdit>, 4> keyEdits, velocityEdits, ccEdits;
    std::vector<QWidget*> controls;  // every child of the row
  };

  int Page() const { return page_; }
  void ShowPage(int page);
  int FirstShownLink() const { return firstShown_; }
  uint16_t RowLink(int row) const { return rowTable_[static_cast<size_t>(row)]; }
  Row& RowControls(int row) { return *rows_[static_cast<size_t>(row)]; }
  CCorvelLinksTabs& Tabs() { return tabs_; }
  CCorvelLinksScrollbar& Scrollbar() { return scrollbar_; }
  // The preset whose links are shown, or -1.
  int Preset() const;
  CMemoryLinksUiBridge* LinksBridge() const { return links_; }

  // --- rows and selection ---
  // The row under a client point, -1 for none.
  int RowAt(const QPoint& clientPoint) const;
  // A row's rectangle in the view's unscrolled coordinates.
  static QRect RowRect(int row);
  bool RowHighlighted(int row) const { return highlights_[static_cast<size_t>(row)]; }
  int DropRow() const { return dropRow_; }
  int Anchor() const { return anchor_; }
  void SelectRow(int row, bool shift, bool ctrl, bool keepSelected);
  void OnSelectAll();
  void OnOpenPreset();
  // The memory preset node the row's link plays, or null.
  CorvelNode* LinkedPresetNode(int row) const;
  void OpenLinkedPreset(int row);
  void ScrollSelectionIntoView();
  void RebindAfterScroll();
  void UpdateRowHighlight(int row);
  void SetRowHighlight(int row, bool on);
  void OnContextMenuAt(const QPoint& screenPoint);
  // Dragged memory presets: the drop effect over a point, and the drop.
  int OnDragOverPreset(const QByteArray& data, const QPoint& clientPoint);
  int OnDropPreset(const QByteArray& data, const QPoint& clientPoint);
  void ClearDropRow();

 protected:
  void CreateControls() override;
  void ConnectControls() override;
  void BindParameters() override;
  void UpdateControlStates() override;
  int TemplateTitleId() override { return 419; }
  bool ReadValues(const uint64_t* ids, ControlValue* values, int count) override;
  Command* CreateSetCommand(int count, const ParameterChange* changes, uint16_t index1, uint16_t index2) override;
  void ResetScroll() override;
  void RefreshObjects(CorvelTag folder) override;
  void AfterFontsAssigned() override;
  void AfterValuesRead() override;
  // The same parameter's controls of the other selected rows follow the gesture.
  void OnGestureBegin(ValuedControl* control) override;
  void AfterControlNotify(ValuedControl* control, int code, int index) override;
  void OnCreateHook() override;
  void OnObjectsAddedDeleted(const ChangeRecord& record) override;
  void DrawOverlay(QPainter& p) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  // The controls are members of the view: the base's release of its child
  // windows must not delete them.
  void Shutdown() override;
  void OnBoundNodeGone() override {
    links_ = nullptr;
    node_ = nullptr;
  }

 private:
  void TakeBridge(CCorvelUiBridge* ui);
  void AfterBinding();
  void BindRow(int row, ControlBindings& bindings);
  void FillRowTable();
  void UpdateScrollRange();
  // Keeps each window's fades from overlapping: low + low fade <= high - high fade.
  static void LimitWindowSpinners(CCorvelSpinner& low, CCorvelSpinner& lowFade, CCorvelSpinner& high,
                                  CCorvelSpinner& highFade);
  std::vector<QWidget*> PageControls(Row& row) const;
  void InvalidateRow(int row, bool erase);
  // The memory preset of a number (null for none or a negative number), and showing a node.
  CorvelNode* MemoryPresetNode(int number) const;
  void OpenNode(CorvelNode* node);
  int LinkCount() const;
  // The view's document point of a client point.
  QPoint DocumentPoint(const QPoint& clientPoint) const { return clientPoint + ScrollPosition(); }

  CCorvelLinksTabs tabs_;
  CCorvelLinksLabels labels_;
  CCorvelLinksScrollbar scrollbar_;
  std::array<std::unique_ptr<Row>, kRows> rows_;
  std::array<uint16_t, kRows> rowTable_{};
  ChoiceList presets_;
  ChoiceList sources_;
  CMemoryLinksUiBridge* links_ = nullptr;
  CorvelMemoryPresetNode* node_ = nullptr;
  // Paints the row outlines above the row controls, which cover the view's own paint.
  class Outlines : public QWidget {
   public:
    explicit Outlines(CCorvelLinksView* view);

   protected:
    void paintEvent(QPaintEvent*) override;

   private:
    CCorvelLinksView* view_;
  };
  std::unique_ptr<Outlines> outlines_;
  std::map<const QObject*, int> rowOf_;  // row controls to their row
  std::array<bool, kRows> highlights_{};
  int anchor_ = -1;
  int dropRow_ = -1;
  int pending_ = 0;  // kPendingSelection, kPendingScroll
  bool rightDrag_ = false;
  std::pair<bool, QPoint> filteredPress_{false, {}};  // a row control's press, by its screen point
  int page_ = 0;
  int firstShown_ = 0;
  bool created_ = false;
};
