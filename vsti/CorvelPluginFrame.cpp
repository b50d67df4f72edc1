/*
 * Keeps the frame in the process-wide list from construction to destruction and moves the
 * main-window role on activation and on close requests. The repaint for a Cakewalk host takes two
 * steps that share a flag and a counter: event() arms it, and the timer's Tick() carries it out
 * later.
 */
#include "vsti/CorvelPluginFrame.h"

#include <QCloseEvent>

#include "app/CorvelFrameList.h"
#include "host/hub/CorvelNexus.h"
#include "vsti/CorvelPluginPrompts.h"

CCorvelPluginFrame::CCorvelPluginFrame(std::unique_ptr<CCorvelDoc> doc) : CMainFrame(std::move(doc)) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  CorvelFrameList::Add(this);
  timer_.setInterval(kTimerMs);
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  timer_.start();
}

CCorvelPluginFrame::~CCorvelPluginFrame() { CorvelFrameList::Remove(this); }

void CCorvelPluginFrame::closeEvent(QCloseEvent* e) {
  CorvelPluginSaveIfModified(Document(), this, saveMemory_);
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

bool CCorvelPluginFrame::event(QEvent* e) {
  const QEvent::Type t = e->type();
  if ((t == QEvent::Show || t == QEvent::Move || t == QEvent::WindowActivate) && Document() && Document()->Hub()) {
    // Every further event restarts the count, so a run of moves ends in one repaint after the
    // last.
    repaintTicks_ = 0;
    repaintPending_ = Document()->Hub()->hostIsCakewalk;
  }
  return CMainFrame::event(e);
}

void CCorvelPluginFrame::Tick() {
  // The first tick after arming only counts to 1; the second reaches 2 and paints.
  if (!repaintPending_ || ++repaintTicks_ < 2) return;
  repaintPending_ = false;
  repaintTicks_ = 0;
  ++fullRepaints_;
  repaint();
}
