#include "browser/CorvelNodeIcons.h"

#include <cctype>
#include <fstream>
#include <string>

#include "browser/CorvelNode.h"

namespace fs = std::filesystem;

namespace {
// The kernel's removable mark of a block device: a partition has none of its
// own, so the disk it lies on answers for it (sdb1 -> sdb, nvme0n1p2 -> nvme0n1).
bool MarkedRemovable(const fs::path& sysBlock, const std::string& name) {
  auto read = [&](const std::string& disk, bool* removable) {
    std::ifstream in(sysBlock / disk / "removable");
    char c = 0;
    if (!in.get(c)) return false;
    *removable = c == '1';
    return true;
  };
  bool removable = false;
  if (read(name, &removable)) return removable;
  std::string disk = name;
  while (!disk.empty() && std::isdigit(static_cast<unsigned char>(disk.back()))) disk.pop_back();
  // Disks whose names end in a digit mark their partitions with a 'p'.
  if (disk.size() >= 2 && disk.back() == 'p' && std::isdigit(static_cast<unsigned char>(disk[disk.size() - 2])))
    disk.pop_back();
  return disk != name && !disk.empty() && read(disk, &removable) && removable;
}

CorvelIconId DriveIcon(const CorvelNode& node) {
  if (node.HasFlag(kNodeLegacyCd)) return kIconDriveCd;
  const auto* drive = dynamic_cast<const CorvelSystemNode*>(&node);
  if (!drive) return kIconDriveFixed;
  for (const CorvelMountEntry& e : CorvelMountEntries())
    if (e.point == drive->FsPath()) {
      switch (CorvelDriveMediumOf(e)) {
        case CorvelDriveMedium::kCd: return kIconDriveCd;
        case CorvelDriveMedium::kRemovable: return kIconDriveRemovable;
        case CorvelDriveMedium::kFixed: break;
      }
    }
  return kIconDriveFixed;
}

CorvelIconId BankIcon(CorvelTag type) {
  if (type == CorvelMakeTag("K8B0")) return kIconTarrowBank;
  if (type == CorvelMakeTag("K7B0")) return kIconQvxBank;
  if (type == CorvelMakeTag("K7Br")) return kIconQvxRomBank;
  if (type == CorvelMakeTag("K6B0")) return kIconK6Bank;
  return kIconNone;
}
}  // namespace

CorvelDriveMedium CorvelDriveMediumOf(const CorvelMountEntry& entry, const fs::path& sysBlock) {
  if (entry.type == "iso9660" || entry.type == "udf") return CorvelDriveMedium::kCd;
  const std::string dev = "/dev/";
  if (entry.source.rfind(dev, 0) != 0) return CorvelDriveMedium::kFixed;
  const std::string name = entry.source.substr(dev.size());
  if (name.rfind("sr", 0) == 0 || name.rfind("cdrom", 0) == 0) return CorvelDriveMedium::kCd;
  // Only a plain device name goes into the kernel's tree.
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
    return CorvelDriveMedium::kFixed;
  return MarkedRemovable(sysBlock, name) ? CorvelDriveMedium::kRemovable : CorvelDriveMedium::kFixed;
}

bool CorvelNodeIsLink(const CorvelNode& node) {
  const auto* item = dynamic_cast<const CorvelSystemNode*>(&node);
  std::error_code ec;
  return item && node.GetKind() != kNodeMyComputer && fs::is_symlink(item->FsPath(), ec);
}

CorvelIconId CorvelNodeIconId(const CorvelNode& node, bool open) {
  const bool rom = node.HasFlag(kNodeReadOnly);
  switch (node.GetKind()) {
    case kNodeInstrument: return kIconSamplerMemory;
    case kNodeMemorySamples:
    case kNodeMemoryPresets:
    case kNodeMemoryMultisetups:
    case kNodeK7CdFolder:
    case kNodeK7CdBankSamples:
    case kNodeK7CdBankPresets:
    case kNodeSystemBankSamples:
    case kNodeSystemBankPresets:
    case kNodeSystemBankMultisetups:
    case kNodeLibraryBanksFolder:
    case kNodeLibraryPresetsFolder:
    case kNodeLibrarySamplesFolder: return kIconObjectFolder;
    case kNodeMemorySample:
    case kNodeLibrarySample: return rom ? kIconRomSample : kIconSample;
    case kNodeSystemBankSample:
    case kNodeK7CdBankSample: return kIconSample;
    case kNodeMemoryPreset:
    case kNodeSystemBankPreset:
    case kNodeK7CdBankPreset:
    case kNodeLibraryPreset: return kIconPreset;
    case kNodeMemoryMultisetup:
    case kNodeSystemBankMultisetup: return kIconMultisetup;
    case kNodePresetVoiceProcessing: return kIconVoiceProcessing;
    case kNodePresetVoiceZones: return kIconVoicesZones;
    case kNodePresetLinks: return kIconLinks;
    case kNodeK7CdBank:
    case kNodeSystemK6File:
    case kNodeSystemTqFile: return BankIcon(node.TypeTag());
    case kNodeMyComputer: return kIconComputer;
    case kNodeDesktop: return kIconDesktop;
    case kNodeSystemDrive: return DriveIcon(node);
    case kNodeSystemFolder: return open ? kIconFolderOpen : kIconFolderClosed;
    case kNodeLibrary: return kIconLibrary;
    case kNodeSystemAudioFile: return kIconAudioFile;
    default: return kIconNone;
  }
}
