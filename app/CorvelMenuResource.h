#pragma once
// A menu resource of the program made into Qt menus, and what every menu item
// of a command shows: its state from the command's update rule and its
// status-bar prompt.
class QAction;
class QMenu;
class QString;
struct CorvelCommandUpdate;

// The bar of menu id: a menu whose actions are its popups, each item's
// command kept as the action's data; null when the program has no such menu.
// The caller owns it.
QMenu* CorvelMenuFromResource(int id);

// Enables, checks (with a tick or a radio mark) and names the item as the
// update says.
void CorvelApplyCommandUpdate(QAction* action, const CorvelCommandUpdate& update);

// The status-bar prompt of a command: its string-table text up to the line
// break (what follows is the tool tip); empty when it has none.
QString CorvelCommandPrompt(int id);
QString CorvelCommandToolTip(int id);
// Gives each item of the menu and of its sub-menus that stands for a command
// (SetCommandId) its prompt, unless it has one of its own. Items whose data
// is some other number (a choice of a value menu) are left alone.
void CorvelGivePrompts(QMenu* menu);
void CorvelGivePrompt(QAction* action);
