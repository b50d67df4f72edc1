#pragma once
// What the main frame needs of the views it shows in its right pane and of
// the UI objects of the browser's nodes; the browser and the editor views
// fill these in.
#include <QColor>
#include <QPalette>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/CorvelCommandTarget.h"

class CCorvelDoc;
class CorvelNodeView;
class QMenu;

// A kind of view: the frame keeps a view while the next node names the same class.
struct CorvelViewClass {
  const char* name;
  std::function<CorvelNodeView*(QWidget* parent, CCorvelDoc* doc)> create;  // null when it cannot be made
};

// The view classes of the program by name, for the UI objects that name a
// view made in a library above theirs. Null for a name nobody registered.
void CorvelRegisterViewClass(const CorvelViewClass* viewClass);
const CorvelViewClass* CorvelViewClassNamed(const char* name);

// Node flags the frame reads: the node shows a list of its children.
inline constexpr uint32_t kCorvelNodeShowsList = 0x400 | 0x800;

// The frame's side of a node's UI object. It is a command target: the frame
// asks it, then its owners, before the frame's own commands.
class CorvelFrameNodeUi : public CorvelCommandTarget {
 public:
  CorvelFrameNodeUi();
  ~CorvelFrameNodeUi() override;
  CorvelFrameNodeUi(const CorvelFrameNodeUi&) = delete;
  CorvelFrameNodeUi& operator=(const CorvelFrameNodeUi&) = delete;
  // What a message names the object by (CorvelHandleTable): a message still
  // queued when the object goes finds nothing.
  quintptr Handle() const { return handle_; }
  virtual const CorvelViewClass* ViewClass() const = 0;
  virtual uint32_t NodeFlags() const { return 0; }
  // 0 large icons, 1 details, 2 small icons, 3 list.
  virtual int ListMode() const { return 0; }
  virtual void SetListMode(int) {}
  // The popups this object adds to the menu bar before Options, in order;
  // the frame owns them.
  virtual std::vector<QMenu*> CreateObjectMenus(QWidget*) { return {}; }
  // What the status bar shows of the node.
  virtual QString Description() const { return {}; }
  // The UI object of the node's owner (its parent), and whether the browser's
  // tree shows it (the root's is not shown): where Up goes.
  virtual CorvelFrameNodeUi* OwnerUi() const { return nullptr; }
  virtual bool ShownInTree() const { return true; }
  // The node's kind number, and the UI object of its first child of a kind
  // (null when there is no such child or it has none): where Go to goes.
  virtual int NodeKind() const { return 0; }
  virtual CorvelFrameNodeUi* ChildUiOfKind(int) const { return nullptr; }
  bool OnCommand(int) override { return false; }
  bool OnUpdateCommand(CorvelCommandUpdate*) override { return false; }

 private:
  quintptr handle_;
};

class CorvelNodeView : public QWidget, public CorvelCommandTarget {
 public:
  CorvelNodeView(const CorvelViewClass* viewClass, CCorvelDoc* doc, QWidget* parent)
      : QWidget(parent), class_(viewClass), doc_(doc) {}
  const CorvelViewClass* ViewClass() const { return class_; }
  CCorvelDoc* Document() const { return doc_; }

  // The client size the view wants; a zero width or height takes the frame's default.
  virtual QSize QueryViewSize() const { return {}; }
  virtual void BindNodeView(CorvelFrameNodeUi*) {}
  virtual void ReleaseNodeView() {}
  // A UI object that goes (its node removed by an undo, a delete or a new
  // bank), told before it is freed: a view bound to it lets go of it and of
  // everything it reached through it.
  virtual void ForgetNodeUi(CorvelFrameNodeUi*) {}
  virtual void InitialUpdate() {}
  virtual void FrameSizeChanged(bool /*restored*/) {}
  virtual void ModifierStateChanged(bool) {}
  // The list mode of a view that shows a list (see CorvelFrameNodeUi).
  virtual void SetListViewMode(int) {}
  // A menu of the frame's bar opens while this view is active: the view may
  // put its own entries in (a template list).
  virtual void OnInitMenuPopup(QMenu*) {}
  // Null views are never made the frame's active view.
  virtual bool IsNullView() const { return false; }
  bool OnCommand(int) override { return false; }
  bool OnUpdateCommand(CorvelCommandUpdate*) override { return false; }

 private:
  const CorvelViewClass* class_;
  CCorvelDoc* doc_;
};

// The empty view the right pane starts with.
class CNullView : public CorvelNodeView {
 public:
  CNullView(CCorvelDoc* doc, QWidget* parent);
  bool IsNullView() const override { return true; }
  static const CorvelViewClass* Class();
  // Between the window colour and the button face: each of red, green and
  // blue is the integer mean of the two.
  static QColor PaneColour(const QPalette& palette);

 protected:
  void paintEvent(QPaintEvent* e) override;
};
