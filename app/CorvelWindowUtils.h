#pragma once
// The rest of the shared window toolkit: the tab view that holds the
// browser's panes, the list header with sort marks, the MIDI port pickers,
// the version text, and the small drawing and text functions the views and
// dialogs share.
#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QLocale>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

class QPainter;
class QTabBar;
class CVostraneMidiSystem;
class CVostraneMidiInputWin;
class CVostraneMidiOutputWin;

// Tabs over a stack of pages: only the chosen page is shown and enabled, and
// it gets UWM_TAB_PAGE_CHANGED when the choice changes.
class CTabView : public QWidget {
 public:
  explicit CTabView(QWidget* parent = nullptr);
  ~CTabView() override;

  // Takes the page; a tab with the title (and the image, unless -1) goes at
  // the end. Every page but the first starts hidden and disabled.
  QWidget* AddPage(QWidget* page, const QString& title, int image = -1);
  void SetImageList(const std::vector<QIcon>& images) { images_ = images; }
  void LayoutTabs();
  // Every tab that wide; 0 makes each as wide as its text.
  void SetTabWidth(int width);
  // Owner-drawn tabs: the style draws each tab's shape, this its label
  // (painter, index, tab rectangle, selected); null goes back to the style's labels.
  void SetTabPainter(std::function<void(QPainter&, int, const QRect&, bool)> draw);
  void OnSelChange(int index);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  QWidget* Page(int index) const;
  int CurrentPage() const;
  QTabBar* TabBar() const { return tabs_; }
  // The area under the tabs that the pages fill.
  QRect DisplayArea() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;  // the border round the pages

 private:
  QTabBar* tabs_;
  std::vector<QWidget*> pages_;
  std::vector<QIcon> images_;
};

// A list header that marks its sort column with a triangle: up for
// ascending, down for descending; no column (-1) uses the full width for text.
class CSortedHeaderCtrl : public QHeaderView {
 public:
  explicit CSortedHeaderCtrl(QWidget* parent = nullptr);
  void SetSort(int column, bool ascending);
  int SortColumn() const { return sortColumn_; }
  bool Ascending() const { return ascending_; }
  // Where the text of a section of that width goes (section coordinates).
  QRect TextRect(int logicalIndex, const QRect& section) const;
  // Tall enough that the triangle between its margins can be seen.
  QSize sizeHint() const override;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  int sortColumn_ = -1;
  bool ascending_ = true;
  int pressed_ = -1;
};

// Combo boxes of the MIDI system's ports; each item's data is its port
// object, which belongs to the MIDI system.
class CMidiInputComboBox : public QComboBox {
 public:
  explicit CMidiInputComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}
  void Fill(const CVostraneMidiSystem* system);
  CVostraneMidiInputWin* Port(int index) const;
};
class CMidiOutputComboBox : public QComboBox {
 public:
  explicit CMidiOutputComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}
  void Fill(const CVostraneMidiSystem* system);
  CVostraneMidiOutputWin* Port(int index) const;
};

// The program's version as the About box shows it.
class CVersionInfo {
 public:
  // From the application's version; false when it has none.
  bool Load();
  // "FileVersion": the version, or an empty text when nothing is loaded.
  QString GetString(const QString& name = QStringLiteral("FileVersion")) const;
  void Free() { block_.clear(); }

 private:
  QString block_;
};

// The drop-down width: the widest item plus the font's widest character, at most maximum.
void SetComboDroppedWidth(QComboBox* combo, int maximum);
// The program's folder, ending with a separator.
std::u16string GetModuleFolder();
// Decimal text with the locale's digit grouping; a locale without grouping
// (the C locale) gives the plain digits.
std::u16string FormatThousands(uint32_t number, const QLocale& locale);
// A byte count in the unit of mode: 1 by size (bytes below 1024, KB below
// 1 MB, MB above, never GB), 2 bytes, 3 KB, 4 MB, 5 GB; 0 gives no text.
// Each unit divides by 1024 truncating, the value grouped as the locale does.
std::u16string FormatByteSize(int64_t size, int mode, const QLocale& locale = QLocale());
// The display name of a file type, from its extension's class under the
// classes root; empty when either key or its default value is missing.
std::u16string GetRegisteredTypeName(const std::u16string& extension);
// A path in folder for a copy of name that does not exist yet: name, then
// "Copy of name", then "Copy (2) of name", "Copy (3) of name", ...
std::filesystem::path MakeCopyName(const std::filesystem::path& folder, const std::u16string& name);
std::filesystem::path MakeCopyName(int folderStringId, const std::u16string& name);
// Blanks appended until the text has at least width characters.
std::u16string PadRight(const std::u16string& text, size_t width);
// True when window lies inside container (not the container itself); false when either is missing.
bool IsDescendantWindow(const QWidget* container, const QWidget* window);

// The icon at size x size, tinted with the selection colour: a quarter when
// highlighted, half otherwise.
void DrawIconBlended(QPainter* painter, QPoint position, int size, bool highlighted, const QIcon& icon);
// The icon greyed as an embossed shape.
void DrawIconDisabled(QPainter* painter, QPoint position, int size, const QIcon& icon);
