/*
 * Supplies an editor view with a handful of controls, and the bank, window and mouse input to
 * exercise it. The rig fills the memory, adds a second preset and creates the view, binding it to
 * preset 0 if asked. The view logs each block it is asked to read or set, then turns the request
 * into a preset command. BankPresetValue reads the bank without going through the view, so a test
 * can compare the two.
 */
#include "tests/views/EditorViewRig.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <cmath>

#include "commands/K7ParameterCommands.h"
#include "controls/CorvelSkins.h"
#include "model/CorvelParamIds.h"
#include "model/CorvelPreset.h"
#include "tests/views/WaveformRig.h"

// The bridges' rig asks for its application by this name.
QApplication& BridgeTestApplication() { return ViewsTestApplication(); }

using namespace CorvelParamId;

namespace {
const QColor kPanel(0xdf, 0xe3, 0xe8);
const QColor kInk(0x37, 0x40, 0x4b);
const QColor kAccent(0x4a, 0x7d, 0xb0);

const QRect kTuningSection(10, 10, 250, 110);
const QRect kWindowSection(10, 130, 400, 100);

// The initializer is run for its effect: both skins are registered during static initialization,
// before a test creates a view that names them.
[[maybe_unused]] const bool gSkins = [] {
  CorvelRegisterSkin(kTestBackground, [] {
    QImage image(kTestBackgroundWidth, kTestBackgroundHeight, QImage::Format_RGB32);
    image.fill(kPanel);
    QPainter p(&image);
    p.setPen(QColor(0xb8, 0xc0, 0xca));
    // A one-pixel outline is drawn one pixel wider and higher than its rectangle, so the rectangle
    // is shrunk to keep the line inside the section.
    p.drawRect(kTuningSection.adjusted(0, 0, -1, -1));
    p.drawRect(kWindowSection.adjusted(0, 0, -1, -1));
    return image;
  });
  CorvelRegisterSkin(kTestSliderTrack, [] {
    QImage image(140, 12, QImage::Format_RGB32);
    image.fill(kPanel);
    QPainter p(&image);
    // The groove covers x 4 to 135 of the 140 pixels, leaving four free at either end.
    p.fillRect(QRect(4, 5, 132, 3), kInk);
    return image;
  });
  return true;
}();

uint64_t Id(int parameter, uint16_t preset) { return MakeEditorParamId(parameter, preset, 0); }
}  // namespace

void TestHeading::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), state_ ? kAccent : QColor(0xc8, 0xcf, 0xd8));
  p.setPen(state_ ? Qt::white : kInk);
  p.drawText(rect().adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, title_);
}

TestEditorView::TestEditorView(CCorvelDoc* doc, QWidget* parent, int background)
    : CCorvelEditorView(Class(), doc, parent, background) {
  resize(kTestBackgroundWidth, kTestBackgroundHeight);
}

// The static gives the same descriptor address on each call; its maker is what EditorRig uses to
// create the view.
const CorvelViewClass* TestEditorView::Class() {
  static const CorvelViewClass c{"TestEditorView", &CCorvelEditorView::Make<TestEditorView>};
  return &c;
}

// An unbound view, or one bound to a node that is no memory object, also yields 0, which cannot be
// told from the real preset 0.
uint16_t TestEditorView::Preset() const {
  auto* node = BoundUi() ? dynamic_cast<CorvelMemoryObjectNode*>(BoundUi()->Node()) : nullptr;
  return node ? node->Number() : 0;
}

