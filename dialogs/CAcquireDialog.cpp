/*
 * Runs the modal dialog that takes one source sample from a file, a drop or a recorder and cuts it
 * into regions, shown as list rows and as markers on a waveform. The manager holds the source,
 * while rows and both displays refer to it, so a change of source has to pass through
 * AttachSource, which empties the list and hands the displays the new data. Build creates and
 * connects the widgets, then InitDialog fills them. Button clicks, ruler and waveform
 * notifications and scroll actions lead to the handlers, and UpdateControls derives button and
 * scroll bar states from the result. A timer moves the play cursors.
 */
#include "dialogs/CAcquireDialog.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/BusyCursor.h"
#include "app/CRestrictedEdit.h"
#include "app/CorvelExplorerApp.h"
#include "app/CorvelIcons.h"
#include "browser/bridges/CCorvelInstrumentUiBridge.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "browser/bridges/CorvelFileDialogs.h"
#include "controls/CDibCache.h"
#include "dialogs/CAcquireRecordDialogBase.h"
#include "dialogs/CorvelDialogFields.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"
#include "host/audio/CorvelASIO.h"
#include "host/hub/AcquisitionManager.h"
#include "host/hub/CorvelNexus.h"
#include "host/hub/CorvelSampleAgents.h"
#include "resources/CorvelResources.h"
#include "samples/CorvelSample.h"
#include "views/sampleeditor/CWaveformDisplay.h"
#include "views/sampleeditor/CWaveformHorizontalRuler.h"
#include "views/sampleeditor/CWaveformOverview.h"
#include "views/sampleeditor/CWaveformOverviewRuler.h"
#include "views/sampleeditor/CWaveformVerticalRuler.h"

namespace {
constexpr int kSkinBitmap = 4451;
constexpr int kVerticalLevelLimit = 9;
constexpr int kLockBoxWidth = 20;

// The runner lives in a function-local static, so one setting serves all dialogs of the process.
// It stays empty until SetRecordRunner is called, and OnRecord then does nothing.
CAcquireDialog::RecordRunner& RecordRunnerOf() {
  static CAcquireDialog::RecordRunner runner;
  return runner;
}
CAcquireDialog::TonegrabRunner& TonegrabRunnerOf() {
  static CAcquireDialog::TonegrabRunner runner;
  return runner;
}

// The casts are unchecked: the list may hold no other kind of row than AcquisitionListItem.
int CompareRegions(int32_t column, const ImportListItem* a, const ImportListItem* b, bool descending) {
  return CompareAcquireRows(column, static_cast<const AcquisitionListItem*>(a),
                            static_cast<const AcquisitionListItem*>(b), descending);
}

// A scroll bar's action as the dialog's handlers count it.
int ScrollCodeOf(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return kScrollLineBack;
    case QAbstractSlider::SliderSingleStepAdd: return kScrollLineForward;
    case QAbstractSlider::SliderPageStepSub: return kScrollPageBack;
    case QAbstractSlider::SliderPageStepAdd: return kScrollPageForward;
    // Moving the slider is reported as tracking; kScrollThumbPosition is not produced here.
    case QAbstractSlider::SliderMove: return kScrollThumbTrack;
    case QAbstractSlider::SliderToMinimum: return kScrollToStart;
    case QAbstractSlider::SliderToMaximum: return kScrollToEnd;
    default: return kScrollEnd;
  }
}

// -305 tenths become "-30.5" and -300 becomes "-30.0", so one decimal is shown even for whole
// levels.
QString Tenths(int tenths) { return QString::asprintf("%.1f", tenths * 0.1); }

// Alpha is forced to opaque, whatever transparency the palette colour carries.
uint32_t ArgbOf(const QColor& c) { return 0xFF000000u | (c.rgb() & 0xFFFFFFu); }
}  // namespace

void CAcquireDialog::SetRecordRunner(RecordRunner runner) { RecordRunnerOf() = std::move(runner); }
void CAcquireDialog::SetTonegrabRunner(TonegrabRunner runner) { TonegrabRunnerOf() = std::move(runner); }

CAcquireDialog::CAcquireDialog(CCorvelInstrumentUiBridge* bridge, std::u16string path, bool putOnChannel,
                               QWidget* parent)
    : CorvelMessageWindow<CImportListDialog>(kAcquireColumns, &CompareRegions, parent),
      bridge_(bridge),
      manager_(std::make_unique<AcquisitionManager>(bridge ? bridge->Hub() : nullptr)),
      initialPath_(std::move(path)),
      putOnChannel_(putOnChannel) {
  // No MIDI note auditions a sample of the editor while regions are cut here.
  savedMidiAudition_ = CCorvelExplorerApp::auditionFromMidi;
  // The flag is global to the program. Its old value is saved just before and put back by the
  // destructor, so the two must stay paired.
  CCorvelExplorerApp::auditionFromMidi = false;
  // Build has to come first, as InitDialog uses the widgets it creates.
  Build();
  InitDialog();
}

CAcquireDialog::~CAcquireDialog() {
  CCorvelExplorerApp::auditionFromMidi = savedMidiAudition_;
  // The filter sits on the application and would otherwise still receive events while the dialog
  // is being taken apart.
  qApp->removeEventFilter(this);
  StopTimer();
  // The rows go before the source they point into.
  DeleteAllItems();
  // The child widgets are deleted by the QWidget destructor, after markers_, rulers_ and manager_
  // are gone. The display therefore has to drop its pointers to the markers and rulers here.
  display_->SetMarkerList(nullptr);
  display_->AttachRulers(nullptr);
  // The same holds for the sample data: the displays outlive the manager that holds it.
  display_->SetData(nullptr, 0, 1, nullptr, false);
  overview_->SetData(nullptr, 0, 1, nullptr, false);
}

