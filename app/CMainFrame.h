#pragma once
// The main window. It owns the document; closing it deletes the document,
// which saves the settings and stops the engine. Its splitter, browser,
// views, toolbars and status bar come with their own parts of the program.
#include <QMainWindow>
#include <memory>

#include "app/CorvelDoc.h"

class QLabel;

class CMainFrame : public QMainWindow, public CorvelDocView {
 public:
  explicit CMainFrame(std::unique_ptr<CCorvelDoc> doc);
  ~CMainFrame() override;

  CCorvelDoc* Document() const { return doc_.get(); }
  void FitToView();
  void RefreshTitle();
  void OnUpdate(int hint, const CCorvelHint* object) override;
  // Deletes the document once; the window stays until it is destroyed.
  void CloseDocument();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  std::unique_ptr<CCorvelDoc> doc_;
  QLabel* pane_ = nullptr;
};
