#pragma once
// The tracking tip that shows a control's value while the user changes it.
// The owner (an editor view) keeps one tip window for its controls; a
// control adds itself as the tool at the start of a gesture, switches
// tracking on, asks for an update after each change and removes itself when
// the gesture is over.
#include <QLabel>
#include <QPointer>
#include <QString>
#include <cstdint>

// The tool's flag: the tip stands centred over the control rather than by the pointer.
inline constexpr uint32_t TTF_CENTERTIP = 0x0002;

// What a tool gives the tip: its text when the tip asks for it.
class DibTipTool {
 public:
  virtual ~DibTipTool() = default;
  virtual QString NeedTipText() = 0;
  // The window the tip stands by.
  virtual QWidget* TipAnchor() = 0;
};

// The tool record the owner fills; the control only sets or clears TTF_CENTERTIP.
struct DibToolInfo {
  uint32_t flags = 0;
  int toolId = 0;
};

class CDibToolTip : public QLabel {
 public:
  explicit CDibToolTip(QWidget* owner = nullptr);
  void AddTool(DibTipTool* tool, const DibToolInfo* info);
  void DelTool(DibTipTool* tool);
  void TrackActivate(DibTipTool* tool, bool on);
  // Asks the tool for its text again and places the tip.
  void Update();
  DibTipTool* Tool() const { return tool_; }
  bool Tracking() const { return tracking_; }

 private:
  void Place();
  DibTipTool* tool_ = nullptr;
  const DibToolInfo* info_ = nullptr;
  bool tracking_ = false;
};

class QHelpEvent;
// Answers a window's tip event: the text by the pointer, or no tip for an empty text.
void CorvelShowHoverTip(QWidget* owner, const QHelpEvent* help, const QString& text);
