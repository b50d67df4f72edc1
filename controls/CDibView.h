#pragma once
// The skinned window bases: the scroll view under every editor view, whose
// background picture sets the scroll range and around which a texture may
// be tiled that scrolls with the document; and the dialog that takes its
// background bitmap's size and places its controls from a position table.
// Both load their bitmaps themselves, not through the shared skin cache.
#include <QAbstractScrollArea>
#include <QDialog>
#include <QImage>

#include "controls/CDibCache.h"

// The load flag that asks for the system's 3D colours; the bitmap is loaded again when they change.
inline constexpr int kLoadMap3DColours = 0x1000;

class CDibView : public QAbstractScrollArea {
 public:
  CDibView(int tileBitmapId, int backgroundBitmapId, QWidget* parent = nullptr);

  // Loads the bitmaps again (a failed load leaves none and the size as it was).
  void LoadBitmaps();
  // The scroll range becomes the picture's size.
  void OnInitialUpdate();
  const QSize& TileSize() const { return tileSize_; }
  const QSize& BackgroundSize() const { return backgroundSize_; }
  const QSize& ScrollSize() const { return scrollSize_; }
  QPoint ScrollPosition() const;
  void SetLoadFlags(int flags) { loadFlags_ = flags; }
  // The tiles and the picture over clip (viewport coordinates), scrolled.
  void PaintBackground(QPainter& painter, const QRect& clip);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void changeEvent(QEvent* e) override;

 private:
  void UpdateScrollBars();
  void Tile(QPainter& painter, const QRect& clip);

  int tileId_, backgroundId_;
  QImage tile_;
  QSize tileSize_;
  QImage background_;
  QSize backgroundSize_;
  int loadFlags_ = 0;
  QSize scrollSize_;
};

// One control's place in a dialog: its id and top-left corner; a table ends with id -1.
struct DibDialogLayout {
  int id;
  int x;
  int y;
};

class CDibDialog : public QDialog {
 public:
  explicit CDibDialog(int backgroundBitmapId, QWidget* parent = nullptr);
  // Sizes the dialog to its background and places the controls of the table; once, before the first showing.
  virtual bool OnInitDialog();
  void SetLayoutTable(const DibDialogLayout* table) { layout_ = table; }
  void SetLoadFlags(int flags) { loadFlags_ = flags; }
  const DibImage& Background() const { return image_; }
  // The child control of that dialog id; null when none.
  QWidget* GetDlgItem(int id) const;

 protected:
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void LoadBackground();
  int backgroundId_;
  DibImage image_;
  int loadFlags_ = 0;
  const DibDialogLayout* layout_ = nullptr;
  bool initialised_ = false;
};

// The dialog id of any of the kit's or the application's child controls; 0 when it has none.
int DialogIdOf(const QWidget* w);
