#pragma once
// The kit's drop-down list: a skinned face that shows the selected item's
// text, a drop button at its end and a popup list with one skinned row per
// item and a skinned scroll bar when the items do not fit. The control's value
// is the selected item's value, so a combo binds to a parameter like any
// other control. CCorvelCombo also answers MIDI as the focused control.
#include <QColor>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "controls/CDibButton.h"
#include "controls/CDibScrollbar.h"

// A colour as the skins give it: 0x00BBGGRR.
using ColorRef = uint32_t;
QColor ColorFromRef(ColorRef c);

struct ComboSkin {
  int faceBitmap;
  int rowBitmap;
  int buttonBitmap;
  int scrollTrackBitmap;
  int scrollThumbBitmap;
  int scrollStartArrowBitmap;
  int scrollEndArrowBitmap;
  ColorRef textColour;
  ColorRef borderColour;
  QRgb highlight;  // ARGB, laid over the highlighted item
  bool vertical;
};
// The skin of the views' effect-type combos.
extern const ComboSkin kEffectComboSkin;

// What paints an item instead of its text.
class ComboItemDrawing {
 public:
  virtual ~ComboItemDrawing() = default;
  virtual void Draw(QPainter& painter, const QRect& rect) = 0;
};

struct ComboItem {
  QString text;
  ControlValue value;
  std::unique_ptr<ComboItemDrawing> drawing;
};

class CDibDropList;

class CDibCombo : public CDibValuedControl, public MidiChoiceControl {
 public:
  static constexpr int kDropButtonId = 100;

  explicit CDibCombo(const ComboSkin& skin, QWidget* parent = nullptr);
  ~CDibCombo() override;
  // Also places the drop button at the face's end.
  bool Create(QWidget* parent, const QPoint& point, int id, uint32_t style = kControlVisible | kControlTabStop);

  // Appends an item (closing an open list); owners then set the value.
  void AddItem(const QString& text, const ControlValue& value);
  // Hands the item its drawing object; an index out of range drops it.
  void SetItemDrawing(int index, std::unique_ptr<ComboItemDrawing> drawing);
  // Closes an open list, frees every item, no selection.
  void ResetContent();
  void SelectIndex(int index, bool notify);
  int SelectedIndex() const { return selected_; }
  int ItemCount() const { return static_cast<int>(items_.size()); }
  // Empty for an index out of range.
  QString GetItemText(int index) const;
  const QString& WindowText() const { return text_; }

  // The selection follows the first item holding the value (none when no item does).
  void SetValue(int index, const ControlValue& value, bool byUser, bool asGesture) override;
  void ResetToDefault() override;

  // MidiChoiceControl
  int ChoiceCount() const override { return ItemCount(); }
  void SelectChoice(int index, bool notify) override { SelectIndex(index, notify); }

  // Opens the drop list as a click on the drop button does (F4 too).
  void OnDropButton(Qt::KeyboardModifiers modifiers);
  // The list while it is open.
  CDibDropList* DropList() const { return list_; }
  CDibButton& DropButton() { return button_; }
  const ComboSkin& Skin() const { return skin_; }
  // The new index a navigation key or first letter gives from `from`; `from` itself when the key is no such key.
  int NavigateIndex(int key, const QString& text, int from) const;
  // One item into rect: its drawing or its text, then the highlight and the focus rectangle.
  void DrawItem(QPainter& painter, int index, const QRect& rect, bool highlighted, bool focusRect);
  // The next (or previous) control of the parent takes the focus.
  void FocusNeighbour(bool next) { focusNextPrevChild(next); }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  friend class CDibDropList;
  // The drop button remembers the modifiers of its click.
  class DropButtonFace : public CDibButton {
   public:
    explicit DropButtonFace(int bitmapId) : CDibButton(bitmapId, 0, 0, -1, 0, 1) {}
    Qt::KeyboardModifiers clickModifiers;

   protected:
    void mousePressEvent(QMouseEvent* e) override;
  };
  void CloseList();
  QRect FaceRect() const;
  void PlaceButton();

  ComboSkin skin_;
  DropButtonFace button_;
  std::vector<ComboItem> items_;
  int selected_ = -1;
  QString text_;
  CDibDropList* list_ = nullptr;
};

class CCorvelCombo : public CDibCombo, public MidiInterface {
 public:
  explicit CCorvelCombo(const ComboSkin& skin = kEffectComboSkin, QWidget* parent = nullptr) : CDibCombo(skin, parent) {}
  void BeginMidiEdit() override {}
  void EndMidiEdit() override {}
  bool HandleMidi(const unsigned char* message) override { return MidiToControl::ControlChange(message, this); }
};

// The popup list of a combo; it closes itself when it loses the focus or a choice is made.
class CDibDropList : public QWidget, public DibWindow {
 public:
  static constexpr int kScrollbarId = 101;
  explicit CDibDropList(CDibCombo* owner);
  ~CDibDropList() override;

  int HotIndex() const { return hot_; }
  int FirstVisible() const { return first_; }
  int VisibleRows() const { return visibleRows_; }
  CDibScrollbar* Scrollbar() const { return scrollbarShown_ ? scrollbar_.get() : nullptr; }
  // The row of an item in client coordinates (inside the frame, less the scroll bar).
  QRect RowRect(int visibleRow) const;
  // Shows the list below its combo with the focus; a closed list deletes itself.
  void Open();
  void Close();
  // The combo goes first: the list closes without touching it.
  void Detach();

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void MoveHot(int index);
  int RowWidth() const;
  int RowHeight() const;
  int ScrollWidth() const;

  QPointer<CDibCombo> owner_;
  int hot_ = -1;
  int visibleRows_ = 0;
  int first_ = 0;
  bool ignoreRelease_ = false;
  QPoint lastCursor_;
  QColor border_;
  std::unique_ptr<CDibScrollbar> scrollbar_;
  bool scrollbarShown_ = false;
  bool closed_ = false;
};