// An id without a button gives null. Build and UpdateControls use the result unchecked, so an id
// they name must have been created through the button helper.
QPushButton* CAcquireDialog::Button(int id) const {
  auto it = buttons_.find(id);
  return it == buttons_.end() ? nullptr : it->second;
}

void CAcquireDialog::Build() {
  setWindowTitle(QStringLiteral("Acquire / Chop Samples"));
  setObjectName(QStringLiteral("dialog1233"));
  auto button = [this](int id, const char* caption, int icon = 0, int iconSize = 0) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QStringLiteral("button%1").arg(id));
    // QDialog makes its push buttons auto-default, which would let Enter press one of them.
    b->setAutoDefault(false);
    if (icon) {
      const QIcon i = CorvelLoadIcon(icon);
      // If the icon cannot be loaded the caption stays as text. Otherwise it moves to the tooltip,
      // without the "&" that marks the shortcut letter.
      if (!i.isNull()) {
        b->setIcon(i);
        b->setIconSize(QSize(iconSize, iconSize));
        b->setToolTip(b->text().remove(QLatin1Char('&')));
        b->setText(QString());
      }
    }
    // The map is how the rest of the class reaches the button, through Button(id).
    buttons_[id] = b;
    return b;
  };

  overview_ = new CWaveformOverview(this);
  overview_->SetDlgCtrlID(kIdOverview);
  strip_ = new CAcquireDialogOverviewRuler(this);
  strip_->SetDlgCtrlID(kIdOverviewStrip);
  timeRuler_ = new CWaveformHorizontalRuler(this);
  timeRuler_->SetDlgCtrlID(kIdTimeRuler);
  levelRuler_ = new CWaveformVerticalRuler(this);
  levelRuler_->SetDlgCtrlID(kIdLevelRuler);
  display_ = new CWaveformDisplay(false, false, this);
  display_->SetDlgCtrlID(kIdDisplay);
  vscroll_ = new QScrollBar(Qt::Vertical, this);
  vscroll_->setObjectName(QStringLiteral("scroll628"));
  hscroll_ = new QScrollBar(Qt::Horizontal, this);
  hscroll_->setObjectName(QStringLiteral("scroll521"));
  overview_->setFixedHeight(40);
  strip_->setFixedHeight(8);
  timeRuler_->setFixedHeight(30);
  levelRuler_->setFixedWidth(44);
  display_->setMinimumSize(400, 180);

  // The waveform block: strip, overview, time ruler over the display, with
  // the level ruler at its left and the scroll bars and zoom buttons around it.
  auto* wave = new QGridLayout;
  wave->setSpacing(0);
  wave->addWidget(strip_, 0, 1);
  wave->addWidget(overview_, 1, 1);
  wave->setRowMinimumHeight(2, 4);
  wave->addWidget(timeRuler_, 3, 1);
  wave->addWidget(levelRuler_, 4, 0);
  wave->addWidget(display_, 4, 1);
  auto* vside = new QVBoxLayout;
  vside->setSpacing(1);
  vside->addWidget(button(kIdVZoomIn, "Zoom In", kIconZoomIn, 12));
  vside->addWidget(button(kIdVZoomOut, "Zoom Out", kIconZoomOut, 12));
  vside->addWidget(vscroll_, 1);
  wave->addLayout(vside, 4, 2);
  auto* hside = new QHBoxLayout;
  hside->setSpacing(1);
  hside->addWidget(hscroll_, 1);
  hside->addWidget(button(kIdZoomIn, "Zoom In", kIconZoomIn, 12));
  hside->addWidget(button(kIdZoomOut, "Zoom Out", kIconZoomOut, 12));
  hside->addWidget(button(kIdZoomAll, "Zoom All", kIconZoomAll, 12));
  wave->addLayout(hside, 5, 1, 1, 2);
  for (int id : {kIdVZoomIn, kIdVZoomOut, kIdZoomIn, kIdZoomOut, kIdZoomAll}) {
    Button(id)->setFixedHeight(18);
    Button(id)->setMaximumWidth(22);
  }
  wave->setColumnStretch(1, 1);
  wave->setRowStretch(4, 1);

  // The list with the transport, lock and select rows under it.
  auto* transport = new QHBoxLayout;
  transport->addWidget(button(kIdPlay, "Play", kIconAuditionPlay, 16));
  transport->addWidget(button(kIdPlayFromStart, "Play from Start", kIconPlayFromStart, 16));
  transport->addWidget(button(kIdStop, "Stop", kIconAuditionStop, 16));
  transport->addSpacing(12);
  transport->addWidget(button(kIdLockAll, "Lock All"));
  transport->addWidget(button(kIdLockNone, "Lock None"));
  transport->addSpacing(12);
  transport->addWidget(button(kIdSelectAll, "Select All"));
  transport->addWidget(button(kIdSelectNone, "Select None"));
  transport->addStretch(1);
  auto* listSide = new QVBoxLayout;
  list_->setMinimumSize(330, 150);
  listSide->addWidget(list_, 1);
  listSide->addLayout(transport);

  // The gate.
  levelEdit_ = CorvelMakeEdit(this, u"0123456789.-", 5);
  levelEdit_->setObjectName(QStringLiteral("edit612"));
  // The level spin has no buddy edit because it counts tenths while the field shows decibels:
  // position -305 stands for "-30.5". The two are kept in step by hand, unlike the millisecond
  // fields below.
  levelSpin_ = new CorvelUpDown(this, nullptr);
  levelSpin_->setObjectName(QStringLiteral("spin617"));
  preEdit_ = CorvelMakeEdit(this, kCorvelDigits, 3);
  preEdit_->setObjectName(QStringLiteral("edit614"));
  preSpin_ = new CorvelUpDown(this, preEdit_);
  preSpin_->setObjectName(QStringLiteral("spin619"));
  holdEdit_ = CorvelMakeEdit(this, kCorvelDigits, 3);
  holdEdit_->setObjectName(QStringLiteral("edit613"));
  holdSpin_ = new CorvelUpDown(this, holdEdit_);
  holdSpin_->setObjectName(QStringLiteral("spin618"));
  for (QLineEdit* e : {static_cast<QLineEdit*>(levelEdit_), static_cast<QLineEdit*>(preEdit_),
                       static_cast<QLineEdit*>(holdEdit_)})
    e->setFixedWidth(48);
  auto* gate = new QGroupBox(QStringLiteral("Gate"), this);
  auto* gateGrid = new QGridLayout(gate);
  auto gateRow = [&](int row, const char* label, QLineEdit* edit, CorvelUpDown* spin, const char* unit) {
    auto* l = new QLabel(QString::fromUtf8(label), gate);
    // The buddy makes the label's shortcut letter move the focus to its field.
    l->setBuddy(edit);
    gateGrid->addWidget(l, row, 0);
    gateGrid->addWidget(edit, row, 1);
    gateGrid->addWidget(spin, row, 2);
    gateGrid->addWidget(new QLabel(QString::fromUtf8(unit), gate), row, 3);
  };
  gateRow(0, "Le&vel", levelEdit_, levelSpin_, "dB");
  gateRow(1, "&Pre/Post", preEdit_, preSpin_, "ms");
  gateRow(2, "&Hold", holdEdit_, holdSpin_, "ms");
  gateGrid->addWidget(button(kIdApply, "&Apply"), 3, 0, 1, 4);

  auto* side = new QVBoxLayout;
  side->addWidget(button(kIdRecord, "&Record..."));
  side->addWidget(button(kIdLoad, "&Load..."));
  side->addWidget(button(kIdTonegrab, "&Tonegrab..."));
  side->addWidget(gate);
  side->addWidget(button(kIdSetKeys, "Set &Keys"));
  side->addWidget(button(kIdSetNames, "Set &Names..."));
  side->addWidget(button(kIdDelete, "&Delete"));
  side->addStretch(1);
  side->addWidget(button(kIdToSampler, "To &Sampler..."));
  side->addWidget(button(kIdToFiles, "To &Files..."));
  side->addWidget(button(kIdDone, "&Done"));

  auto* bottom = new QHBoxLayout;
  bottom->addLayout(listSide, 1);
  bottom->addLayout(side);
  auto* top = new QVBoxLayout(this);
  top->addLayout(wave, 3);
  top->addLayout(bottom, 2);

  // Commands.
  const std::pair<int, void (CAcquireDialog::*)()> commands[] = {
      {kIdZoomIn, &CAcquireDialog::OnZoomIn},
      {kIdZoomOut, &CAcquireDialog::OnZoomOut},
      {kIdVZoomIn, &CAcquireDialog::OnVerticalZoomIn},
      {kIdVZoomOut, &CAcquireDialog::OnVerticalZoomOut},
      {kIdZoomAll, &CAcquireDialog::OnZoomAll},
      {kIdPlay, &CAcquireDialog::OnPlay},
      {kIdPlayFromStart, &CAcquireDialog::OnPlayFromStart},
      {kIdStop, &CAcquireDialog::OnStop},
      {kIdRecord, &CAcquireDialog::OnRecord},
      {kIdLoad, &CAcquireDialog::OnLoad},
      {kIdTonegrab, &CAcquireDialog::OnTonegrab},
      {kIdApply, &CAcquireDialog::OnApplyGate},
      {kIdSetKeys, &CAcquireDialog::OnSetKeys},
      {kIdSetNames, &CAcquireDialog::OnSetNames},
      {kIdDelete, &CAcquireDialog::DeleteSelectedItems},
      {kIdToSampler, &CAcquireDialog::OnToSampler},
      {kIdToFiles, &CAcquireDialog::OnToFiles},
      {kIdDone, &CAcquireDialog::OnCancel},
  };
  // The handler is copied into the lambda, since the commands array no longer exists when a button
  // is clicked.
  for (const auto& [id, handler] : commands)
    connect(Button(id), &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
  connect(Button(kIdLockAll), &QPushButton::clicked, this, [this] { OnLockAll(true); });
  connect(Button(kIdLockNone), &QPushButton::clicked, this, [this] { OnLockAll(false); });
  connect(Button(kIdSelectAll), &QPushButton::clicked, this, [this] { OnSelectAll(true); });
  connect(Button(kIdSelectNone), &QPushButton::clicked, this, [this] { OnSelectAll(false); });
  levelSpin_->SetStepHandler([this](int) {
    SetThresholdFromTenths(levelSpin_->Pos());
    levelEdit_->setText(Tenths(levelSpin_->Pos()));
  });
  // A typed level takes effect when the field loses the focus, not with each keystroke.
  CorvelOnFocusLost(levelEdit_, [this] { OnLevelEdited(); });
  OnMessage(WM_COMMAND, [this](quintptr w, qintptr l) { return OnCommand(w, l); });
  OnMessage(UWM_ACQUIRE_LIST_CHANGED, [this](quintptr, qintptr) {
    UpdateControls();
    return qintptr{0};
  });

  // The list: a double click plays its row; the first column's label is
  // edited by a click on the current row's name.
  disconnect(list_, &QTreeWidget::itemDoubleClicked, this, nullptr);
  // The existing double-click connection was removed just above, so a double click has this one
  // effect. The index test leaves out items that are not top-level rows.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    if (list_->indexOfTopLevelItem(item) >= 0) OnPlay();
  });
  connect(list_, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* item, int column) {
    // The lock box is the first 20 pixels of the name's cell.
    const QPoint at = list_->viewport()->mapFromGlobal(QCursor::pos());
    // itemPressed brings no position, so the pointer is read and measured from the left edge of
    // the row: 15 pixels in is on the lock box, 20 is not.
    const bool onLockBox = at.x() - list_->visualItemRect(item).left() < kLockBoxWidth;
    OnListClickAt(list_->indexOfTopLevelItem(item), column, onLockBox);
  });
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { OnListStateChanged(); });
  connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { OnListItemChanged(item); });
  // At this signal Qt has already moved sliderPosition but not yet value, so the handler receives
  // the position the user is asking for.
  connect(hscroll_, &QScrollBar::actionTriggered, this,
          [this](int action) { OnHScroll(ScrollCodeOf(action), hscroll_->sliderPosition()); });
  connect(vscroll_, &QScrollBar::actionTriggered, this,
          [this](int action) { OnVScroll(ScrollCodeOf(action), vscroll_->sliderPosition()); });
  // Filtering at the application lets the dialog see the space bar before the focused child does;
  // the destructor removes the filter.
  qApp->installEventFilter(this);
}

