#include "app/CorvelMenuResource.h"

#include <QAction>
#include <QMenu>
#include <QString>

#include "app/CCoolMenuManager.h"
#include "resources/CorvelMenus.h"

namespace {
void FillPopup(QMenu* menu, const CorvelMenuPopupResource& popup) {
  for (int i = 0; i < popup.count; ++i) {
    const CorvelMenuItemResource& item = popup.items[i];
    if (item.submenu) {
      FillPopup(menu->addMenu(QString::fromUtf8(item.text)), *item.submenu);
      continue;
    }
    if (item.command == 0) {
      menu->addSeparator();
      continue;
    }
    // Qt shows the text after a tab as the item's key, as the resource means it.
    QAction* a = menu->addAction(QString::fromUtf8(item.text));
    a->setData(item.command);
    SetCommandId(a, item.command);
    if (item.flags & kMenuItemChecked) {
      a->setCheckable(true);
      a->setChecked(true);
    }
    if (item.flags & kMenuItemGrayed) a->setEnabled(false);
  }
}
}  // namespace

QMenu* CorvelMenuFromResource(int id) {
  const CorvelMenuResource* resource = CorvelFindMenuResource(id);
  if (!resource) return nullptr;
  auto* bar = new QMenu;
  for (int p = 0; p < resource->count; ++p) {
    const CorvelMenuPopupResource& popup = resource->popups[p];
    FillPopup(bar->addMenu(QString::fromUtf8(popup.title)), popup);
  }
  return bar;
}
