#pragma once
// The two questions about a category text: the filter that narrows a list to
// one category (or none), and the category given to the selected objects,
// chosen from those in use or typed new. The caller collects the categories.
#include <QDialog>
#include <functional>
#include <set>
#include <string>

class QComboBox;
class QListWidget;

class CCategoryFilterDialog : public QDialog {
 public:
  explicit CCategoryFilterDialog(QWidget* parent);
  void accept() override;

  std::u16string category;  // in: the current filter; out: the chosen one, empty for all
  const std::set<std::u16string>* categories = nullptr;
  QListWidget* list_ = nullptr;

  // Fills the list; the modal run does it by itself.
  void Fill();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool filled_ = false;
};

class CEditCategoriesDialog : public QDialog {
 public:
  static constexpr int kMaxCategory = 32;
  explicit CEditCategoriesDialog(QWidget* parent);
  void accept() override;

  std::u16string category;  // in: the objects' common category; out: the one typed or chosen
  const std::set<std::u16string>* categories = nullptr;
  QComboBox* combo_ = nullptr;

  void Fill();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool filled_ = false;
};

// The memory folders' Category command asks through this; a test sets a
// script that plays the user on the filled dialog instead of the modal run.
bool CorvelRunCategoryDialog(QWidget* owner, const std::set<std::u16string>& categories, const std::u16string& start,
                             std::u16string* text);
void CorvelSetCategoryDialogScript(std::function<int(CEditCategoriesDialog&)> script);