void CAcquireDialog::InitDialog() {
  // A second call would reset the gate values and load the initial path again.
  if (initialised_) return;
  initialised_ = true;
  // The ranges are set before a position is written to the spins.
  levelSpin_->SetRange(kGateLevelMinimum, kGateLevelMaximum);
  preSpin_->SetRange(0, kGateMsMaximum);
  holdSpin_->SetRange(0, kGateMsMaximum);
  // The level is in tenths of a decibel, so -300 means -30.0 dB; the other two values are
  // milliseconds.
  Number(u"Gate Level") = -300;
  Number(u"Gate Pre-Post") = 0;
  Number(u"Gate Hold") = 20;
  // If the list cannot be set up, the rest is skipped: no rulers are attached, no initial file is
  // loaded and the timer does not start.
  if (!InitListDialog()) return;
  list_->setColumnCount(kImportListColumns);

  rulers_[kTimeRulerId] = timeRuler_;
  rulers_[kLevelRulerId] = levelRuler_;
  rulers_[kOverviewStripId] = strip_;
  timeRuler_->SetUnit(kTimeUnitFrames);
  timeRuler_->Update();
  levelRuler_->SetUnit(kLevelUnitDecibels);
  levelRuler_->Update();
  // The ruler gets the same margin that ClampRegionEdge uses by default, so dragged and typed
  // edges follow one limit of 8 frames.
  timeRuler_->SetLoopMargin(kRegionMargin);

  for (CWaveformDisplay* d : {display_, static_cast<CWaveformDisplay*>(overview_)})
    d->SetSkin(kSkinBitmap, CDibCache::Acquire(kSkinBitmap, 0));
  // The display is given the addresses of two members, which is why the destructor detaches both.
  display_->AttachRulers(&rulers_);
  display_->SetMarkerList(&markers_);
  strip_->SetOverview(overview_);

  QFont rulerFont = font();
  // pointSizeF is negative for a font set in pixels, hence the two paths here and below. A 9-point
  // font is scaled to 7.71 and rounded to 8.
  const qreal size = rulerFont.pointSizeF() > 0 ? rulerFont.pointSizeF() : rulerFont.pixelSize();
  const qreal scaled = std::round(size * 6.0 / 7.0);
  if (rulerFont.pointSizeF() > 0)
    rulerFont.setPointSizeF(scaled);
  else
    rulerFont.setPixelSize(static_cast<int>(scaled));
  timeRuler_->setFont(rulerFont);
  levelRuler_->setFont(rulerFont);
  ApplyColours();

  UpdateControls();
  display_->SetZoom(0, false);
  // Reads the threshold back from the display, so that field and spin agree with what is drawn.
  OnLevelDragged();
  setAcceptDrops(true);

  // The error_code overload reports a bad path as "not a file" instead of throwing; the dialog
  // then opens without a source.
  if (!initialPath_.empty()) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::path(initialPath_), ec))
      LoadSource(std::filesystem::path(initialPath_));
  }
  StartTimer();
}

