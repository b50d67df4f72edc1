#pragma once
// The program's menu resources, compiled in: each id names a bar of popups,
// each popup a list of items. The context and drop menus of the browser take
// the first popup of their id; an object menu puts all of its popups into the
// frame's menu bar.
#include <cstdint>

enum CorvelMenuItemFlag : uint8_t {
  kMenuItemChecked = 0x1,  // a drop menu's default: the command a drop takes without asking
  kMenuItemGrayed = 0x2,
};

struct CorvelMenuPopupResource;

// A separator is an item with command 0; an item with a submenu opens it
// (its command is kMenuSubmenu).
struct CorvelMenuItemResource {
  int command;
  const char* text;  // UTF-8; the key after a tab is only shown
  uint8_t flags = 0;
  const CorvelMenuPopupResource* submenu = nullptr;
};
inline constexpr int kMenuSubmenu = -1;

struct CorvelMenuPopupResource {
  const char* title;
  const CorvelMenuItemResource* items;
  int count;
};

struct CorvelMenuResource {
  int id;
  const CorvelMenuPopupResource* popups;
  int count;
};

// The menu of id; null when the program has none.
const CorvelMenuResource* CorvelFindMenuResource(int id);
// Every menu the program has, for the tests that walk them.
const CorvelMenuResource* CorvelMenuResources(int* count);