void TestEditorView::CreateControls() {
  ++creates;
  tuningHeading = new TestHeading(QStringLiteral("Tuning"), this);
  tuningHeading->setGeometry(kTuningSection.x(), kTuningSection.y(), kTuningSection.width(), 18);
  windowHeading = new TestHeading(QStringLiteral("Key Window"), this);
  windowHeading->setGeometry(kWindowSection.x(), kWindowSection.y(), kWindowSection.width(), 18);

  volume = new CCorvelBipolarKnob(this);
  volume->Create(this, QPoint(30, 40), 1001);
  volume->SetRange(ControlValue::Float(-96.0f), ControlValue::Float(10.0f));
  volumeEdit = new CDibLinkedEdit(0, kInk, this);
  volumeEdit->Create(this, QPoint(22, 80), 1002);
  volumeEdit->resize(48, 18);
  transpose = new TipKnob(this);
  transpose->Create(this, QPoint(100, 40), 1003);
  transpose->SetRange(ControlValue::Int(-24), ControlValue::Int(24));
  transposeSlider = new CCorvelSlider(kTestSliderTrack, 0, kSkinSliderThumb, kSkinSliderThumbMask, this);
  transposeSlider->Create(this, QPoint(110, 90), 1004);
  transposeSlider->SetRange(ControlValue::Int(-24), ControlValue::Int(24));
  otherVolume = new CCorvelUnipolarKnob(this);
  otherVolume->Create(this, QPoint(170, 40), 1005);
  otherVolume->SetRange(ControlValue::Float(-96.0f), ControlValue::Float(10.0f));
  unbound = new CCorvelUnipolarKnob(this);
  unbound->Create(this, QPoint(215, 40), 1006);
  unbound->SetRange(ControlValue::Int(0), ControlValue::Int(100));
  // This knob gets no binding in BindParameters, so it is entered as an exclusion.
  Exclusions().insert(unbound);

  windowLow = new CCorvelSlider(kTestSliderTrack, 0, kSkinSliderThumb, kSkinSliderThumbMask, this);
  windowLow->Create(this, QPoint(30, 160), 1007);
  windowLow->SetRange(ControlValue::Int(-1), ControlValue::Int(127));
  windowHigh = new CCorvelSlider(kTestSliderTrack, 0, kSkinSliderThumb, kSkinSliderThumbMask, this);
  windowHigh->Create(this, QPoint(30, 195), 1008);
  windowHigh->SetRange(ControlValue::Int(-1), ControlValue::Int(127));

  // The extras start at y 150 inside the window section, which ends at y 229: a height of 80 just
  // fits, and anything taller sticks out below.
  extras.clear();
  for (int h : extraHeights) {
    auto* w = new QWidget(this);
    w->setGeometry(300, 150, 40, h);
    extras.push_back(w);
  }

  auto tuning = std::make_unique<EditorSection>();
  tuning->rect = kTuningSection;
  tuning->titleId = 1;
  tuning->heading = tuningHeading;
  auto window = std::make_unique<EditorSection>();
  window->rect = kWindowSection;
  window->titleId = 2;
  window->heading = windowHeading;
  MutableSections().push_back(std::move(tuning));
  MutableSections().push_back(std::move(window));
}

// The edit has no parameter binding of its own; this link to the knob is what ties it to the
// volume.
void TestEditorView::ConnectControls() { LinkEdit(volumeEdit, volume); }

void TestEditorView::BindParameters() {
  const uint16_t p = Preset();
  // Bound out of order on purpose: the base reads in ascending identifiers.
  Bindings().Bind(windowHigh, Id(kWindowHigh, p));
  // Same parameter as the volume knob but under otherPreset, so the two identifiers differ
  // whenever that is not the bound preset.
  Bindings().Bind(otherVolume, Id(kPresetVolume, otherPreset));
  Bindings().Bind(volume, Id(kPresetVolume, p));
  Bindings().Bind(transpose, Id(kPresetTranspose, p));
  // Two controls share one identifier here, knob and slider both showing the transpose.
  Bindings().Bind(transposeSlider, Id(kPresetTranspose, p));
  Bindings().Bind(windowLow, Id(kWindowLow, p));
}

// The whole block is read from one preset: the one MarkMixedSelection has put in reading_, or else
// the one named by the first identifier, so ids must hold at least one entry. The request is
// logged before anything can fail, which means refused reads appear in reads too.
bool TestEditorView::ReadValues(const uint64_t* ids, ControlValue* values, int count) {
  const uint16_t preset = reading_ != 0xFFFF ? reading_ : EditorParamIndex1(ids[0]);
  reads.emplace_back(ids, ids + count);
  if (std::find(unreadable.begin(), unreadable.end(), preset) != unreadable.end() || !Processor()) return false;
  std::vector<ParamRecord> records(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) records[static_cast<size_t>(i)].param = EditorParamNumber(ids[i]);
  if (!Processor()->Submit(new K7GetPresetParametersCommand(Processor(), preset, count, records.data()), false))
    return false;
  // The command has filled the records in the order of ids, so values[i] answers ids[i].
  for (int i = 0; i < count; ++i) values[i] = records[static_cast<size_t>(i)].value;
  return true;
}

