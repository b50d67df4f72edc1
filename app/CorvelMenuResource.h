#pragma once
// A menu resource of the program made into Qt menus.
class QMenu;

// The bar of menu id: a menu whose actions are its popups, each item's
// command kept as the action's data; null when the program has no such menu.
// The caller owns it.
QMenu* CorvelMenuFromResource(int id);
