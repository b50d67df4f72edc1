// The icon each node names: by its kind, the read-only mark of a ROM sample,
// a bank's format, an opened folder and what a drive's file system sits on.
#include <gtest/gtest.h>

#include <fstream>

#include "browser/CorvelNodeIcons.h"
#include "support/TestDirs.h"
#include "tests/browser/NodeRig.h"

namespace fs = std::filesystem;

namespace {
// A node that claims whatever kind, tag and flags a case gives it.
class KindNode final : public CorvelNode {
 public:
  KindNode(CorvelNode* parent, int kind, uint32_t flags, CorvelTag tag)
      : CorvelNode(parent, tag, flags), kind_(kind) {
    Attach();
  }
  int GetKind() const override { return kind_; }

 private:
  int kind_;
};

struct IconCase {
  int kind;
  uint32_t flags;
  CorvelTag tag;
  bool open;
  CorvelIconId icon;
};
}  // namespace

TEST(NodeIcons, EveryKindNamesItsIcon) {
  const IconCase cases[] = {
      {kNodeRoot, 0, kTagNone, false, kIconNone},
      {kNodeInstrument, 0, kTagNone, false, kIconSamplerMemory},
      {kNodeMemorySamples, 0, kTagNone, false, kIconObjectFolder},
      {kNodeMemoryPresets, 0, kTagNone, true, kIconObjectFolder},
      {kNodeMemoryMultisetups, 0, kTagNone, false, kIconObjectFolder},
      {kNodeMemorySample, 0, kTagNone, false, kIconSample},
      {kNodeMemorySample, kNodeReadOnly, kTagNone, false, kIconRomSample},
      {kNodeMemoryPreset, 0, kTagNone, false, kIconPreset},
      {kNodeMemoryMultisetup, 0, kTagNone, false, kIconMultisetup},
      {kNodePresetVoiceProcessing, 0, kTagNone, false, kIconVoiceProcessing},
      {kNodePresetVoiceZones, 0, kTagNone, false, kIconVoicesZones},
      {kNodePresetLinks, 0, kTagNone, false, kIconLinks},
      {kNodeK7CdFolder, 0, kTagNone, false, kIconObjectFolder},
      {kNodeK7CdBank, 0, CorvelMakeTag("K6B0"), false, kIconK6Bank},
      {kNodeK7CdBank, 0, CorvelMakeTag("K7B0"), false, kIconQvxBank},
      {kNodeK7CdBank, 0, CorvelMakeTag("K8B0"), false, kIconTarrowBank},
      {kNodeK7CdBank, 0, CorvelMakeTag("K7Br"), false, kIconQvxRomBank},
      {kNodeK7CdBank, 0, CorvelMakeTag("A3B0"), false, kIconNone},
      {kNodeK7CdBankSamples, 0, kTagNone, false, kIconObjectFolder},
      {kNodeK7CdBankPresets, 0, kTagNone, false, kIconObjectFolder},
      {kNodeK7CdBankSample, kNodeReadOnly, kTagNone, false, kIconSample},
      {kNodeK7CdBankPreset, 0, kTagNone, false, kIconPreset},
      {kNodeMyComputer, 0, kTagNone, false, kIconComputer},
      {kNodeDesktop, 0, kTagNone, false, kIconDesktop},
      {kNodeSystemDrive, kNodeLegacyCd, kTagNone, false, kIconDriveCd},
      {kNodeSystemFolder, 0, kTagNone, false, kIconFolderClosed},
      {kNodeSystemFolder, 0, kTagNone, true, kIconFolderOpen},
      {kNodeSystemK6File, 0, CorvelMakeTag("K6B0"), false, kIconK6Bank},
      {kNodeSystemTqFile, 0, CorvelMakeTag("K8B0"), false, kIconTarrowBank},
      {kNodeSystemTqFile, 0, CorvelMakeTag("K7B0"), false, kIconQvxBank},
      {kNodeSystemBankSamples, 0, kTagNone, false, kIconObjectFolder},
      {kNodeSystemBankPresets, 0, kTagNone, false, kIconObjectFolder},
      {kNodeSystemBankMultisetups, 0, kTagNone, false, kIconObjectFolder},
      {kNodeSystemBankSample, 0, kTagNone, false, kIconSample},
      {kNodeSystemBankPreset, 0, kTagNone, false, kIconPreset},
      {kNodeSystemBankMultisetup, 0, kTagNone, false, kIconMultisetup},
      {kNodeLibrary, 0, kTagNone, false, kIconLibrary},
      {kNodeLibraryBanksFolder, 0, kTagNone, false, kIconObjectFolder},
      {kNodeLibraryPresetsFolder, 0, kTagNone, false, kIconObjectFolder},
      {kNodeLibrarySamplesFolder, 0, kTagNone, false, kIconObjectFolder},
      {kNodeLibraryPreset, 0, kTagNone, false, kIconPreset},
      {kNodeLibrarySample, 0, kTagNone, false, kIconSample},
      {kNodeLibrarySample, kNodeReadOnly, kTagNone, false, kIconRomSample},
      {kNodeSystemAudioFile, 0, kTagNone, false, kIconAudioFile},
      {TestNode::kKind, 0, kTagNone, false, kIconNone},
  };
  TestNode root(nullptr, u"root");
  for (const IconCase& c : cases) {
    auto* node = new KindNode(&root, c.kind, c.flags, c.tag);
    EXPECT_EQ(CorvelNodeIconId(*node, c.open), c.icon) << "kind " << c.kind << " flags " << c.flags;
  }
  root.DeleteChildren();
}

