#pragma once
// The file and folder dialogs of the bank and import commands. The program's
// filter texts ("Bank Files|*.k7b;*.tqb|...||") become Qt name filters that
// match without regard to case, so BANK.K7B is a bank too. A script set by a
// test answers in place of the dialogs.
#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "browser/bridges/MciPreview.h"

class QCheckBox;
class QPushButton;
class CorvelNexus;
class QWidget;

struct CorvelFileDialogRequest {
  enum Kind { kOpen, kSave, kFolder };
  Kind kind = kOpen;
  QString title;
  QString filter;      // the program's form: description|patterns|...||
  QString defaultExt;  // without the dot
  std::filesystem::path initial;  // a folder, or a file name to propose
  bool multiple = false;
  bool confirmOverwrite = false;  // the dialog asks before a save replaces a file
  CorvelNexus* previewHub = nullptr;  // an open dialog with the audio preview
};
// The chosen paths; empty when the dialog was cancelled.
using CorvelFileDialogScript = std::function<std::vector<std::filesystem::path>(const CorvelFileDialogRequest&)>;
// An empty script puts the real dialogs back.
void CorvelSetFileDialogScript(CorvelFileDialogScript script);
bool CorvelFileDialogScripted();
std::vector<std::filesystem::path> CorvelRunFileDialog(QWidget* owner, const CorvelFileDialogRequest& request);

// "*.k7b" as a glob that ignores case: "*.[kK]7[bB]".
QString CorvelCaseFreePattern(const QString& pattern);
// The name filters of a filter text, each "Description (pattern pattern)".
QStringList CorvelNameFilters(const QString& filter);
// The pattern of filter n (from 1) of a filter text; empty when there is none.
QString CorvelFilterPattern(const QString& filter, int n);

// The save dialog whose file name follows the chosen type: the name's
// extension becomes the first extension of the pattern, and the default
// extension the pattern without its first two characters.
class CAdaptableExtensionFileDialog : public QFileDialog {
 public:
  CAdaptableExtensionFileDialog(QWidget* owner, const CorvelFileDialogRequest& request);
  // name.wav with *.aif;*.aiff gives name.aif and default "aif;*.aiff".
  static QString FollowType(const QString& fileName, const QString& pattern, QString* defaultExt);
  void OnTypeChange(int filterNumber);

 protected:
  QString filter_;
};

// The save-as dialog of banks. A name that names an existing ROM bank is
// refused (message 122); another existing file is overwritten only when the
// user says so (message 183). Either way the dialog stays open for a new name.
class CCorvelSaveBankDialog : public CAdaptableExtensionFileDialog {
 public:
  CCorvelSaveBankDialog(QWidget* owner, const CorvelFileDialogRequest& request);
  // Whether the confirmed name may be written.
  static bool ConfirmName(const std::filesystem::path& path);
  // Runs the dialog (or the script, asked again while it names refused
  // files); the chosen path or none.
  static std::optional<std::filesystem::path> Run(QWidget* owner, const CorvelFileDialogRequest& request);
  // The typed name with the default extension added when it has none.
  std::filesystem::path ChosenPath() const;

 protected:
  void accept() override;
};

// The open dialog of audio files with an audition row below the standard
// controls: Play and Stop preview the selected file through the running
// audition (see MciPreview), and with "Autoplay" on each file plays once it
// is selected. The Autoplay state is the user's, shared by every use.
class CAudioFileDialog : public CAdaptableExtensionFileDialog {
 public:
  static constexpr char16_t kAutoplayValue[] = u"Autoplay";

  CAudioFileDialog(QWidget* owner, const CorvelFileDialogRequest& request, CorvelNexus* hub);
  ~CAudioFileDialog() override;
  // The file selected changed: a file is opened for the preview, anything
  // else (a folder, several files) closes it.
  void OnFileNameChange(const QString& path);
  void OnFileFocused(const QString& path) { OnFileNameChange(path); }
  // Plays the previewed file from its start, also while it plays.
  void OnPlay();
  void OnStop();
  // Stores the check box's state.
  void OnAutoplay();
  int exec() override;
  MciPreview& Preview() { return preview_; }
  QPushButton* PlayButton() const { return play_; }
  QPushButton* StopButton() const { return stop_; }
  QCheckBox* AutoplayBox() const { return autoplay_; }
  static bool ReadAutoplay();

 private:
  void UpdateButtons();
  MciPreview preview_;
  QPushButton* play_ = nullptr;
  QPushButton* stop_ = nullptr;
  QCheckBox* autoplay_ = nullptr;
};

// Chooses a folder.
class CFolderDialog {
 public:
  CFolderDialog(const QString& title, QWidget* owner) : title_(title), owner_(owner) {}
  virtual ~CFolderDialog() = default;
  // 1 when a folder was chosen, 2 otherwise (the path stays as it was).
  int DoModal();
  const std::filesystem::path& Path() const { return path_; }
  void SetRoot(const std::filesystem::path& root) { root_ = root; }
  virtual void OnInitialized() {}
  virtual void OnSelChanged(const std::filesystem::path&) {}
  virtual bool OnValidateFailed(const QString&) { return true; }

 protected:
  // For a subclass that runs a browser of its own.
  void SetPath(const std::filesystem::path& path) { path_ = path; }

 private:
  QString title_;
  QWidget* owner_;
  std::filesystem::path path_;
  std::filesystem::path root_;
};
