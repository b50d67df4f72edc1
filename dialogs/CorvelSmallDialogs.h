#pragma once
// The one-question dialogs: the tempo map's file dialog with its repeat
// count, the About box, the base name of generated region names and the new
// name of a file. Each caller sets the fields, runs the dialog once and reads
// them back.
#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "browser/bridges/CorvelFileDialogs.h"
#include "dialogs/CorvelDialogFields.h"

class QCheckBox;
class QLabel;
class QTimer;
class CRtfDisplay;

// Save dialog of Export Tempo Map: the file, and how often the tempo changes
// of the selection repeat in it.
class CTempoMapDialog : public CAdaptableExtensionFileDialog {
 public:
  static constexpr int kMaxRepeat = 9999;
  // filter in the program's form ("description|patterns|...||").
  CTempoMapDialog(QWidget* owner, const QString& fileName, const QString& filter);

  int repeatCount = 1;
  QString selectionText = QStringLiteral("??");

  void accept() override;
  // Shows the fields; the modal run does it itself.
  void Fill();

  CRestrictedEdit* repeatEdit_ = nullptr;
  CorvelUpDown* repeatSpin_ = nullptr;
  QLabel* selection_ = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

// Help > About: the program's name and version over its own background; Ctrl
// held on OK rolls the acknowledgements every three seconds.
class CAboutBox : public QDialog {
 public:
  static constexpr int kScrollTimerMs = 3000;
  static constexpr int kScrollLines = 10;
  explicit CAboutBox(QWidget* parent);

  // The version as the large text shows it: up to the second dot.
  static QString ShortVersion(const QString& fileVersion);
  // The build line's three parts: version, word size, build date.
  static QString BuildDate();

  // What OK does: with Ctrl the roll starts (once), without it the box closes.
  void OnOk(bool ctrl);
  // One step of the roll.
  void OnScrollTick();
  bool Scrolling() const;
  int FirstVisibleLine() const;

  CRtfDisplay* large_ = nullptr;
  CRtfDisplay* build_ = nullptr;
  QPushButton* ok_ = nullptr;
  QTimer* timer_ = nullptr;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void FitLargeText();
  int LineHeight() const;
};
// Runs the box behind the program's About command.
void CorvelRunAboutBox(QWidget* owner);

class CGenerateNamesDialog : public QDialog {
 public:
  static constexpr int kMaxBaseName = 24;
  explicit CGenerateNamesDialog(QWidget* parent);
  std::u16string baseName;
  int includeOriginalKey = 0;
  void Fill();
  void accept() override;
  int Run();
  static void SetScript(std::function<int(CGenerateNamesDialog&)> script);

  QLineEdit* name_ = nullptr;
  QCheckBox* originalKey_ = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

class CRenameFileDialog : public QDialog {
 public:
  explicit CRenameFileDialog(QWidget* parent);
  std::u16string name;
  void Fill();
  void accept() override;
  int Run();
  static void SetScript(std::function<int(CRenameFileDialog&)> script);

  QLineEdit* name_ = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};
