#pragma once
// The Store Multisetup dialog: the number to store at (with a spin), the
// name, and the multisetups the memory holds, a click on one taking its
// number and name. A script set by a test answers in place of the dialog.
#include <QDialog>
#include <functional>
#include <string>

class CorvelNode;
class QLineEdit;
class QListWidget;
class QSpinBox;

class CSaveMultisetupDialog : public QDialog {
 public:
  CSaveMultisetupDialog(QWidget* parent, CorvelNode* multisetups);

  void SetNumber(int number);
  void SetName(const std::u16string& name);
  int Number() const;
  std::u16string Name() const;
  // True when the dialog ended with OK.
  bool Run();

  QSpinBox* NumberBox() const { return number_; }
  QLineEdit* NameBox() const { return name_; }
  QListWidget* List() const { return list_; }

  // Returns what Run returns; it may change the number and the name.
  using Script = std::function<bool(CSaveMultisetupDialog&)>;
  static void SetScript(Script script);

 private:
  QSpinBox* number_;
  QLineEdit* name_;
  QListWidget* list_;
};
