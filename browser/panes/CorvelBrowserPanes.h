#pragma once
// The browser in the main window's left pane: a tab control with the
// Sampler, System and Library pages along the bottom, each a column of fixed
// rows (the bank header on top, the Library's filter form, a tree of nodes),
// following the node the frame shows and reporting the user's choice back.
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/CorvelDoc.h"
#include "app/CorvelMessageEndpoints.h"
#include "app/CorvelWindowUtils.h"

class CCorvelUiBridge;
class CCorvelUiBridgeMap;
class CCorvelUiBridgeDataSource;
class CorvelFrameNodeUi;
class CorvelNode;
class QSplitter;
class QComboBox;
class QLineEdit;
class QPushButton;
class QDragMoveEvent;
class QDropEvent;

// How the frame tells the panes which node it now shows.
class CorvelSelectBridge {
 public:
  virtual ~CorvelSelectBridge() = default;
  virtual void SelectUiObject(CCorvelUiBridge* ui) = 0;
};

// What the panes need of the program around them.
struct CorvelBrowserContext {
  QObject* frame = nullptr;  // takes UWM_SELECT_NODE and UWM_REFRESH_PANE
  CCorvelDoc* doc = nullptr;
  CCorvelUiBridgeMap* map = nullptr;
  CorvelNode* root = nullptr;  // the document's root node
  std::function<bool(int command)> route;  // a command to the frame (WM_COMMAND)
  std::function<CorvelFrameNodeUi*()> currentUi;  // the frame's current node UI
  std::function<void()> refreshTitle;  // the frame's title at the next idle time
  // The right-hand pane's view takes playback commands first; false when it does not.
  std::function<bool(int command)> toNodeView;
};

// The label editor of a tree's or list's item: the node's bare name, within
// its length limit and without its refused characters; commit gets the text.
class CorvelNodeLabelDelegate : public QStyledItemDelegate {
 public:
  using NodeOf = std::function<CorvelNode*(const QModelIndex&)>;
  using Commit = std::function<void(const QModelIndex&, const QString&)>;
  CorvelNodeLabelDelegate(QObject* parent, NodeOf nodeOf, Commit commit, bool* editing)
      : QStyledItemDelegate(parent), nodeOf_(std::move(nodeOf)), commit_(std::move(commit)), editing_(editing) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

 private:
  NodeOf nodeOf_;
  Commit commit_;
  bool* editing_;
};

// A drag over a view's item asks the item's bridge for the effect and
// answers the event with it (no target refuses); true when it may drop.
bool CorvelAnswerDragOver(QDragMoveEvent* e, CCorvelUiBridge* target);
// The drop handed to the target's bridge; the event answered with the effect, which is returned.
int CorvelDropOn(QDropEvent* e, CCorvelUiBridge* target);

// The drag sources of the whole program: the bank header's, the list views'
// and the trees'.
CCorvelUiBridgeDataSource& CorvelHeaderDragSource();
CCorvelUiBridgeDataSource& CorvelListDragSource();
CCorvelUiBridgeDataSource& CorvelTreeDragSource();

// The bank header: one row showing the bank in memory.
class CInstrumentListView : public CorvelMessageWindow<QTreeWidget>, public CorvelSelectBridge, public CorvelDocView {
 public:
  CInstrumentListView(const CorvelBrowserContext& context, QWidget* parent);
  ~CInstrumentListView() override;

  void SelectUiObject(CCorvelUiBridge* ui) override;
  void OnUpdate(int hint, const CCorvelHint* object) override;
  void Rebuild();
  // "name\r\n(file name)", "Untitled" when the bank has no path.
  QString FormatBankTitle() const;
  CCorvelUiBridge* MemoryUi() const { return memoryUi_; }
  bool RowHighlighted() const { return dropHighlight_ >= 0; }
  QSize sizeHint() const override { return {220, 34}; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  CorvelNode* MemoryNode() const;
  void ShowContextMenu(const QPoint& global);
  void SetHighlight(int row);
  void SelectRow();

  CorvelBrowserContext context_;
  CCorvelUiBridge* memoryUi_ = nullptr;
  int dropHighlight_ = -1;
  QPoint pressAt_;
  bool tracking_ = false;
};

// A page: a column of rows whose bars cannot be moved.
class CCorvelLeftSplitterView : public QWidget, public CorvelSelectBridge {
 public:
  CCorvelLeftSplitterView(const CorvelBrowserContext& context, QWidget* parent);
  virtual int GetPaneCount() const = 0;
  // Makes the rows; false when one of them cannot be made.
  virtual bool CreatePanes() = 0;
  // Makes the rows and lays them out; a page whose rows fail stays empty.
  bool Create();
  void SelectUiObject(CCorvelUiBridge* ui) override;
  QSplitter* Splitter() const { return splitter_; }
  std::vector<QWidget*> Rows() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void AddRow(QWidget* row, int height);
  const CorvelBrowserContext& Context() const { return context_; }

