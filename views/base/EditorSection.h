#pragma once
// A section of an editor view: a rectangle with a title, the unit of the
// current-section highlight, the section clipboard, section templates and
// the context menu. Its heading control shows whether it is current.
#include <QRect>
#include <QWidget>
#include <cstdint>

#include "controls/ControlValue.h"

// The control that heads a section. The skinned indicator shows frame 1 for
// the current section and frame 0 otherwise; until the kit's indicator
// exists any widget can head a section through this side of it.
class EditorSectionHeading {
 public:
  virtual ~EditorSectionHeading() = default;
  virtual QWidget* HeadingWindow() = 0;
  // 1 shown as current, 0 not.
  virtual int ShownState() const = 0;
  virtual void SetShownState(int state) = 0;
  // Told first, every time the view highlights, whether its section is current.
  virtual void OnSectionSelected(bool current) { (void)current; }
};

struct EditorSection {
  // View (document) coordinates: client coordinates plus the scroll position.
  QRect rect;
  int titleId = 0;  // 0: untitled, no section templates
  EditorSectionHeading* heading = nullptr;  // not owned; a hidden heading takes no clicks
  int clipboardFormat = 0;  // registered on first use
};

// What the Set-command factory of a view receives per value.
struct ParameterChange {
  int parameter = 0;  // bits 0-15 of the identifier
  ControlValue value;
};

// The views' parameter identifier: the parameter number in bits 0-15, two
// index fields in bits 16-31 and 32-47, a kind of the view's own in 48-63.
// Identifiers of equal upper 48 bits name one object.
constexpr uint64_t MakeEditorParamId(int parameter, uint16_t index1, uint16_t index2, uint16_t kind = 0) {
  return static_cast<uint64_t>(static_cast<uint16_t>(parameter)) | (static_cast<uint64_t>(index1) << 16) |
         (static_cast<uint64_t>(index2) << 32) | (static_cast<uint64_t>(kind) << 48);
}
constexpr int EditorParamNumber(uint64_t id) { return static_cast<int>(id & 0xFFFF); }
constexpr uint16_t EditorParamIndex1(uint64_t id) { return static_cast<uint16_t>((id >> 16) & 0xFFFF); }
constexpr uint16_t EditorParamIndex2(uint64_t id) { return static_cast<uint16_t>((id >> 32) & 0xFFFF); }
constexpr uint64_t EditorParamObject(uint64_t id) { return id >> 16; }
