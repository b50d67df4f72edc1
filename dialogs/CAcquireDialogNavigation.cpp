// Moving around the source in the acquire dialog: the scroll bars beside
// the waveform, the zoom buttons, the overview, the context menus of the
// time ruler and of the waveform, and the mouse wheel. The displays zoom and
// scroll themselves; these are the dialog's handlers.
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/CorvelCommandTarget.h"
#include "app/CorvelMenuResource.h"
#include "dialogs/CAcquireDialog.h"
#include "views/sampleeditor/CWaveformDisplay.h"
#include "views/sampleeditor/CWaveformHorizontalRuler.h"
#include "views/sampleeditor/CWaveformOverview.h"
#include "views/sampleeditor/CWaveformOverviewRuler.h"
#include "views/sampleeditor/CWaveformVerticalRuler.h"

namespace {
constexpr int kMenuTimeRuler = 924;
constexpr int kMenuWaveform = 925;
constexpr int kVerticalLevelLimit = 9;

// Gives a pixel column inside the widget: a width of 200 allows 0 to 199. The inner max keeps the
// upper bound at 0 for a widget without width, since std::clamp needs bounds in order.
int ClampToWidth(const QWidget* w, int x) { return std::clamp(x, 0, std::max(w->width() - 1, 0)); }
}  // namespace

// One line step is ten times the zoom value, 40 at a zoom of 4, and at least 1 because the zoom
// can be 0. Scroll bar and display receive the same target.
void CAcquireDialog::OnHScroll(int code, int track) {
  const int pos = hscroll_->value();
  const int step = std::max(10 * display_->Zoom(), 1);
  const int target = HorizontalScrollTarget(code, pos, hscroll_->minimum(), hscroll_->maximum(),
                                            hscroll_->pageStep(), step, track);
  hscroll_->setSliderPosition(target);
  display_->SetScrollPosition(target);
}

// The bar counts in 1024 units per 1.0 of level. A line step is the level one pixel covers, in
// those units: a span of 2.0 at gain 1 over 100 pixels gives 20.48, hence 20, and at gain 4 only
// 5.
void CAcquireDialog::OnVScroll(int code, int track) {
  // A display without channel rows or with a gain of 0 falls back to 1, because both values are
  // divisors below.
  const int h = std::max(display_->ChannelRows().empty() ? 1 : display_->ChannelRows().front().Height(), 1);
  const float gain = display_->VerticalGain() > 0.0f ? display_->VerticalGain() : 1.0f;
  const double span = display_->LevelMaximum() - display_->LevelMinimum();
  const int step = std::max(TruncToPixels(span / gain / h * 1024.0), 1);
  const int pos = vscroll_->value();
  const int page = vscroll_->pageStep();
  int target = pos;
  switch (code) {
    case kScrollLineBack: target = pos - step; break;
    case kScrollLineForward: target = pos + step; break;
    case kScrollPageBack: target = pos - page; break;
    case kScrollPageForward: target = pos + page; break;
    case kScrollThumbPosition:
    case kScrollThumbTrack: target = track; break;
    case kScrollToStart: target = vscroll_->minimum(); break;
    case kScrollToEnd: target = vscroll_->maximum(); break;
    default: break;
  }
  target = std::clamp(target, vscroll_->minimum(), vscroll_->maximum());
  vscroll_->setSliderPosition(target);
  // The view is given by its middle, so half a page is added to the position and 1024 stands for
  // level 0. With a page of 512, position 768 gives 0.0 and position 0 gives -0.75. The zoom level
  // is passed back unchanged.
  display_->SetVerticalView(static_cast<float>((target + page / 2 - 1024) / 1024.0), display_->VerticalLevel());
  levelRuler_->OnDisplayScrolled();
}

void CAcquireDialog::OnZoomIn() {
  display_->SetZoom(CWaveformDisplay::ZoomStepFrom(display_->Zoom(), true), false);
  UpdateControls();
}

void CAcquireDialog::OnZoomOut() {
  display_->SetZoom(CWaveformDisplay::ZoomStepFrom(display_->Zoom(), false), false);
  UpdateControls();
}

void CAcquireDialog::OnVerticalZoomIn() {
  const int level = display_->VerticalLevel();
  // Any negative level goes straight to 0 instead of climbing step by step; from there each call
  // adds one, up to the limit of 9.
  display_->SetVerticalZoom(level < 0 ? 0 : std::min(level + 1, kVerticalLevelLimit));
  UpdateControls();
}

