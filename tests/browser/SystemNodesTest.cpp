// The file-system nodes over a folder tree of the test's own: what becomes a
// node, in which order, bank files opened into their contents without a
// load, refreshes, symbolic link loops and the mounted drives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "browser/CorvelSystemNodes.h"
#include "support/TestDirs.h"
#include "tests/host/HubBank.h"

namespace fs = std::filesystem;

namespace {
void Touch(const fs::path& p, const std::string& text = "not a bank") {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

std::vector<std::u16string> Names(const CorvelNode* node) {
  std::vector<std::u16string> out;
  for (const CorvelNode* c : node->Children()) out.push_back(c->Name());
  return out;
}

CorvelNode* Child(const CorvelNode* node, const std::u16string& name) {
  for (CorvelNode* c : node->Children())
    if (c->Name() == name) return c;
  return nullptr;
}

// Sets an environment variable for one test and puts it back afterwards.
struct ScopedEnv {
  ScopedEnv(const char* n, const std::string& value) : name(n) {
    if (const char* v = std::getenv(n)) old = v, had = true;
    setenv(n, value.c_str(), 1);
  }
  ~ScopedEnv() { had ? setenv(name, old.c_str(), 1) : unsetenv(name); }
  const char* name;
  std::string old;
  bool had = false;
};

// The Desktop over the fixture's folder, with its own mount table.
struct DesktopRig {
  TempDir dir;
  fs::path home = dir / "home";
  fs::path mountinfo = dir / "mountinfo";
  ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
  CorvelDesktopNode* desktop = nullptr;

  DesktopRig() {
    fs::create_directories(home);
    std::ofstream(mountinfo) << "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
  }
  ~DesktopRig() { CorvelNode::Delete(desktop); }
  CorvelDesktopNode* Open() {
    desktop = new CorvelDesktopNode(nullptr, home, mountinfo);
    desktop->Attach();
    EXPECT_TRUE(desktop->EnsurePopulated());
    return desktop;
  }
};

// A folder tree of every sort of item: folders with and without usable
// files, banks, a text file named as a bank, audio files, files of types the
// browser leaves out, hidden items and symbolic links that loop.
void MakeTree(const fs::path& home) {
  ASSERT_EQ(SineBank::Save(home / "Bank.tqb"), 0);
  // The save's sample pool folder is no part of the fixture.
  fs::remove_all(home / "SamplePool");
  Touch(home / "Fake.tqb");
  Touch(home / "Alpha.wav");
  Touch(home / "beta.wav");
  Touch(home / "ALPHA.WAV");
  for (const char* left : {"song.mid", "set.gig", "font.sf2", "rom.k7r", "old.k6x", "inst.kfsi", "notes.txt",
                           ".hidden.wav"})
    Touch(home / left);
  Touch(home / "zeta" / "readme.txt");
  Touch(home / "Sounds" / "kick.aiff");
  Touch(home / "Sounds" / "deep" / "pad.mp3");
  Touch(home / ".config-like" / "x.wav");
  fs::create_directory_symlink(".", home / "here");
  fs::create_directory_symlink("..", home / "Sounds" / "deep" / "up");
  fs::create_symlink("self", home / "self");
  fs::create_directory_symlink(home / "Sounds", home / "SoundsLink");
}
}  // namespace

TEST(SystemNodes, FolderTreeShowsUsableItemsFoldersFirstAndComputerInFront) {
  DesktopRig rig;
  MakeTree(rig.home);
  CorvelDesktopNode* desktop = rig.Open();
  // Names that differ only in case keep the folder's order between them.
  const std::vector<std::u16string> names = Names(desktop);
  ASSERT_EQ(names.size(), 9u);
  EXPECT_EQ(names[0], u"Computer");
  EXPECT_EQ(std::vector<std::u16string>(names.begin() + 1, names.begin() + 4),
            (std::vector<std::u16string>{u"Sounds", u"SoundsLink", u"zeta"}));
  std::vector<std::u16string> files(names.begin() + 4, names.end());
  EXPECT_TRUE((files[0] == u"Alpha.wav" && files[1] == u"ALPHA.WAV") ||
              (files[0] == u"ALPHA.WAV" && files[1] == u"Alpha.wav"));
  EXPECT_EQ(std::vector<std::u16string>(files.begin() + 2, files.end()),
            (std::vector<std::u16string>{u"Bank.tqb", u"beta.wav", u"Fake.tqb"}));

  struct Row {
    const char16_t* name;
    int kind;
    bool expandable;
  } rows[] = {{u"Sounds", kNodeSystemFolder, true},     {u"zeta", kNodeSystemFolder, false},
              {u"Bank.tqb", kNodeSystemTqFile, true},   {u"Fake.tqb", kNodeSystemTqFile, true},
              {u"beta.wav", kNodeSystemAudioFile, false}, {u"Computer", kNodeMyComputer, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name, r.name + std::char_traits<char16_t>::length(r.name)));
    CorvelNode* n = Child(desktop, r.name);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetKind(), r.kind);
    EXPECT_EQ(n->HasFlag(kNodeExpandable), r.expandable);
    EXPECT_TRUE(n->HasFlag(kNodeFileSystem));
  }
  EXPECT_EQ(Child(desktop, u"Bank.tqb")->TypeTag(), CorvelMakeTag("K8B0"));
  EXPECT_EQ(Child(desktop, u"beta.wav")->TypeTag(), CorvelMakeTag("WAVE"));
  EXPECT_EQ(Child(desktop, u"beta.wav")->GetPath(), (rig.home / "beta.wav").u16string());
  EXPECT_TRUE(Child(desktop, u"zeta")->HasFlag(kNodeFolderItem));
  EXPECT_TRUE(Child(desktop, u"beta.wav")->HasFlag(kNodeFileItem));
}

