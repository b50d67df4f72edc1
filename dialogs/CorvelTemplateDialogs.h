#pragma once
// The two dialogs of the editor views' templates: naming a new template of a
// kind, and the list of a kind's templates in which the user organises them
// (delete, rename, reorder) or picks one to apply.
#include <QDialog>
#include <string>
#include <vector>

class CRestrictedEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The characters no template name may hold.
inline constexpr char16_t kTemplateNameRefused[] = u"?/\\<>:\"|*";

class CSaveTemplateDialog : public QDialog {
 public:
  CSaveTemplateDialog(QWidget* parent, std::u16string kind);
  // The name chosen on OK, without extension.
  const std::u16string& Name() const { return name_; }
  // The kind's names again, as the folder has them now.
  void FillNameList();
  CRestrictedEdit* NameEdit() const { return edit_; }
  QListWidget* NameList() const { return list_; }
  QPushButton* OkButton() const { return ok_; }
  void accept() override;

 protected:
  bool event(QEvent* e) override;

 private:
  void UpdateOk();
  std::u16string name_;
  std::u16string kind_;
  CRestrictedEdit* edit_;
  QListWidget* list_;
  QPushButton* ok_;
};

class CTemplateManagementDialog : public QDialog {
 public:
  enum Mode : bool { kOrganize = false, kSelect = true };
  CTemplateManagementDialog(QWidget* parent, std::u16string kind, Mode mode);
  ~CTemplateManagementDialog() override;

  // Select mode's result: the chosen position, -1 for none.
  int SelectedIndex() const { return selected_; }
  bool Changed() const { return changed_; }
  void FillList();
  void UpdateButtons();
  void Delete();
  void MoveUp() { Move(-1); }
  void MoveDown() { Move(1); }
  // The end of a label edit; false when the new name is refused.
  bool Rename(int row, const QString& newName);
  std::vector<std::u16string> Names() const;
  // The settings path the dialog keeps its size under.
  std::u16string SizePath() const;

  QListWidget* List() const { return list_; }
  QPushButton* DeleteButton() const { return delete_; }
  QPushButton* RenameButton() const { return rename_; }
  QPushButton* UpButton() const { return up_; }
  QPushButton* DownButton() const { return down_; }
  QPushButton* ExploreButton() const { return explore_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  void accept() override;
  void reject() override;

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void Move(int direction);
  void SetChanged();
  void StoreSize();
  int selected_ = -1;
  std::u16string kind_;
  QListWidget* list_;
  QPushButton* delete_;
  QPushButton* rename_;
  QPushButton* up_;
  QPushButton* down_;
  QPushButton* explore_;
  QPushButton* ok_;
  QPushButton* cancel_;
  bool changed_ = false;
  Mode mode_;
  bool sized_ = false;
};

// What the editor views ask through their template seam.
bool CorvelAskTemplateName(QWidget* owner, const std::u16string& kind, std::u16string* name);
int CorvelChooseTemplate(QWidget* owner, const std::u16string& kind, int mode);
