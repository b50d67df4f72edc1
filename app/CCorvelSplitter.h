#pragma once
// The main frame's client area: the browser on the left, the view of the
// current node on the right, with a bar between them the user cannot move.
#include <QSplitter>
#include <QSplitterHandle>

#include "app/CorvelNodeView.h"

// A bar that takes no clicks or drags and shows the ordinary cursor.
class CorvelFixedSplitterHandle : public QSplitterHandle {
 public:
  CorvelFixedSplitterHandle(Qt::Orientation o, QSplitter* parent);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class CCorvelSplitter : public QSplitter {
 public:
  static constexpr int kLeftWidth = 250;
  static constexpr int kRightWidth = 690;
  static constexpr int kPaneHeight = 570;

  // The left pane starts as an empty browser placeholder, the right as a CNullView.
  CCorvelSplitter(CCorvelDoc* doc, QWidget* parent);
  ~CCorvelSplitter() override;

  QWidget* LeftPane() const { return widget(0); }
  // Puts the browser in place of the left pane's current widget.
  void SetLeftPane(QWidget* browser);
  // The right pane's view, or null when it is empty.
  CorvelNodeView* RightView() const;
  // The right pane's view after putting a view of viewClass there: the same
  // view when it already is one for doc, null when the new one could not be
  // made (the empty view holds the pane then).
  CorvelNodeView* ReplaceView(const CorvelViewClass* viewClass, CCorvelDoc* doc);
  bool NoDrag() const { return noDrag_; }

 protected:
  QSplitterHandle* createHandle() override;

 private:
  const bool noDrag_ = true;
};