// Spontaneous show events come from the window system, for example when a minimised window
// returns. They do not refit the waveform, so the user's zoom survives.
void CAcquireDialog::showEvent(QShowEvent* e) {
  CImportListDialog::showEvent(e);
  // The source was fitted before the window had its size.
  if (Source() && !e->spontaneous()) display_->ZoomToFit();
  FitOverview();
  UpdateControls();
}

// The scroll bar's page depends on how many frames fit the display, so a new size needs
// UpdateControls as well as a refitted overview.
void CAcquireDialog::resizeEvent(QResizeEvent* e) {
  CImportListDialog::resizeEvent(e);
  FitOverview();
  UpdateControls();
}

void CAcquireDialog::FitOverview() {
  // The overview always shows the whole source, from its first frame.
  overview_->FitWhole(false);
  strip_->update();
}

void CAcquireDialog::changeEvent(QEvent* e) {
  // Until initialised_ is set the rulers may not exist yet, and ApplyColours would use them.
  if (e->type() == QEvent::PaletteChange && initialised_) ApplyColours();
  CImportListDialog::changeEvent(e);
}

void CAcquireDialog::ApplyColours() {
  const uint32_t text = ArgbOf(palette().color(QPalette::ButtonText));
  // The comparison avoids a repaint when the palette change left the text colour as it was.
  if (timeRuler_->Colour() != text) {
    timeRuler_->SetColour(text);
    timeRuler_->update();
  }
  if (levelRuler_->Colour() != text) {
    levelRuler_->SetColour(text);
    levelRuler_->update();
  }
  // The gate's waveform colours: the selection in pale yellow, its waveform pale pink; the rows
  // are parted in the shadow colour of the desktop's scheme. Each display repaints only on a change.
  const QColor shadow = palette().color(QPalette::Dark);
  // The waveform colours carry red in the lowest byte, the reverse of ArgbOf: red 0x10, green 0x20
  // and blue 0x30 give 0x302010.
  const int32_t separator = shadow.red() | (shadow.green() << 8) | (shadow.blue() << 16);
  display_->SetColour(WaveColour::SelectionActive, 0xA7FFFE);
  display_->SetColour(WaveColour::SelectedWaveActive, 0xCFCFF1);
  for (CWaveformDisplay* d : {display_, static_cast<CWaveformDisplay*>(overview_)}) d->SetColour(WaveColour::Separator, separator);
  overview_->SetColour(WaveColour::HalfLevel, -1);
}