 private:
  CorvelBrowserContext context_;
  QSplitter* splitter_ = nullptr;
};

class CCorvelInstrumentView : public CCorvelLeftSplitterView {
 public:
  using CCorvelLeftSplitterView::CCorvelLeftSplitterView;
  int GetPaneCount() const override { return 2; }
  bool CreatePanes() override;
};

class CCorvelSystemView : public CCorvelLeftSplitterView {
 public:
  using CCorvelLeftSplitterView::CCorvelLeftSplitterView;
  int GetPaneCount() const override { return 2; }
  bool CreatePanes() override;
};

// The Library's page: the Library is read from the index when the page is
// first shown, and an index without banks offers the library update.
// Reads the Library again from the index after an update, when it has been
// read before; what the right-hand pane showed of it gives way first.
void CorvelRefreshLibrary(const CorvelBrowserContext& c);

class CCorvelLibraryView : public CCorvelLeftSplitterView {
 public:
  static constexpr int kCmdUpdateLibrary = 32925;
  static constexpr int kMessageNotInitialized = 206;
  static constexpr const char16_t* kHideAllText = u"---n---uke";  // no entry's name holds it
  using CCorvelLeftSplitterView::CCorvelLeftSplitterView;
  int GetPaneCount() const override { return 3; }
  bool CreatePanes() override;
  // What showing the page does (UWM_TAB_PAGE_CHANGED).
  void OnTabPageChanged();

 protected:
  bool event(QEvent* e) override;
};

// The filter form between the Library page's header and its tree: a
// category and a search text, which the Library's bridge applies.
class CCorvelLibraryFilterView : public QWidget, public CorvelDocView {
 public:
  static constexpr int kComboId = 666;
  static constexpr int kEditId = 595;
  static constexpr int kPressMs = 100;
  static constexpr int kHeight = 118;
  CCorvelLibraryFilterView(const CorvelBrowserContext& context, QWidget* parent);
  ~CCorvelLibraryFilterView() override;
  void OnUpdate(int hint, const CCorvelHint* object) override;
  void InitialUpdate();
  void FillCategories();
  void OnCategoryChosen();
  void OnSearch();
  QSize sizeHint() const override { return {220, kHeight}; }
  QComboBox* Categories() const { return combo_; }
  QLineEdit* SearchEdit() const { return edit_; }
  QPushButton* SearchButton() const { return button_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  class CCorvelLibraryUiBridge* LibraryUi() const;
  CorvelBrowserContext context_;
  CCorvelUiBridge* libraryUi_ = nullptr;
  QComboBox* combo_;
  class QLabel* search_ = nullptr;
  QLineEdit* edit_;
  QPushButton* button_;
};

// The three pages under their tabs.
class CCorvelTabView : public CTabView, public CorvelSelectBridge {
 public:
  CCorvelTabView(const CorvelBrowserContext& context, QWidget* parent);
  void SelectUiObject(CCorvelUiBridge* ui) override;
  // Every tab as wide as the control less four border widths, shared out.
  void SizeTabs();
  // A tab's label: its image and its text, moved right by a space (two for
  // the selected tab), the text cut with an ellipsis.
  void DrawTab(QPainter& p, int index, const QRect& tab, bool selected) const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void InitialUpdate();
};

// The program's shell puts the browser in every frame's left pane (done at
// start-up by linking this library whole; a test calls it).
void CorvelInstallBrowser();

// The browser of a main frame over its document and tree, put in its left
// pane and told the frame's choices; and taken out again before the tree goes.
class CMainFrame;
class CorvelRootNode;
QWidget* CorvelInstallFrameBrowser(CMainFrame* frame, CCorvelDoc* doc, CCorvelUiBridgeMap* map, CorvelRootNode* root);
void CorvelRemoveFrameBrowser(CMainFrame* frame);

// The browser of a frame, made on the frame's document and tree.
CCorvelTabView* CorvelCreateBrowser(const CorvelBrowserContext& context, QWidget* parent);