TEST(NodeIcons, ADrivesIconTellsADiscARemovableDeviceAndAFixedDisk) {
  TempDir sys;
  auto mark = [&](const char* disk, char removable) {
    fs::create_directories(sys / disk);
    std::ofstream(sys / disk / "removable") << removable << '\n';
  };
  mark("sda", '0');
  mark("sdb", '1');
  mark("nvme0n1", '0');
  mark("mmcblk0", '1');
  struct Case {
    const char* type;
    const char* source;
    CorvelDriveMedium medium;
  } cases[] = {
      {"iso9660", "/dev/sr0", CorvelDriveMedium::kCd},
      {"udf", "/dev/loop3", CorvelDriveMedium::kCd},
      {"ext4", "/dev/sr1", CorvelDriveMedium::kCd},
      {"ext4", "/dev/sda2", CorvelDriveMedium::kFixed},
      {"vfat", "/dev/sdb1", CorvelDriveMedium::kRemovable},
      {"vfat", "/dev/sdb", CorvelDriveMedium::kRemovable},
      {"ext4", "/dev/nvme0n1p3", CorvelDriveMedium::kFixed},
      {"exfat", "/dev/mmcblk0p1", CorvelDriveMedium::kRemovable},
      {"ext4", "/dev/sdz1", CorvelDriveMedium::kFixed},           // the kernel knows no such disk
      {"ext4", "/dev/../../etc/x1", CorvelDriveMedium::kFixed},   // a source that leaves the kernel's tree
      {"nfs", "server:/export", CorvelDriveMedium::kFixed},
      {"fuse.sshfs", "user@host:", CorvelDriveMedium::kFixed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CorvelDriveMediumOf({"/mnt/x", c.type, c.source}, sys.path()), c.medium) << c.type << " " << c.source;
}

TEST(NodeIcons, MountEntriesKeepTheFileSystemAndItsSource) {
  TempDir dir;
  std::ofstream(dir / "mountinfo")
      << "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
         "30 22 11:0 / /media/user/My\\040Disc ro,nosuid shared:5 - iso9660 /dev/sr0 ro\n"
         "31 22 0:5 / /proc rw - proc proc rw\n";
  const auto entries = CorvelMountEntries(dir / "mountinfo");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].point, fs::path("/media/user/My Disc"));
  EXPECT_EQ(entries[1].type, "iso9660");
  EXPECT_EQ(entries[1].source, "/dev/sr0");
  EXPECT_EQ(CorvelDriveMediumOf(entries[1]), CorvelDriveMedium::kCd);
  EXPECT_EQ(CorvelMountedDrives(dir / "mountinfo"), (std::vector<fs::path>{"/", "/media/user/My Disc"}));
}