TEST(SystemNodes, ExpandingEveryFolderEndsDespiteLinksThatLoop) {
  DesktopRig rig;
  MakeTree(rig.home);
  CorvelDesktopNode* desktop = rig.Open();
  int nodes = 0;
  std::function<void(CorvelNode*, int)> expand = [&](CorvelNode* n, int depth) {
    ASSERT_LT(depth, 12) << "the tree goes on below " << std::string(n->GetPath().begin(), n->GetPath().end());
    ++nodes;
    if (n->GetKind() == kNodeMyComputer) return;
    n->EnsurePopulated();
    for (CorvelNode* c : std::vector<CorvelNode*>(n->Children())) expand(c, depth + 1);
  };
  expand(desktop, 0);
  EXPECT_GT(nodes, 10);
  CorvelNode* deep = Child(Child(Child(desktop, u"Sounds"), u"deep"), u"pad.mp3");
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->TypeTag(), CorvelMakeTag("MP3 "));
  // A link to a folder below is an ordinary folder.
  EXPECT_EQ(Names(Child(desktop, u"SoundsLink")), Names(Child(desktop, u"Sounds")));
  EXPECT_EQ(Child(Child(desktop, u"Sounds"), u"deep")->Children().size(), 1u);  // "up" is left out
}

TEST(SystemNodes, BankFileListsItsContentsWithoutLoadAndAFakeBankOpensEmpty) {
  DesktopRig rig;
  MakeTree(rig.home);
  CorvelDesktopNode* desktop = rig.Open();
  auto* bank = dynamic_cast<CorvelSystemTqFileNode*>(Child(desktop, u"Bank.tqb"));
  ASSERT_NE(bank, nullptr);
  ASSERT_TRUE(bank->EnsurePopulated());
  ASSERT_EQ(bank->Children().size(), 3u);
  const int kinds[] = {kNodeSystemBankPresets, kNodeSystemBankSamples, kNodeSystemBankMultisetups};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bank->Children()[i]->GetKind(), kinds[i]);

  // What the file's own table of contents says, read independently.
  CCorvelTocEntryList toc;
  ASSERT_EQ(CCorvelDataManager::ReadBankToc(std::make_unique<CCorvelPCFile>(rig.home / "Bank.tqb").get(), &toc), 0);
  const CorvelTag groups[] = {kCorvelKindPreset, kCorvelKindSample, kCorvelKindMultiSetup};
  for (int g = 0; g < 3; ++g) {
    CorvelNode* folder = bank->Children()[g];
    ASSERT_TRUE(folder->EnsurePopulated());
    ASSERT_EQ(static_cast<int>(folder->Children().size()), toc.CountOfKind(groups[g]));
    for (size_t i = 0; i < folder->Children().size(); ++i) {
      auto* object = dynamic_cast<CorvelBankObjectInterface*>(folder->Children()[i]);
      ASSERT_NE(object, nullptr);
      const CCorvelTocEntry* e = toc.GetNthOfKind(static_cast<int32_t>(i), groups[g]);
      EXPECT_EQ(object->GetObjectNumber(), static_cast<uint16_t>(e->index));
      EXPECT_EQ(object->GetObjectSize(), e->size);
      EXPECT_EQ(object->GetBankNode(), bank);
      EXPECT_TRUE(folder->Children()[i]->HasFlag(kNodeBankObject));
    }
  }
  ASSERT_EQ(bank->Children()[0]->Children().size(), 1u);  // the one preset
  ASSERT_EQ(bank->Children()[1]->Children().size(), 1u);  // the one sample, number 1
  EXPECT_EQ(dynamic_cast<CorvelBankObjectInterface*>(bank->Children()[1]->Children()[0])->GetObjectNumber(), 1);

  // Browsing writes nothing beside the bank.
  EXPECT_FALSE(fs::exists(rig.home / "SamplePool"));

  CorvelNode* fake = Child(desktop, u"Fake.tqb");
  ASSERT_TRUE(fake->EnsurePopulated());
  ASSERT_EQ(fake->Children().size(), 3u);
  for (CorvelNode* folder : fake->Children()) {
    folder->EnsurePopulated();
    EXPECT_TRUE(folder->Children().empty());
  }
}