// --- settings and level ---------------------------------------------------------

void CAcquireDialog::ControlsToMap() {
  // The level is taken from the spin because the field shows decibels, while the two millisecond
  // values are read through the spins' buddy fields.
  Number(u"Gate Level") = levelSpin_->Pos();
  Number(u"Gate Pre-Post") = preSpin_->PosFromBuddy();
  Number(u"Gate Hold") = holdSpin_->PosFromBuddy();
}

void CAcquireDialog::MapToControls() {
  levelSpin_->SetPos(Number(u"Gate Level"));
  preSpin_->SetPos(Number(u"Gate Pre-Post"));
  holdSpin_->SetPos(Number(u"Gate Hold"));
  // Text and threshold are taken from the spin after SetPos, not from the map, so all three show
  // the value the spin really holds.
  levelEdit_->setText(Tenths(levelSpin_->Pos()));
  SetThresholdFromTenths(levelSpin_->Pos());
}

void CAcquireDialog::SetThresholdFromTenths(int tenths) {
  const float threshold = GateThresholdFromTenths(tenths);
  // Equal tenths produce the identical float, so the exact comparison is enough to spare the
  // rulers a needless refresh.
  if (threshold == display_->ZeroThreshold()) return;
  display_->SetZeroThreshold(threshold);
  display_->RefreshRulers();
}

bool CAcquireDialog::OnLevelSpin(int delta) {
  const int next = levelSpin_->Pos() + delta;
  // A step past the end is refused as a whole, not shortened: from -955 a delta of -10 changes
  // nothing and returns false.
  if (next < kGateLevelMinimum || next > kGateLevelMaximum) return false;
  levelSpin_->SetPos(next);
  SetThresholdFromTenths(next);
  levelEdit_->setText(Tenths(next));
  return true;
}

void CAcquireDialog::OnLevelEdited() {
  // The typed number is limited to -96.0..0.0 with one decimal, then turned into the tenths that
  // the spin and threshold share: -12.3 becomes -123.
  const double db = ClampEditReal(levelEdit_, -96.0, 0.0, 1);
  const int tenths = DecibelsToTenths(db);
  SetThresholdFromTenths(tenths);
  levelSpin_->SetPos(tenths);
}

// The way back from display to controls. The threshold itself is not written again, so a dragged
// level keeps its exact value while the field and spin show it rounded to a tenth.
void CAcquireDialog::OnLevelDragged() {
  const double db = GateDecibelsFromThreshold(display_->ZeroThreshold());
  levelEdit_->setText(QString::asprintf("%.1f", db));
  levelSpin_->SetPos(DecibelsToTenths(db));
}

// --- notifications --------------------------------------------------------------

qintptr CAcquireDialog::OnCommand(quintptr wParam, qintptr) {
  const int id = CommandControlId(wParam);
  const int code = CommandCode(wParam);
  // The notification carries no position, so the x coordinate comes from the current pointer,
  // converted to the widget's own pixels.
  const auto pointerX = [](QWidget* w) { return w->mapFromGlobal(QCursor::pos()).x(); };
  switch (id) {
    case kIdLevelRuler:
      if (code == kRulerDragChanged) OnLevelDragged();
      break;
    case kIdTimeRuler:
      // A marker drag arrives as begin, changes and end; the three handlers each cover one phase.
      if (code == kRulerDragBegin) OnMarkerGrabbed();
      if (code == kRulerDragChanged) OnMarkerMoved();
      if (code == kRulerDragEnd) OnMarkerReleased();
      break;
    case kIdDisplay:
      if (code == kWaveSelectionEnd) OnSelectionEnded();
      if (code == kWaveDoubleClick) OnWaveformDoubleClick(pointerX(display_));
      if (code == kWaveZoomChanged || code == kWaveVerticalZoomChanged) UpdateControls();
      break;
    case kIdOverview:
      if (code == kWaveCursorPlaced) OnOverviewClick(pointerX(overview_));
      if (code == kWaveDoubleClick) OnOverviewDoubleClick();
      if (code == kWaveRubberBandEnd) OnOverviewRubberBand();
      break;
    default: break;
  }
  return 0;
}