void CAcquireDialog::OnVerticalZoomOut() {
  const int level = display_->VerticalLevel();
  // Levels 2 and above drop by one; level 1, 0 and negative ones all end at 0.
  display_->SetVerticalZoom(level >= 2 ? level - 1 : 0);
  UpdateControls();
}

void CAcquireDialog::OnZoomAll() {
  display_->SetZoom(0, false);
  // The vertical view and its ruler are touched only if there is a vertical zoom to undo.
  if (display_->VerticalLevel() != 0) {
    display_->SetVerticalView(0.0f, 0);
    levelRuler_->Update();
  }
  UpdateControls();
}

// --- the overview -----------------------------------------------------------------

void CAcquireDialog::OnOverviewClick(int x) {
  if (!overview_->HasData()) return;
  const int f = overview_->XToFrame(ClampToWidth(overview_, x));
  // Centres the view on the clicked frame. With 2000 frames visible, a click on frame 5000 scrolls
  // to 4000, while a click on frame 500 stops at 0.
  display_->SetScrollPosition(std::max(0, f - display_->VisibleCount() / 2));
  UpdateControls();
}

void CAcquireDialog::OnOverviewDoubleClick() {
  // The zoom has to change first, because VisibleCount() below must already be that of the new
  // zoom for the anchor to land in the middle. While the display follows playback the scroll
  // position is left alone.
  display_->SetZoom(CWaveformDisplay::ZoomStepFrom(display_->Zoom(), true), true);
  if (!display_->FollowingPlay())
    display_->SetScrollPosition(std::max(0, overview_->DragAnchor() - display_->VisibleCount() / 2));
  UpdateControls();
}

// Both edges are clamped, so a band dragged past the overview ends at its border. If both fall on
// the same frame there is no range and the display stays as it is.
void CAcquireDialog::OnOverviewRubberBand() {
  const WaveRect& band = overview_->RubberBand();
  const int f = overview_->XToFrame(ClampToWidth(overview_, band.left));
  const int g = overview_->XToFrame(ClampToWidth(overview_, band.right));
  // A band drawn leftwards shows the same range as one drawn rightwards.
  if (f != g) display_->ShowRange(std::min(f, g), std::max(f, g));
  UpdateControls();
}

// --- context menus ----------------------------------------------------------------

int CAcquireDialog::PrepareContextMenu(QPoint point) {
  // Cleared on each call so that OnContextZoom cannot use the frame or marker of an earlier menu.
  contextFrame_ = -1;
  hasContextMarker_ = false;
  QWidget* under = childAt(point);
  // Also true for a child of the widget. If no child lies under the point, every test fails and
  // the result is 0, which brings up no menu.
  auto within = [under](const QWidget* w) { return under && (under == w || w->isAncestorOf(under)); };
  int menu = 0;
  if (within(timeRuler_) || within(display_)) {
    // The ruler shares the display's frames, so the point is mapped into the display in both
    // cases.
    const int x = display_->mapFrom(this, point).x();
    if (display_->HasData()) contextFrame_ = display_->XToFrame(ClampToWidth(display_, x));
    menu = within(timeRuler_) ? kMenuTimeRuler : kMenuWaveform;
  } else if (within(overview_) || within(strip_)) {
    const int x = overview_->mapFrom(this, point).x();
    if (overview_->HasData()) contextFrame_ = overview_->XToFrame(ClampToWidth(overview_, x));
  }
  WaveformMarker* marker = nullptr;
  int grab = 0;
  if (within(timeRuler_) && timeRuler_->HitTestMarker(timeRuler_->mapFrom(this, point), &marker, &grab, false) &&
      marker) {
    // A copy is kept rather than the pointer, so the choice made later does not depend on the
    // marker staying where it is in memory.
    contextMarker_ = *marker;
    hasContextMarker_ = true;
  }
  return menu;
}

