#pragma once
// The program's pictures: the icons of the browser's nodes and the images of
// the toolbar buttons, drawn by the program itself as vector shapes, so that
// every size and screen density gets a sharp form of the same drawing.
#include <QIcon>
#include <QSize>
#include <QString>
#include <vector>

#include "resources/CorvelIconIds.h"

struct CorvelToolbarResource;

// An icon resource at 16 x 16 and 32 x 32, each with its double-density
// form. Shared: every call for one id gives the same icon. A null icon for
// an id the program has no icon of. With link, the icon carries the mark of a
// symbolic link in its lower left corner.
QIcon CorvelLoadIcon(int id, bool link = false);
// Every icon resource id the program draws.
const std::vector<int>& CorvelIconIds();

// Toolbar images are 16 x 15.
inline constexpr QSize kCorvelToolbarImageSize(16, 15);
// The image of a toolbar command (16 x 15 with its double-density form);
// null for a command no toolbar holds.
QIcon CorvelToolbarIcon(int command);
// The short name a toolbar button shows as its tip; empty for a command no toolbar holds.
QString CorvelToolbarTip(int command);
// A toolbar resource: its buttons' commands (0 a separator) and the strip of
// their images, as the menus take it. Null for an id the program has no toolbar of.
const CorvelToolbarResource* CorvelToolbarResourceOf(int id);