// Recomputes button and scroll bar states from the display, list and source instead of tracking
// single changes, so it can be called after any of them.
void CAcquireDialog::UpdateControls() {
  const bool source = Source() != nullptr;
  const int zoom = display_->Zoom();
  Button(kIdZoomIn)->setEnabled(zoom >= kWaveZoomMin + 1);
  Button(kIdZoomOut)->setEnabled(zoom < kWaveZoomMax);
  // Vertical zoom has the levels 0 to 9: zooming in stops at 9, zooming out at 0.
  Button(kIdVZoomIn)->setEnabled(display_->VerticalLevel() < kVerticalLevelLimit);
  Button(kIdVZoomOut)->setEnabled(display_->VerticalLevel() > 0);

  const int frames = display_->HasData() ? display_->FrameCount() : 0;
  // The page cannot exceed the source, which keeps the scroll range from turning negative when
  // everything is visible.
  const int page = std::min(frames, display_->VisibleCount());
  // Signals are held back so that setting range and value from here is not reported as a change
  // made by the user.
  hscroll_->blockSignals(true);
  // With 1000 frames and 300 visible the bar runs from 0 to 700, the last first frame that still
  // fills the display.
  hscroll_->setRange(0, std::max(0, frames - page));
  hscroll_->setPageStep(std::max(page, 1));
  hscroll_->setSingleStep(std::max(1, 10 * zoom));
  hscroll_->setValue(display_->FirstVisibleFrame());
  hscroll_->setEnabled(frames > 0);
  hscroll_->blockSignals(false);

  // A gain of zero or less is replaced by 1 before it is used as a divisor.
  const float gain = display_->VerticalGain() > 0.0f ? display_->VerticalGain() : 1.0f;
  // The bar counts 1024 steps per unit of level. Levels from -1 to 1 at gain 1 fill the whole 2048
  // and leave no range; at gain 4 the page is 512 and the range 0 to 1536.
  const int vpage = std::clamp(
      TruncToPixels((display_->LevelMaximum() - display_->LevelMinimum()) / gain * 1024.0), 1, 2048);
  vscroll_->blockSignals(true);
  vscroll_->setRange(0, 2048 - vpage);
  vscroll_->setPageStep(vpage);
  // Half a page is taken off because the bar's value is the edge of the view, not its middle:
  // offset 0 with a page of 512 gives 768, which centres the thumb.
  vscroll_->setValue(1024 - TruncToPixels(-display_->VerticalOffset() * 1024.0) - vpage / 2);
  vscroll_->setEnabled(display_->VerticalLevel() > 0);
  vscroll_->blockSignals(false);

  const int rows = ItemCount();
  const int selected = static_cast<int>(list_->selectedItems().size());
  // Play needs exactly one selected row, whereas deleting and setting keys or names work on
  // several.
  Button(kIdPlay)->setEnabled(source && selected == 1);
  for (int id : {kIdPlayFromStart, kIdStop, kIdApply}) Button(id)->setEnabled(source);
  for (int id : {kIdToSampler, kIdToFiles, kIdLockAll, kIdLockNone, kIdSelectAll, kIdSelectNone})
    Button(id)->setEnabled(rows > 0);
  for (int id : {kIdDelete, kIdSetKeys, kIdSetNames}) Button(id)->setEnabled(selected > 0);
}

// --- the source -----------------------------------------------------------------

CCorvelSample* CAcquireDialog::Source() const { return manager_->SourceSample(); }

uint32_t CAcquireDialog::EngineRate() const {
  CorvelNexus* hub = bridge_ ? bridge_->Hub() : nullptr;
  // The engine's rate comes first, then the source's own, then 44100, so the result is above zero
  // even with neither bridge nor source.
  if (hub && hub->Engine() && hub->Engine()->SampleRate() > 0) return static_cast<uint32_t>(hub->Engine()->SampleRate());
  // Without an engine the source's own rate counts its frames.
  if (CCorvelSample* s = Source(); s && s->GetRate() > 0) return s->GetRate();
  return 44100;
}

void CAcquireDialog::AttachSource(bool recordingUnprocessed) {
  // The old rows go first, since they refer to the source that is being replaced.
  DeleteAllItems();
  CCorvelSample* s = Source();
  // A sample without frames is treated like no sample: the displays get a null pointer, zero
  // frames and one channel.
  const float* left = s && s->GetFrameCount() > 0 ? s->GetLeftFloats() : nullptr;
  const bool stereo = left && s->IsStereo();
  const float* right = stereo ? s->GetRightFloats() : nullptr;
  const uint32_t frames = left ? static_cast<uint32_t>(s->GetFrameCount()) : 0;
  // A stereo sample that yields no right channel is shown as mono, so two channels are not
  // announced with a null pointer.
  const uint32_t channels = stereo && right ? 2 : 1;
  for (CWaveformDisplay* d : {display_, static_cast<CWaveformDisplay*>(overview_)})
    d->SetData(left, frames, channels, right, false);
  display_->SetScrollPosition(0);
  FitOverview();
  display_->ZoomToFit();
  const int rate = static_cast<int>(EngineRate());
  if (rate != timeRuler_->SampleRate()) {
    timeRuler_->SetSampleRate(rate);
    // Frame numbers do not depend on the rate, so the ruler is rebuilt just when it shows seconds.
    if (timeRuler_->Unit() == kTimeUnitSeconds) timeRuler_->Update();
  }
  // The numbering of new regions starts over at 1 with a new source.
  AcquisitionListItem::ResetRegionCounter(1);
  recordingUnprocessed_ = recordingUnprocessed;
  // The list was emptied above, so no region is left that could be unsaved.
  regionsUnsaved_ = false;
  UpdateControls();
}

