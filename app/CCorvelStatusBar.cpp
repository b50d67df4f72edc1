#include "app/CCorvelStatusBar.h"

#include <algorithm>
#include <QElapsedTimer>
#include <QFrame>
#include <QLayout>
#include <QPainter>
#include <QPaintEvent>
#include <cmath>

#include "app/CMemDC.h"
#include "app/CorvelWindowUtils.h"
#include "app/CorvelNodeView.h"
#include "engine/core/CorvelEngine.h"
#include "engine/core/CorvelExecution.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "platform/CorvelPlatform.h"
#include "resources/CorvelResources.h"
#include "samples/CvSampleStreamManager.h"

namespace {
QString Q(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

QString IndicatorString(int id) {
  std::u16string s;
  CorvelLoadString(id, &s);
  return Q(s);
}

// A percentage of a peak time and its scale, rounded half away from zero.
int Percent(int32_t peak, float scale) { return static_cast<int>(std::lround(static_cast<float>(peak) * scale * 100.0f)); }

// Whether tick a is later than tick b, across the counter's wrap.
bool Later(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) > 0; }

QString MeterLabelText(int pane) {
  return pane == CCorvelStatusBar::kPaneCpu ? QStringLiteral("CPU") : QStringLiteral("Disk");
}

// A pane keeps its width while the frame is wide enough and is cut, never
// widening the frame, when it is not.
template <class Base>
class CorvelPane : public Base {
 public:
  CorvelPane(QWidget* parent, int width) : Base(parent), width_(width) {
    this->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  }
  QSize sizeHint() const override { return QSize(width_, Base::sizeHint().height()); }
  QSize minimumSizeHint() const override { return QSize(0, Base::minimumSizeHint().height()); }

 private:
  int width_;
};

class CorvelMeterPane : public CorvelPane<QWidget> {
 public:
  CorvelMeterPane(CCorvelStatusBar* bar, int pane)
      : CorvelPane<QWidget>(bar, CCorvelStatusBar::kMeterWidth), bar_(bar), pane_(pane) {
    // The meter fills its whole pane: a new reading repaints the meter
    // alone, not the bar and the window behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const bool cpu = pane_ == CCorvelStatusBar::kPaneCpu;
    bar_->DrawMeter(&p, rect(), MeterLabelText(pane_),
                    cpu ? bar_->CpuLoad() : bar_->DiskLoad(), cpu ? bar_->CpuOverloaded() : bar_->DiskOverloaded());
  }

 private:
  CCorvelStatusBar* bar_;
  int pane_;
};

const int kIndicatorOfPane[] = {0, kIndicatorMemory, 0, 0, kIndicatorVoices, kIndicatorMidi, kIndicatorChannel,
                                kIndicatorDescription};
}  // namespace

CCorvelStatusBar::CCorvelStatusBar(QWidget* parent)
    : QStatusBar(parent), panes_(kPanes, nullptr), texts_(kPanes), invalidations_(kPanes, 0) {
  setSizeGripEnabled(false);
  // Pane widths are measured in the bar's own font.
  const QFontMetrics m(font());
  const auto widthOf = [&m](const QString& text) { return m.horizontalAdvance(text) + 8; };
  const QString sample[] = {QString(), QStringLiteral("12345 MB"), QString(), QString(), QStringLiteral("999"),
                            IndicatorString(kIndicatorMidi), QStringLiteral("Ch. 32"), QString(24, QLatin1Char('W'))};
  for (int pane = kPaneMemory; pane < kPanes; ++pane) {
    QWidget* w = nullptr;
    if (pane == kPaneCpu || pane == kPaneDisk) {
      w = new CorvelMeterPane(this, pane);
    } else {
      auto* label = new CorvelPane<QLabel>(this, widthOf(sample[pane]));
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      texts_[static_cast<size_t>(pane)] = IndicatorString(kIndicatorOfPane[pane]);
      w = label;
    }
    panes_[static_cast<size_t>(pane)] = w;
    addPermanentWidget(w);
  }
  // A prompt wider than the room the panes leave it takes the description
  // pane's room while it shows: the whole prompt says what an item does,
  // and the description (the node the prompt's menu acts on) comes back with
  // the next message that fits beside it.
  connect(this, &QStatusBar::messageChanged, this, [this](const QString& message) { FitPrompt(message); });
  // The panes' layout would give the bar, and so the frame, its minimum width.
  if (layout()) layout()->setSizeConstraint(QLayout::SetNoConstraint);
  height_ = QStatusBar::sizeHint().height() + 2;
  setFixedHeight(height_);
}