// The changes are copied into the log, so a test can inspect them after the caller's array is
// gone. Only index1, the preset, reaches the command; index2 is just recorded.
Command* TestEditorView::CreateSetCommand(int count, const ParameterChange* changes, uint16_t index1, uint16_t index2) {
  sets.push_back({std::vector<ParameterChange>(changes, changes + count), index1, index2});
  std::vector<ParamRecord> records;
  for (int i = 0; i < count; ++i) records.push_back({changes[i].parameter, changes[i].value});
  return new K7SetPresetParametersCommand(Processor(), index1, count, records.data());
}

void TestEditorView::MarkMixedSelection() {
  for (uint16_t p : alsoSelected) {
    // The bindings still carry the bound preset's identifiers; while reading_ is set, ReadValues
    // ignores that preset and answers with the values of this one.
    reading_ = p;
    ApplyParameterBlock(Bindings(), true);
  }
  // 0xFFFF means no override; left at p, later reads would keep coming from the last of the other
  // presets.
  reading_ = 0xFFFF;
}

// The final 0 makes the accessor read into v, where AddSecondPreset passes 1 to write from it.
// With no preset in that slot the default value is returned.
ControlValue BankPresetValue(BridgeRig& r, uint16_t preset, int parameter) {
  auto* p = static_cast<CCorvelPreset*>(r.hub->DataManager()->GetBank()->presets->GetAt(preset));
  CorvelValue v;
  if (p) CorvelPresetParamById(*p, parameter, v, 0);
  return v;
}

void AddSecondPreset(BridgeRig& r, float volumeDb) {
  {
    // The bank is changed only within this object's scope, and the refresh follows once the scope
    // has ended, when both presets are in their final state.
    EngineQuiesce change(r.hub, true);
    auto* preset = new CCorvelPreset();
    CorvelValue v = CorvelValue::Float(volumeDb);
    CorvelPresetParamById(*preset, kPresetVolume, v, 1);
    r.hub->DataManager()->GetBank()->presets->ReplaceAt(preset, 1);
    // Preset 0 gets a key window of its own, for the sliders to show.
    auto* first = static_cast<CCorvelPreset*>(r.hub->DataManager()->GetBank()->presets->GetAt(0));
    CorvelValue low = CorvelValue::Int(36), high = CorvelValue::Int(96);
    CorvelPresetParamById(*first, kWindowHigh, high, 1);
    CorvelPresetParamById(*first, kWindowLow, low, 1);
    change.Reattach(true);
  }
  r.Bridge()->OnRefresh();
}

// Null when the preset folder, the numbered node or its bridge is missing.
CCorvelUiBridge* PresetUi(BridgeRig& r, uint16_t preset) {
  CorvelMemoryFolderNode* folder = r.Instrument()->FindMemoryFolder(kTagPreset);
  CorvelNode* node = folder ? folder->FindChildByNumber(preset) : nullptr;
  return node ? r.map.Find(node) : nullptr;
}

// Both presets must be in the bank before the view is bound, because PresetUi looks up existing
// nodes. With bind false the view stays unbound and the test binds it itself.
EditorRig::EditorRig(bool bind) {
  FillMemory(rig);
  AddSecondPreset(rig, -12.0f);
  window.resize(kTestBackgroundWidth, kTestBackgroundHeight);
  view = static_cast<TestEditorView*>(TestEditorView::Class()->create(&window, rig.doc.get()));
  if (bind && view) view->BindNodeView(PresetUi(rig, 0));
}

bool EditorRig::Activate() {
  window.show();
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button) {
  // Qt reports the buttons still down after the event, so a left release carries the left button
  // as its cause but none as held.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Maps f from 0 to 1 onto a 260 degree clockwise sweep around (13, 13) with radius 11, zero
// degrees pointing up. So 0 gives (5, 20), 0.5 gives (13, 2) and 1 gives (21, 20); the cosine is
// subtracted because y grows downwards.
QPoint KnobSweepPoint(double f) {
  const double a = (-130.0 + 260.0 * f) * M_PI / 180.0;
  return QPoint(13 + static_cast<int>(std::lround(std::sin(a) * 11)), 13 - static_cast<int>(std::lround(std::cos(a) * 11)));
}