bool CAcquireDialog::LoadSource(const std::filesystem::path& file) {
  // Until AttachSource has run, rows and displays still refer to the earlier sample, so nothing
  // that repaints or handles events may come between the two calls.
  const bool ok = LoadAuditionSampleFromFile(&manager_->Holder(), file) != nullptr;
  // A failed load has released the source already: the displays and rows
  // must let it go too.
  AttachSource(false);
  return ok;
}

// Takes over a sample made elsewhere. The rows are removed before SetSourceSample replaces the
// sample they refer to; AttachSource then gives the displays the new one.
void CAcquireDialog::AdoptSource(std::unique_ptr<CCorvelSample> sample, bool recordingUnprocessed) {
  DeleteAllItems();
  manager_->SetSourceSample(std::move(sample));
  AttachSource(recordingUnprocessed);
}

bool CAcquireDialog::AskDiscard() {
  int message = 0;
  // Unsaved regions take precedence, so a single question is asked even when the recording is
  // unprocessed too.
  if (regionsUnsaved_)
    message = kMsgUnsavedRegions;
  else if (recordingUnprocessed_)
    message = kMsgRecordingUnprocessed;
  if (!message) return true;
  // No is both the default and the cancel answer, so dismissing the box keeps the work.
  return CorvelShowMessage(message, CorvelSystemIcon::kQuestion,
                           {kIdsYes, kIdsNo | kMsgBoxDefault | kMsgBoxCancel}) == static_cast<int>(kIdsYes);
}

void CAcquireDialog::OnLoad() {
  // The question comes before the file dialog; refusing it leaves the source and regions
  // untouched.
  if (!AskDiscard()) return;
  CorvelFileDialogRequest r;
  r.kind = CorvelFileDialogRequest::kOpen;
  r.title = QString::fromStdU16String(CorvelString(252));
  r.filter = QString::fromStdU16String(CorvelString(240));
  r.initial = CCorvelInstrumentUiBridge::SettingsFolderValue(u"Import Directory", u"");
  r.previewHub = bridge_ ? bridge_->Hub() : nullptr;
  const std::vector<std::filesystem::path> chosen = CorvelRunFileDialog(this, r);
  if (chosen.empty() || chosen.front().empty()) return;
  BusyCursor busy;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(chosen.front(), ec)) return;
  // The folder is remembered after a successful load, so a file that cannot be read does not
  // change where the dialog opens next.
  if (LoadSource(chosen.front()))
    CCorvelInstrumentUiBridge::WriteSettingsFolderValue(u"Import Directory", chosen.front().parent_path());
}

void CAcquireDialog::OnDropFiles(const std::vector<std::u16string>& paths) {
  if (!AskDiscard()) return;
  BusyCursor busy;
  for (const std::u16string& p : paths) {
    // The first path that passes the probe is loaded and the rest are ignored. If none passes, the
    // present source stays.
    if (!ProbeSampleFile(p, true)) continue;
    LoadSource(std::filesystem::path(p));
    return;
  }
}

void CAcquireDialog::dragEnterEvent(QDragEnterEvent* e) {
  // Any URL is accepted while dragging; dropEvent later picks out the local files.
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CAcquireDialog::dropEvent(QDropEvent* e) {
  std::vector<std::u16string> paths;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdU16String());
  // The drop is accepted before OnDropFiles, which may stop to ask about unsaved work.
  e->acceptProposedAction();
  OnDropFiles(paths);
}

bool CAcquireDialog::HasInputs() const {
  CorvelNexus* hub = bridge_ ? bridge_->Hub() : nullptr;
  // Inputs are counted in stereo pairs, so 5 channels make 2 pairs and the odd one is not tested.
  // One available pair is enough.
  const int pairs = hub && hub->Asio() ? hub->Asio()->InputChannels() / 2 : 0;
  for (int p = 0; p < pairs; ++p)
    if (RecordInputAvailable(hub, p, nullptr)) return true;
  return false;
}

bool CAcquireDialog::MayRecord() {
  // Inputs are checked first, so the user is not asked to give up work for a recording that cannot
  // start.
  if (!HasInputs()) {
    CorvelShowMessage(kMsgNoInputs, CorvelSystemIcon::kWarning, {kIdsOk | kMsgBoxDefault | kMsgBoxCancel});
    return false;
  }
  return AskDiscard();
}

// A new take frees the source while the recorder still runs, and this
// dialog may repaint behind it: the rows, markers and displays let the
// source go first (the list is emptied afterwards in any case).
void CAcquireDialog::LetGoOfSource() {
  // This clears what looks at the source; the manager keeps the sample itself until something
  // replaces it.
  DeleteAllItems();
  for (CWaveformDisplay* d : {display_, static_cast<CWaveformDisplay*>(overview_)})
    d->SetData(nullptr, 0, 1, nullptr, false);
}

void CAcquireDialog::RunRecorder(const RecordRunner& runner) {
  if (!MayRecord()) return;
  // With the timer stopped no tick asks for the play position during the run; it starts again once
  // the source is attached.
  StopTimer();
  LetGoOfSource();
  // Below, the result is combined with the earlier recordingUnprocessed_. A cancelled run
  // therefore does not clear the mark, and an older unprocessed take still asks before it is
  // dropped.
  const bool recorded = runner(this, manager_.get());
  update();
  // The list is emptied even when nothing was recorded.
  AttachSource(recorded || recordingUnprocessed_);
  StartTimer();
}

// The plug-in build has neither recorder: the buttons stay and do nothing.
void CAcquireDialog::OnRecord() {
  if (RecordRunnerOf()) RunRecorder(RecordRunnerOf());
}