// Returns null for any id other than the two menus, which the caller takes as nothing to show.
// Each action carries its command id as data, and contextMenuEvent reads it back.
std::unique_ptr<QMenu> CAcquireDialog::BuildContextMenu(int menu) {
  if (menu != kMenuTimeRuler && menu != kMenuWaveform) return nullptr;
  auto m = std::make_unique<QMenu>(menu == kMenuTimeRuler ? QStringLiteral("Horizontal ruler")
                                                          : QStringLiteral("Wave Context"));
  const bool source = Source() != nullptr;
  auto add = [&](const char* text, int id, bool enabled) {
    QAction* a = m->addAction(QString::fromUtf8(text));
    a->setData(id);
    a->setEnabled(enabled);
    return a;
  };
  if (menu == kMenuTimeRuler) {
    for (const auto& [text, id, unit] : {std::tuple{"&Samples", kCmdRulerSamples, kTimeUnitFrames},
                                         std::tuple{"Se&conds", kCmdRulerSeconds, kTimeUnitSeconds}}) {
      CorvelCommandUpdate u;
      u.enabled = source;
      u.checked = timeRuler_->Unit() == unit;
      u.radio = true;  // the units are one choice
      CorvelApplyCommandUpdate(add(text, id, source), u);
    }
    m->addSeparator();
  }
  // Zooming in lowers the zoom value, so it needs at least one step left above the minimum;
  // zooming out needs room below the maximum.
  add("&Zoom In", kCmdContextZoomIn, source && display_->Zoom() >= kWaveZoomMin + 1);
  add("Zoom &Out", kCmdContextZoomOut, source && display_->Zoom() < kWaveZoomMax);
  return m;
}

void CAcquireDialog::contextMenuEvent(QContextMenuEvent* e) {
  std::unique_ptr<QMenu> menu = BuildContextMenu(PrepareContextMenu(e->pos()));
  if (!menu) return;
  // exec waits for the user and returns null if the menu is dismissed. The action belongs to the
  // menu, so its data is read while the menu still exists.
  QAction* chosen = menu->exec(e->globalPos());
  update();
  if (!chosen) return;
  switch (chosen->data().toInt()) {
    case kCmdRulerSamples: OnRulerUnit(kTimeUnitFrames); break;
    case kCmdRulerSeconds: OnRulerUnit(kTimeUnitSeconds); break;
    case kCmdContextZoomIn: OnContextZoom(true); break;
    case kCmdContextZoomOut: OnContextZoom(false); break;
    default: break;
  }
}

void CAcquireDialog::OnRulerUnit(int unit) {
  timeRuler_->SetUnit(unit);
  timeRuler_->Update();
}

void CAcquireDialog::OnContextZoom(bool in) {
  if (!Source()) return;
  // A marker under the pointer wins over the bare frame, which puts the marker itself in the
  // middle after zooming.
  const int centre = hasContextMarker_ ? contextMarker_.frame : contextFrame_;
  display_->SetZoom(CWaveformDisplay::ZoomStepFrom(display_->Zoom(), in), true);
  if (!display_->FollowingPlay()) display_->SetScrollPosition(std::max(0, centre - display_->VisibleCount() / 2));
  UpdateControls();
}

// --- the wheel --------------------------------------------------------------------

bool CAcquireDialog::OnWheel(int delta, bool control, QPoint point) {
  const int notches = wheel_.Take(delta);
  // A movement too small for a notch still counts as handled.
  if (notches == 0) return true;
  if (control) {
    // A notch moves three of the line steps used by OnHScroll: 120 at a zoom of 4.
    const int target = hscroll_->value() + notches * std::max(10 * display_->Zoom(), 1) * 3;
    hscroll_->setValue(target);
    display_->SetScrollPosition(target);
    UpdateControls();
    return true;
  }
  const QPoint inDisplay = display_->mapFrom(this, point);
  // Over the waveform the zoom is tied to the frame under the pointer; elsewhere there is no such
  // frame and the plain zoom steps are used.
  if (display_->rect().contains(inDisplay)) {
    if (display_->HasData())
      display_->ZoomStep(display_->XToFrame(ClampToWidth(display_, inDisplay.x())), notches > 0, false);
  } else if (notches > 0) {
    display_->ZoomIn();
  } else {
    display_->SetZoom(CWaveformDisplay::ZoomStepFrom(display_->Zoom(), false), false);
  }
  UpdateControls();
  return true;
}

void CAcquireDialog::wheelEvent(QWheelEvent* e) {
  OnWheel(e->angleDelta().y(), e->modifiers() & Qt::ControlModifier, e->position().toPoint());
  // Accepting the event keeps it from going on to the parent widget.
  e->accept();
}
