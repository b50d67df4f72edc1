// The voice zones view's context menus: a right click on each kind of place
// opens that place's menu, chooses the row it lands on, shows each item's
// state, and a pick runs its command in the view or the preset's bridge.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPixmap>
#include <filesystem>

#include "browser/bridges/CCorvelUiBridge.h"
#include "tests/bridges/PresetPartsRig.h"
#include "views/sampleeditor/CWaveformHorizontalRuler.h"
#include "views/voicezones/CCorvelVoiceZonesView.h"

namespace {
using View = CCorvelVoiceZonesView;

// Preset 0: a one-zone voice, a voice of three zones, another one-zone voice.
struct MenuRig {
  PresetPartsRig parts;
  QWidget window;
  View* view = nullptr;
  QString title;            // the popup shown, "" none
  QStringList items;        // its items' texts, submenus' included
  int pick = 0;             // the command to pick, 0 none
  bool pickedEnabled = false;
  MenuRig() {
    parts.Build({{1, 0, 127, {{60}}}, {2, 36, 96, {{48, 0, 59}, {60, 60, 71}, {72, 72, 127}}}, {3, 0, 127, {{64}}}});
    if (CorvelNode* node = parts.PresetNode()) node->EnsurePopulated();
    window.resize(690, 570);
    view = static_cast<View*>(View::Class()->create(&window, parts.rig.doc.get()));
    if (view) view->BindNodeView(parts.Zones());
    window.show();
    CorvelSetMenuTracker([this](QMenu* popup, const QPoint&) -> QAction* {
      title = popup->title();
      QAction* chosen = nullptr;
      std::vector<QMenu*> menus{popup};
      while (!menus.empty()) {
        QMenu* m = menus.back();
        menus.pop_back();
        for (QAction* a : m->actions()) {
          if (a->menu()) menus.push_back(a->menu());
          if (a->isSeparator()) continue;
          items << a->text();
          if (a->data().isValid() && a->data().toInt() == pick) chosen = a;
        }
      }
      pickedEnabled = chosen && chosen->isEnabled();
      return chosen;
    });
  }
  ~MenuRig() { CorvelSetMenuTracker(nullptr); }
  // A right click at a view point, sent to the child under it as Qt does.
  void RightClick(const QPoint& at, int command = 0) {
    title.clear();
    items.clear();
    pick = command;
    QWidget* target = view->childAt(at);
    if (!target) target = view;
    QContextMenuEvent e(QContextMenuEvent::Mouse, target->mapFrom(view, at), view->mapToGlobal(at));
    QApplication::sendEvent(target, &e);
  }
  QPoint Center(QWidget* w) const { return w->mapTo(view, w->rect().center()); }
  CMemoryVoiceZonesUiBridge* Zones() const { return parts.Zones(); }
};

QPoint RowPoint(int r) { return QPoint(60, 51 + 16 * r + 8); }
}  // namespace

TEST(VoiceZonesContextMenu, EachPlaceOpensItsOwnMenuAndChoosesItsRow) {
  MenuRig r;
  ASSERT_NE(r.view, nullptr);
  r.view->SetExpanded(1, true);  // rows: 0 voice 0 (one zone), 1 voice 1, 2..4 its zones, 5 voice 2, 6 empty
  struct Case {
    const char* what;
    int row;
    QString title;
    const char* item;  // one item the menu must hold
    std::vector<uint16_t> voices;
    std::vector<uint16_t> zones;
  } cases[] = {
      {"a one-zone voice: voice and zone", 0, "Voice with Sample Zone", "&Sample Zone", {0}, {}},
      {"a voice of several zones", 1, "Voice", "&Open Voices\tCtrl+Enter", {1}, {}},
      {"a zone", 3, "Zone", "Open &Sample\tAlt+Enter", {1}, {1}},
      {"an empty row keeps the selection", 6, "Empty Voice Row", "&New Voice\tCtrl+W", {1}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r.RightClick(RowPoint(c.row));
    EXPECT_EQ(r.title, c.title);
    EXPECT_TRUE(r.items.contains(QString::fromUtf8(c.item))) << r.items.join(" | ").toStdString();
    EXPECT_EQ(std::vector<uint16_t>(r.Zones()->SelectedVoices().begin(), r.Zones()->SelectedVoices().end()), c.voices);
    EXPECT_EQ(std::vector<uint16_t>(r.Zones()->SelectedZones().begin(), r.Zones()->SelectedZones().end()), c.zones);
  }
  // Inside a selection the selection stays.
  r.Zones()->SetSelectedVoices({0, 1, 2});
  r.view->OnSelectionChanged(false);
  r.RightClick(RowPoint(5));
  EXPECT_EQ(r.title, "Voice with Sample Zone");
  EXPECT_EQ(r.Zones()->SelectedVoices().size(), 3u);
  // Outside the rows only the region page has menus: its time ruler's and its waveform's.
  const View::Detail& d = r.view->DetailControls();
  r.RightClick(r.Center(d.selection));
  EXPECT_EQ(r.title, "");
  r.Zones()->SetSelectedVoices({0});
  r.view->OnSelectionChanged(false);
  r.view->ShowPage(View::kPageRegion);
  r.RightClick(r.Center(d.timeRuler));
  EXPECT_EQ(r.title, "Horizontal ruler");
  r.RightClick(r.Center(d.wave));
  EXPECT_EQ(r.title, "&Region Editor");
  EXPECT_FALSE(r.pickedEnabled) << "no note markers: Region Explode is off";
}

TEST(VoiceZonesContextMenu, APickRunsItsCommandInTheViewOrTheBridge) {
  MenuRig r;
  ASSERT_NE(r.view, nullptr);
  // Region page: the ruler's units.
  r.Zones()->SetSelectedVoices({0});
  r.view->OnSelectionChanged(false);
  r.view->ShowPage(View::kPageRegion);
  const View::Detail& d = r.view->DetailControls();
  r.RightClick(r.Center(d.timeRuler), View::kCmdTimeSeconds);
  ASSERT_TRUE(r.pickedEnabled);
  EXPECT_EQ(d.timeRuler->Unit(), 1);
  r.view->ShowPage(0);
  // A one-zone voice's submenu: a new group for the voice the click chose.
  r.RightClick(RowPoint(2), View::kCmdNewGroup);
  ASSERT_TRUE(r.pickedEnabled);
  EXPECT_EQ(r.Zones()->PresetNode()->GetVoiceGroup(2), 4) << "groups 1 to 3 are taken";
  // Sort Zones is offered only for a voice of two or more zones.
  r.RightClick(RowPoint(0), View::kCmdSortZonesFirst);
  EXPECT_FALSE(r.pickedEnabled);
  // The empty row's New Voice goes on to the bridge.
  const int before = r.parts.Preset()->GetVoices()->GetCount();
  r.RightClick(RowPoint(10), 32795);
  ASSERT_TRUE(r.pickedEnabled);
  EXPECT_EQ(r.parts.Preset()->GetVoices()->GetCount(), before + 1);
}

TEST(VoiceZonesContextMenu, Screenshot) {
  MenuRig r;
  ASSERT_NE(r.view, nullptr);
  QPixmap shot;
  CorvelSetMenuTracker([&](QMenu* popup, const QPoint&) -> QAction* {
    popup->adjustSize();
    shot = popup->grab();
    return nullptr;
  });
  r.RightClick(RowPoint(1));
  ASSERT_FALSE(shot.isNull());
  const std::filesystem::path out = std::filesystem::path(TARROW_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(shot.save(QString::fromStdString((out / "voice_zones_voice_menu.png").string())));
}
