#pragma once
// The icon a node shows in the browser's tree and lists, chosen from its kind
// and its state; the windows draw the icon of the id.
#include <filesystem>

#include "browser/CorvelSystemNodes.h"
#include "resources/CorvelIconIds.h"

class CorvelNode;

enum class CorvelDriveMedium { kFixed, kRemovable, kCd };

// What a mounted file system sits on: a disc by its file system or its
// device, a device the kernel marks removable, else a fixed disk.
CorvelDriveMedium CorvelDriveMediumOf(const CorvelMountEntry& entry,
                                      const std::filesystem::path& sysBlock = "/sys/block");

// The node's icon; open asks for the form of an opened folder where the
// node has one. kIconNone for a node that shows no icon.
CorvelIconId CorvelNodeIconId(const CorvelNode& node, bool open = false);
// Whether the node's item is a symbolic link; its icon then carries the link mark.
bool CorvelNodeIsLink(const CorvelNode& node);