int CCorvelStatusBar::PromptRoom(bool withDescription) const {
  int room = width() - 8;
  for (int pane = kPaneMemory; pane < kPanes; ++pane)
    if (QWidget* w = PaneWidget(pane); w && (pane == kPaneDescription ? withDescription : w->isVisible()))
      room -= w->width() + 4;
  return room;
}

void CCorvelStatusBar::FitPrompt(const QString& message) {
  QWidget* description = PaneWidget(kPaneDescription);
  if (!description) return;
  const bool fits = fontMetrics().horizontalAdvance(message) <= PromptRoom(true);
  if (description->isVisible() != fits) description->setVisible(fits);
}

// Two pixels above the framework's height; panes that do not fit a narrow
// frame are cut at its edge rather than widening it.
QSize CCorvelStatusBar::sizeHint() const { return QSize(0, height_); }
QSize CCorvelStatusBar::minimumSizeHint() const { return QSize(0, height_); }

int32_t CCorvelStatusBar::Now() const {
  if (ticks_) return ticks_();
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return static_cast<int32_t>(clock.elapsed());
}

QString CCorvelStatusBar::PaneText(int pane) const {
  if (pane == 0) return currentMessage();
  if (auto* label = dynamic_cast<QLabel*>(PaneWidget(pane))) return label->text();
  return {};
}

bool CCorvelStatusBar::UpdateMeters(CorvelNexus* hub) {
  CCorvelEngine* engine = hub ? hub->Engine() : nullptr;
  CCorvelDataManager* bank = hub ? hub->DataManager() : nullptr;
  if (!engine || !bank) return false;
  const int changesBefore = invalidations_[kPaneDisk] + voiceSets_;
  const int cpuBefore = cpuLoad_;
  const int32_t now = Now();

  const int cpu = Percent(engine->TakePeakRenderTime(), engine->Budget().blockTimeReciprocal);
  bool red = cpuOverloaded_;
  if (cpu > engine->Budget().limit) {
    red = true;
    cpuOverloadEnd_ = now + kOverloadMs;
  } else if (Later(now, cpuOverloadEnd_)) {
    red = false;
  }
  cpuLoad_ = cpu;
  cpuOverloaded_ = red;
  ShowMeter(kPaneCpu, cpu, red);

  // The bank manager keeps its stream manager also while streaming is off:
  // then nothing streams and the meter stands at 0.
  CCvSampleStreamManager* streams = bank->IsStreaming() ? bank->GetStreamManager() : nullptr;
  const int disk = streams ? streams->TakeDiskPercentage() : 0;
  red = diskOverloaded_;
  if (engine->Execution() && engine->Execution()->TakeStreamMiss()) {
    red = true;
    diskOverloadEnd_ = now + kOverloadMs;
  } else if (Later(now, diskOverloadEnd_)) {
    red = false;
  }
  diskLoad_ = disk;
  diskOverloaded_ = red;
  ShowMeter(kPaneDisk, disk, red);

  const QString voices = QString::number(engine->Execution() ? engine->SoundingVoices() : 0);
  auto* label = static_cast<QLabel*>(PaneWidget(kPaneVoices));
  if (label->text() != voices) {
    label->setText(voices);
    ++voiceSets_;
    label->repaint();
  }
  // An engine with nothing to play wobbles about the first few percent of
  // the CPU meter (a block now and then waits on memory or on the machine):
  // shown, but not movement that asks for a faster tick.
  const bool cpuMoves = std::max(cpuBefore, cpuLoad_) >= kQuietCpuPercent;
  return invalidations_[kPaneDisk] + voiceSets_ != changesBefore || cpuMoves || cpuOverloaded_ || diskOverloaded_ ||
         voices != QLatin1String("0");
}

bool CCorvelStatusBar::SetIndicator(int pane, const QString& text, bool enabled) {
  texts_[static_cast<size_t>(pane)] = text;
  auto* label = static_cast<QLabel*>(PaneWidget(pane));
  const QString shown = enabled ? text : QString();
  if (label->text() == shown) return false;
  label->setText(shown);
  return true;
}

bool CCorvelStatusBar::UpdateIndicators(const std::function<CorvelCommandUpdate(int)>& route) {
  bool changed = false;
  for (const int pane : {kPaneMemory, kPaneMidi, kPaneChannel, kPaneDescription}) {
    const CorvelCommandUpdate u = route(kIndicatorOfPane[pane]);
    changed |= SetIndicator(pane, u.text ? *u.text : texts_[static_cast<size_t>(pane)], u.enabled);
  }
  return changed;
}