void CAcquireDialog::OnTonegrab() {
  // The runner is tested first, so without one the button shows no message and no question.
  if (!TonegrabRunnerOf() || !MayRecord()) return;
  StopTimer();
  LetGoOfSource();
  const TonegrabOutcome outcome = TonegrabRunnerOf()(this, manager_.get());
  update();
  // The timer is restarted after this returns, so it stays off through the sampler step that a
  // whole run leads to.
  TakeTonegrabRun(outcome);
  StartTimer();
}

void CAcquireDialog::TakeTonegrabRun(const TonegrabOutcome& outcome) {
  if (!outcome.wholeRun) {
    // A run stopped early leaves a take whose notes cannot be told apart:
    // it becomes the source uncut, and a fresh one still asks before it goes.
    AttachSource(outcome.recorded || recordingUnprocessed_);
    return;
  }
  // The source has to be attached before the regions are built, because AttachSource empties the
  // list.
  AttachSource(true);
  BuildTonegrabRegions();
  Invalidate();
  // A whole run leads straight on to the sampler step, with no further click.
  OnToSampler();
}

// --- playback -------------------------------------------------------------------

bool CAcquireDialog::IsPlaying() const {
  CorvelNexus* hub = bridge_ ? bridge_->Hub() : nullptr;
  // Comparing the auditioned sample with the source keeps an audition started elsewhere from
  // counting as this dialog's playback.
  return hub && CorvelCurrentAuditionSample() && Source() && CorvelCurrentAuditionSample() == Source() &&
         hub->Execution() && hub->Execution()->AuditionActive();
}

void CAcquireDialog::OnPlay() {
  // The button works as a toggle: while the source sounds, it stops it and starts nothing.
  if (IsPlaying()) {
    manager_->Stop();
    return;
  }
  for (int i = 0; i < ItemCount(); ++i)
    if (AcquisitionListItem* row = Region(i); row && Entry(i)->isSelected()) {
      // Playback covers the first selected row; the return leaves out further ones.
      manager_->PlayRange(row->Start(), row->End());
      return;
    }
}

void CAcquireDialog::OnPlayFromStart() {
  if (IsPlaying()) {
    manager_->Stop();
    return;
  }
  if (CCorvelSample* s = Source()) manager_->PlayRange(0, s->GetFrameCount());
}

void CAcquireDialog::OnStop() {
  if (!IsPlaying()) return;
  manager_->Stop();
  // The main display loses its cursor at once; the overview's goes with the next timer tick.
  display_->SetPlayCursor(-1, false);
}

void CAcquireDialog::StartTimer() {
  // timer_ is 0 when no timer runs, so repeated starts do not leave a second timer behind.
  if (!timer_) timer_ = startTimer(kTimerMs);
}

void CAcquireDialog::StopTimer() {
  if (timer_) killTimer(timer_);
  timer_ = 0;
}

void CAcquireDialog::timerEvent(QTimerEvent* e) {
  if (e->timerId() == timer_) {
    OnTimer();
    return;
  }
  CImportListDialog::timerEvent(e);
}

void CAcquireDialog::OnTimer() {
  // Position -1 takes the cursor off both displays, which also clears it when playback ends by
  // itself.
  const int position = IsPlaying() ? static_cast<int>(manager_->GetPosition()) : -1;
  display_->SetPlayCursor(position, false);
  overview_->SetPlayCursor(position, false);
}

bool CAcquireDialog::HandleSpace(QKeyEvent* e, bool down) {
  if (e->key() != Qt::Key_Space || (e->modifiers() & Qt::ShiftModifier)) return false;
  QWidget* focus = QApplication::focusWidget();
  // Space is left to fields that accept it as text, and to focus in another window.
  if (!focus || focus->window() != this || EditAcceptsSpace(focus)) return false;
  if (down) {
    // Repeats from a held key are not acted on here, as they would switch playback on and off in
    // turn.
    if (e->isAutoRepeat()) return false;
    spaceDown_ = true;
    if (e->modifiers() & Qt::ControlModifier)
      OnPlayFromStart();
    else
      OnPlay();
    return true;
  }
  // A release is swallowed just when its press was handled here, so a focused button does not see
  // half of a key stroke.
  if (!spaceDown_ || e->isAutoRepeat()) return false;
  spaceDown_ = false;
  return true;
}

bool CAcquireDialog::eventFilter(QObject* watched, QEvent* e) {
  // The filter sees the events of the whole application, so it limits itself to key events for
  // widgets of this window while it is active.
  if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this && isActiveWindow()) {
    if (HandleSpace(static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyPress)) return true;
  }
  return CImportListDialog::eventFilter(watched, e);
}

void CAcquireDialog::keyPressEvent(QKeyEvent* e) {
  // Enter in a field does not close the dialog: it has no OK path.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
  CImportListDialog::keyPressEvent(e);
}

void CAcquireDialog::OnCancel() {
  // Refusing the question leaves the dialog open and saves nothing. Otherwise the controls are
  // copied to the map first, as Save comes after it.
  if (!AskDiscard()) return;
  ControlsToMap();
  Save();
  // Naming QDialog calls that version directly, without going through an override of reject.
  QDialog::reject();
}

void CAcquireDialog::Invalidate() {
  // update schedules repaints and does not draw at once, so several calls in a row can merge into
  // one.
  display_->update();
  timeRuler_->update();
  update();
}

void CorvelRunAcquireDialog(QWidget* owner, CCorvelInstrumentUiBridge* bridge, const std::u16string& file,
                            bool putOnChannel) {
  // The dialog lives on the stack and exec returns when it closes, so its destructor restores the
  // MIDI audition flag before this function returns.
  CAcquireDialog dialog(bridge, file, putOnChannel, owner);
  dialog.exec();
}
