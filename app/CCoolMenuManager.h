#pragma once
// Menus that show the toolbar image of each command beside its text, with no
// code in the menus' owners. CSubclassWnd lets an object see a window's
// events before the window does (several can be chained on one window, the
// newest first); CCoolMenuManager is one of them on the main frame: just
// before one of the frame's menus opens it gives every command that has a
// toolbar image that image (embossed when disabled), and when the menus
// close it puts the items back as they were.
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <cstdint>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QPainter;
class QWidget;

class CSubclassWnd : public QObject {
 public:
  CSubclassWnd();
  ~CSubclassWnd() override;
  // Hooks the window (this object becomes its first hook); null unhooks.
  // The hook ends by itself when the window is destroyed.
  bool HookWindow(QWidget* window);
  QWidget* HookedWindow() const { return hooked_; }

 protected:
  // An event of the hooked window; true when it was handled and the window
  // must not see it. The default lets every event through.
  virtual bool WindowProc(QEvent* e);
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QPointer<QWidget> hooked_;
};

// One toolbar resource: a strip of images and the command of each button (0 for a separator).
struct CorvelToolbarResource {
  QImage bitmap;
  int imageWidth = 0;
  int imageHeight = 0;
  std::vector<uint16_t> commands;
};

// The command an action stands for, kept on the action.
void SetCommandId(QAction* action, int id);
int CommandId(const QAction* action);  // 0 when it has none

class CCoolMenuManager : public CSubclassWnd {
 public:
  CCoolMenuManager();
  ~CCoolMenuManager() override;

  // Adds a toolbar's images; false for a missing toolbar or one whose images
  // differ in size from the first. A command on several toolbars keeps the
  // image of the first one loaded.
  bool LoadToolbar(int id, const CorvelToolbarResource* resource);
  void Destroy();
  // Loads every toolbar again (new colours take effect).
  void Refresh();
  // Gives the menu's commands their images (convert) or puts the items back.
  void ConvertMenu(QMenu* menu, bool convert);

  int ImageIndex(int command) const;  // -1 when the command has no image
  QIcon Image(int index) const;
  QSize ImageSize() const { return imageSize_; }
  QSize ButtonSize() const { return buttonSize_; }
  const std::vector<int>& Toolbars() const { return toolbars_; }
  bool showButtons = true;

 protected:
  bool WindowProc(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // What an item was before it was converted.
  struct ItemRecord {
    QPointer<QAction> action;
    QIcon icon;
    bool iconVisible = true;
  };
  void OnInitMenuPopup(QMenu* menu);
  void OnMenuClosed(QMenu* menu);
  // Moves a shown menu back inside its screen's free area.
  static void KeepOnScreen(QMenu* menu);

  std::vector<int> toolbars_;
  std::map<int, const CorvelToolbarResource*> resources_;
  std::vector<QIcon> images_;
  std::map<int, int> commandMap_;
  std::vector<QPointer<QMenu>> converted_;
  std::vector<ItemRecord> records_;
  QSize imageSize_;
  QSize buttonSize_;
};

// The 8 x 8 checkerboard of button face and highlight that stands behind a checked button.
void FillDitheredRect(QPainter* painter, const QRect& rect);
// The greyed look of a disabled image: its shape once in the highlight colour
// one pixel right and down, then in the shadow colour.
void DrawEmbossedImage(QPainter* painter, const QImage& image, QPoint position, bool inColour = false);
QImage EmbossedImage(const QImage& image);
