#include "vsti/CorvelPluginFrame.h"

#include <QCloseEvent>

#include "app/CorvelFrameList.h"
#include "vsti/CorvelPluginPrompts.h"

CCorvelPluginFrame::CCorvelPluginFrame(std::unique_ptr<CCorvelDoc> doc) : CMainFrame(std::move(doc)) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  CorvelFrameList::Add(this);
}

CCorvelPluginFrame::~CCorvelPluginFrame() { CorvelFrameList::Remove(this); }

void CCorvelPluginFrame::closeEvent(QCloseEvent* e) {
  CorvelPluginSaveIfModified(Document(), this);
  if (CorvelFrameList::MainWindow() == this) {
    CMainFrame* next = nullptr;
    for (CMainFrame* f : CorvelFrameList::Frames())
      if (f != this) {
        next = f;
        break;
      }
    CorvelFrameList::SetMainWindow(next);
  }
  e->ignore();
}

void CCorvelPluginFrame::changeEvent(QEvent* e) {
  CMainFrame::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) CorvelFrameList::SetMainWindow(this);
}