TEST(SystemNodes, RefreshDropsVanishedItemsAddsNewOnesAndKeepsTheRest) {
  DesktopRig rig;
  MakeTree(rig.home);
  CorvelDesktopNode* desktop = rig.Open();
  CorvelNode* sounds = Child(desktop, u"Sounds");
  CorvelNode* alpha = Child(desktop, u"Alpha.wav");
  fs::remove(rig.home / "beta.wav");
  Touch(rig.home / "gamma.aif");
  desktop->RefreshPopulated(true);
  EXPECT_EQ(Child(desktop, u"beta.wav"), nullptr);
  ASSERT_NE(Child(desktop, u"gamma.aif"), nullptr);
  EXPECT_EQ(Child(desktop, u"gamma.aif")->TypeTag(), CorvelMakeTag("AIFF"));
  EXPECT_EQ(Child(desktop, u"Sounds"), sounds);
  EXPECT_EQ(Child(desktop, u"Alpha.wav"), alpha);
  EXPECT_EQ(desktop->Children().front()->GetKind(), kNodeMyComputer);
  // The order still holds: gamma.aif lies between Fake.tqb and nothing after.
  EXPECT_EQ(desktop->Children().back()->Name(), u"gamma.aif");
}

TEST(SystemNodes, FindByPathSearchesTheHomeButNotTheDrives) {
  DesktopRig rig;
  MakeTree(rig.home);
  CorvelDesktopNode* desktop = rig.Open();
  Child(desktop, u"Sounds")->EnsurePopulated();
  const std::u16string kick = (rig.home / "Sounds" / "kick.aiff").u16string();
  ASSERT_NE(desktop->FindByPath(kick), nullptr);
  EXPECT_EQ(desktop->FindByPath(kick)->Name(), u"kick.aiff");
  CorvelNode* computer = desktop->Children().front();
  computer->EnsurePopulated();
  ASSERT_EQ(Names(computer), (std::vector<std::u16string>{u"/"}));
  EXPECT_EQ(desktop->FindByPath(u"/"), nullptr);
}

TEST(SystemNodes, DrivesAreTheMountedFileSystemsWithoutPseudoOnes) {
  TempDir dir;
  const fs::path info = dir / "mountinfo";
  std::ofstream(info) << "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                         "23 22 0:5 / /proc rw - proc proc rw\n"
                         "24 22 0:6 / /sys rw - sysfs sysfs rw\n"
                         "25 22 0:7 / /dev/shm rw - tmpfs tmpfs rw\n"
                         "26 22 8:17 / /media/My\\040Disk rw shared:3 master:1 - vfat /dev/sdb1 rw\n"
                         "27 22 0:40 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
                         "a broken line\n"
                         "28 22 8:2 / /home rw - ext4 /dev/sda2 rw\n"
                         "29 22 8:3 / /media/My\\040Disk rw - ext4 /dev/sdc1 rw\n"
                         "30 22 0:50 / /tmp rw - tmpfs tmpfs rw\n"
                         "31 22 0:51 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
  EXPECT_EQ(CorvelMountedDrives(info), (std::vector<fs::path>{"/", "/home", "/media/My Disk"}));
  EXPECT_TRUE(CorvelMountedDrives(dir / "missing").empty());
  // This machine's own table has at least its root.
  const std::vector<fs::path> own = CorvelMountedDrives();
  EXPECT_FALSE(own.empty());
  for (const fs::path& p : own) EXPECT_NE(p.string().rfind("/proc", 0), 0u) << p;
}

TEST(SystemNodes, UserFoldersOutsideTheHomeShowOnTheDesktop) {
  DesktopRig rig;
  const fs::path elsewhere = rig.dir / "elsewhere" / "Music";
  fs::create_directories(elsewhere);
  fs::create_directories(rig.home / "Documents");
  Touch(rig.dir / "config" / "user-dirs.dirs",
        "# written by xdg-user-dirs-update\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
        "XDG_MUSIC_DIR=\"" + elsewhere.string() + "\"\n"
        "XDG_VIDEOS_DIR=\"$HOME/Missing\"\n"
        "XDG_BROKEN\n");
  EXPECT_EQ(CorvelXdgUserFolders(rig.home), (std::vector<fs::path>{rig.home / "Documents", elsewhere}));
  CorvelDesktopNode* desktop = rig.Open();
  EXPECT_EQ(Names(desktop), (std::vector<std::u16string>{u"Computer", u"Documents", u"Music"}));
  EXPECT_EQ(Child(desktop, u"Music")->GetPath(), elsewhere.u16string());
}
