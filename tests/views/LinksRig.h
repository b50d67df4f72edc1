/*
 * Prepares links through hub commands before binding the view, so the view starts with the
 * complete list. SetLink and Link go round the view to the stored parameters, while LinksUi finds
 * the bridge that the view is bound to. All commands are submitted with false, which leaves the
 * undo history empty for tests that count its steps.
 */
#pragma once
// A preset of the sine bank with links to a second preset, and the links
// view bound to the preset's links node in a frame window of its own.
#include <QWidget>
#include <vector>

#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CMemoryLinksUiBridge.h"
#include "commands/K7LinkCommands.h"
#include "tests/views/EditorViewRig.h"
#include "views/links/CCorvelLinksView.h"

namespace {
using V = ControlValue;
constexpr uint32_t kEditLink = 16388;

struct LinksRig {
  // Declared before the window, so it outlives the window and the view in it.
  BridgeRig rig;
  QWidget window;
  CCorvelLinksView* view = nullptr;
  explicit LinksRig(int links) {
    FillMemory(rig);
    AddSecondPreset(rig, -12.0f);
    for (int i = 0; i < links; ++i) EXPECT_TRUE(rig.hub->Submit(new K7AddLinkCommand(rig.hub, 0, 1), false));
    if (links > 1) SetLink(1, {{24, V::Float(-6.0f)}, {26, V::Int(7)}, {28, V::Int(36)}, {30, V::Int(84)}});
    window.resize(690, 570);
    view = static_cast<CCorvelLinksView*>(CCorvelLinksView::Class()->create(&window, rig.doc.get()));
    if (view) view->BindNodeView(LinksUi());
  }
  CCorvelUiBridge* LinksUi() {
    CCorvelUiBridge* preset = PresetUi(rig, 0);
    // The links node is looked up among the preset's children, so they have to be populated first.
    if (!preset || !preset->Node()->EnsurePopulated()) return nullptr;
    CorvelNode* node = preset->Node()->FindChildByKind(kNodePresetLinks);
    return node ? rig.map.Find(node) : nullptr;
  }
  void SetLink(uint16_t link, std::vector<ParamRecord> values) {
    EXPECT_TRUE(rig.hub->Submit(new K7SetLinkParametersCommand(rig.hub, 0, link, static_cast<int32_t>(values.size()),
                                                               nullptr, values.data()),
                                false));
  }
  V Link(uint16_t link, int parameter) {
    ParamRecord record{parameter, {}};
    // The command writes its answer into the local record through the pointer.
    EXPECT_TRUE(rig.hub->Submit(new K7GetLinkParametersCommand(rig.hub, 0, link, 1, &record), false));
    return record.value;
  }
};

}  // namespace
