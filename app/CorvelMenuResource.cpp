#include "app/CorvelMenuResource.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QString>

#include "app/CCoolMenuManager.h"
#include "app/CorvelCommandTarget.h"
#include "resources/CorvelMenus.h"
#include "resources/CorvelResources.h"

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
    CorvelGivePrompt(a);
    if (item.flags & kMenuItemChecked) {
      a->setCheckable(true);
      a->setChecked(true);
    }
    if (item.flags & kMenuItemGrayed) a->setEnabled(false);
  }
}

QString StringPart(int id, bool tip) {
  std::u16string text;
  if (id <= 0 || !CorvelLoadString(id, &text)) return {};
  const size_t cut = text.find(u'\n');
  const std::u16string part = tip ? (cut == std::u16string::npos ? std::u16string() : text.substr(cut + 1))
                                  : text.substr(0, cut);
  return QString::fromStdU16String(part);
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

void CorvelApplyCommandUpdate(QAction* a, const CorvelCommandUpdate& u) {
  if (!a) return;
  a->setEnabled(u.enabled);
  a->setCheckable(u.checked.has_value());
  if (u.checked) a->setChecked(*u.checked);
  // Menus draw a radio mark for an item of an exclusive group; a group of its
  // own that may stand unchecked leaves the state to the update rule.
  const bool radio = u.checked && u.radio;
  QActionGroup* own = a->actionGroup() && a->actionGroup()->parent() == a ? a->actionGroup() : nullptr;
  if (radio && !a->actionGroup()) {
    auto* group = new QActionGroup(a);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    group->addAction(a);
  } else if (!radio && own) {
    own->removeAction(a);
    delete own;
  }
  if (u.text) a->setText(*u.text);
}

QString CorvelCommandPrompt(int id) { return StringPart(id, false); }
QString CorvelCommandToolTip(int id) { return StringPart(id, true); }

void CorvelGivePrompt(QAction* a) {
  if (!a || a->isSeparator() || a->menu() || !a->statusTip().isEmpty()) return;
  const QString prompt = CorvelCommandPrompt(CommandId(a));
  if (!prompt.isEmpty()) a->setStatusTip(prompt);
}

void CorvelGivePrompts(QMenu* menu) {
  if (!menu) return;
  for (QAction* a : menu->actions()) {
    if (QMenu* sub = a->menu())
      CorvelGivePrompts(sub);
    else
      CorvelGivePrompt(a);
  }
}