const QStaticText& CCorvelStatusBar::MeterLabel(const QString& label) const {
  if (labelFont_ != font()) {
    labelFont_ = font();
    for (QStaticText& t : labels_) t = QStaticText();
  }
  QStaticText& t = labels_[label == QLatin1String("CPU") ? 0 : 1];
  if (t.text() != label) {
    t.setText(label);
    t.setTextFormat(Qt::PlainText);
    t.setPerformanceHint(QStaticText::AggressiveCaching);
    t.prepare(QTransform(), labelFont_);
  }
  return t;
}

int CCorvelStatusBar::MeterBarWidth(const QRect& rect, const QString& label, int load) const {
  const QRect inner = rect.adjusted(1, 1, -1, -1);
  const int start = inner.left() + static_cast<int>(std::ceil(MeterLabel(label).size().width()));
  const int span = inner.right() + 1 - start;
  // Rounded as MulDiv rounds; a load above 100 runs past the pane, cut by the image.
  return static_cast<int>(std::lround(static_cast<double>(load) * span / 100.0));
}

void CCorvelStatusBar::ShowMeter(int pane, int load, bool red) {
  const bool cpu = pane == kPaneCpu;
  QWidget* w = PaneWidget(pane);
  const QString label = MeterLabelText(pane);
  const int k = cpu ? 0 : 1;
  if (red == shownRed_[k] && MeterBarWidth(w->rect(), label, load) == MeterBarWidth(w->rect(), label, shownLoad_[k]))
    return;
  shownLoad_[k] = load;
  shownRed_[k] = red;
  ++invalidations_[pane];
  w->update();
}

void CCorvelStatusBar::DrawMeter(QPainter* painter, const QRect& rect, const QString& label, int load,
                                 bool overloaded) const {
  CMemDC dc(painter, rect);
  dc->fillRect(rect, palette().color(QPalette::Button));
  const QRect inner = rect.adjusted(1, 1, -1, -1);
  const QStaticText& text = MeterLabel(label);
  const QFontMetrics m(font());
  const QRect box(inner.left() + 2, inner.top() + 1, static_cast<int>(std::ceil(text.size().width())), m.height());
  if (overloaded) {
    dc->fillRect(box, QColor(255, 0, 0));
    dc->setPen(QColor(255, 255, 255));
  } else {
    dc->setPen(palette().color(QPalette::ButtonText));
  }
  dc->setFont(font());
  dc->drawStaticText(box.topLeft(), text);
  const int start = inner.left() + box.width();
  const int width = MeterBarWidth(rect, label, load);
  if (width > 0) dc->fillRect(QRect(start, inner.top(), width, inner.height()), palette().color(QPalette::Dark));
}

QString CorvelStatusPaneRules::MemoryText(CorvelNexus* hub) {
  CCorvelDataManager* bank = hub ? hub->DataManager() : nullptr;
  if (!hub || !hub->Engine() || !hub->Execution() || !bank) return {};
  int64_t streaming = 0;
  CCorvelData* data = bank->GetBank();
  if (CCvSampleStreamManager* s = bank->IsStreaming() ? bank->GetStreamManager() : nullptr;
      s && data && data->samples && data->samples->CountPresent() > 0 && gCorvelPlatform)
    streaming = s->GetBufferCount() * static_cast<int64_t>(gCorvelPlatform->GetIoBlockSize());
  return QString::fromStdU16String(FormatByteSize(streaming + bank->GetSampleMemorySize(), 1));
}

bool CorvelStatusPaneRules::OnUpdateCommand(CorvelCommandUpdate* u) {
  switch (u->id) {
    case kIndicatorDescription: {
      CorvelFrameNodeUi* ui = current_ ? current_() : nullptr;
      u->text = ui ? ui->Description() : QString();
      return true;
    }
    case kIndicatorMemory: {
      CorvelNexus* hub = hub_ ? hub_() : nullptr;
      // Measured only when the memory changed; the pane keeps its text between.
      if (hub && hub->memoryChanged) {
        const QString text = MemoryText(hub);
        if (!text.isEmpty()) u->text = text;
        hub->memoryChanged = false;
      }
      return true;
    }
    case kIndicatorMidi: u->enabled = modifier_ && modifier_(); return true;
    default: return false;
  }
}
