#pragma once
// The editor view of a preset's links: one row of controls per link, 31 rows
// at a time, and eight pages of which link parameters the rows show (mix and
// tuning, the key and velocity windows, five controller windows). Every change
// is one undo step "Edit Link" through the base's change funnel.
#include <array>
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

  CCorvelLinksView(CCorvelDoc* doc, QWidget* parent);
  ~CCorvelLinksView() override;
  static const CorvelViewClass* Class();

  void BindNodeView(CorvelFrameNodeUi* ui) override;
  void OnBindNodeView(quintptr uiObject) override;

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
  bool event(QEvent* e) override;
  // The controls are members of the view: the base's release of its child
  // windows must not delete them.
  void Shutdown() override;

 private:
  void TakeBridge(CCorvelUiBridge* ui);
  void BindRow(int row, ControlBindings& bindings);
  void FillRowTable();
  void UpdateScrollRange();
  // Keeps each window's fades from overlapping: low + low fade <= high - high fade.
  static void LimitWindowSpinners(CCorvelSpinner& low, CCorvelSpinner& lowFade, CCorvelSpinner& high,
                                  CCorvelSpinner& highFade);
  std::vector<QWidget*> PageControls(Row& row) const;

  CCorvelLinksTabs tabs_;
  CCorvelLinksLabels labels_;
  CCorvelLinksScrollbar scrollbar_;
  std::array<std::unique_ptr<Row>, kRows> rows_;
  std::array<uint16_t, kRows> rowTable_{};
  ChoiceList presets_;
  ChoiceList sources_;
  CMemoryLinksUiBridge* links_ = nullptr;
  CorvelMemoryPresetNode* node_ = nullptr;
  int page_ = 0;
  int firstShown_ = 0;
  bool created_ = false;
};
