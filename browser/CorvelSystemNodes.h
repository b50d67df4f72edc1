#pragma once
// The file-system half of the browser: the Desktop (the user's home, with the
// mounted drives first and the user's folders after them), drives, folders,
// and the files the program can use: bank files, which open into their
// presets, samples and multisetups read from the file's table of contents
// without loading the bank, and audio files. Every node keeps the absolute
// path of what it stands for; hidden items (names starting with a dot) are
// left out, folders come before files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/CorvelNode.h"
#include "model/CorvelTocEntry.h"

// The folder the Desktop shows: $HOME, else the password entry's home.
std::filesystem::path CorvelDesktopFolder();
// The user's XDG folders (Desktop, Documents, Music ...) that exist, in the
// order the user-dirs file lists them; none when it is missing.
std::vector<std::filesystem::path> CorvelXdgUserFolders(const std::filesystem::path& home);
// The mount points of /proc/self/mountinfo (or of the given file) without the
// pseudo file systems, in the file's order, each once.
struct CorvelMountEntry {
  std::filesystem::path point;
  std::string type;    // the file system's type, "ext4", "iso9660" ...
  std::string source;  // what is mounted, "/dev/sr0" ...
};
std::vector<CorvelMountEntry> CorvelMountEntries(const std::filesystem::path& mountinfo = "/proc/self/mountinfo");
std::vector<std::filesystem::path> CorvelMountedDrives(const std::filesystem::path& mountinfo = "/proc/self/mountinfo");
// The node type of a file by its extension: K8B0, K7B0, K6B0, WAVE, AIFF,
// "MP3 " or REX2; "null" for files that the browser does not show.
CorvelTag CorvelSystemFileType(const std::filesystem::path& path);

class CorvelSystemNode : public CorvelNode {
 public:
  std::u16string GetPath() const override { return pathText_; }
  void AfterPopulate() override { SortChildren(0); }
  // Drops children whose items are gone and adds new ones; what stays stays.
  void Refresh() override;
  bool Populate() override { return Enumerate(false); }
  void UpdateFromObject() override { UpdateDisplayName(); }
  // Makes a child for every visible item not yet there (only new) or for all.
  virtual bool Enumerate(bool onlyNew);
  virtual void CreateFolderChild(const std::filesystem::path& path);
  void UpdateDisplayName();

  const std::filesystem::path& FsPath() const { return path_; }
  bool IsFolder() const { return folder_; }
  // The item was renamed on disk: the node stands for its new path.
  void SetFsPath(const std::filesystem::path& path);

 protected:
  CorvelSystemNode(CorvelNode* parent, const std::filesystem::path& path, CorvelTag tag);
  // A stable sort of the children from index first on: folders first, then by
  // name without regard to case.
  void SortChildren(size_t first);
  // A file child by its type, or nothing.
  void AddFileChild(const std::filesystem::path& path);

 private:
  std::filesystem::path path_;
  std::u16string pathText_;
  bool folder_ = false;
};

class CorvelSystemFolderNode final : public CorvelSystemNode {
 public:
  CorvelSystemFolderNode(CorvelNode* parent, const std::filesystem::path& path);
  int GetKind() const override { return kNodeSystemFolder; }
};

// The mounted file systems.
class CorvelMyComputerNode final : public CorvelSystemNode {
 public:
  explicit CorvelMyComputerNode(CorvelNode* parent, std::filesystem::path mountinfo = "/proc/self/mountinfo");
  int GetKind() const override { return kNodeMyComputer; }
  std::u16string GetPath() const override { return Name(); }
  void AfterPopulate() override {}
  // Rebuilds its drives.
  void Refresh() override { CorvelNode::Refresh(); }
  void UpdateFromObject() override {}
  bool Enumerate(bool onlyNew) override;
  void CreateFolderChild(const std::filesystem::path& path) override;
  const std::filesystem::path& MountInfo() const { return mountinfo_; }
  // Brings a populated node's drives in line with the mounts: the drive of a
  // medium that went is deleted, a new mount gets its drive, the others stay
  // as they are (expanded or not). Whether anything changed.
  bool SyncDrives();

 private:
  std::filesystem::path mountinfo_;
};

class CorvelSystemDriveNode final : public CorvelSystemNode {
 public:
  CorvelSystemDriveNode(CorvelNode* parent, const std::filesystem::path& mountPoint);
  int GetKind() const override { return kNodeSystemDrive; }
  void UpdateFromObject() override;
};

class CorvelDesktopNode final : public CorvelSystemNode {
 public:
  explicit CorvelDesktopNode(CorvelNode* parent, const std::filesystem::path& folder = CorvelDesktopFolder(),
                             std::filesystem::path mountinfo = "/proc/self/mountinfo");
  int GetKind() const override { return kNodeDesktop; }
  // Computer stays in front.
  void AfterPopulate() override { SortChildren(1); }
  bool Populate() override;
  bool Enumerate(bool onlyNew) override;
  // Named "Desktop" whatever the home folder is called.
  void UpdateFromObject() override {}

 private:
  std::filesystem::path mountinfo_;
};

class CorvelSystemFileNode : public CorvelSystemNode {
 protected:
  using CorvelSystemNode::CorvelSystemNode;
};

class CorvelSystemAudioFileNode final : public CorvelSystemFileNode {
 public:
  CorvelSystemAudioFileNode(CorvelNode* parent, const std::filesystem::path& path, CorvelTag tag);
  int GetKind() const override { return kNodeSystemAudioFile; }
  bool Populate() override { return true; }
  void Refresh() override {}
};

class CorvelSystemK6FileNode final : public CorvelSystemFileNode {
 public:
  CorvelSystemK6FileNode(CorvelNode* parent, const std::filesystem::path& path);
  int GetKind() const override { return kNodeSystemK6File; }
  bool Populate() override { return true; }
  void Refresh() override {}
};

// A bank file: its table of contents is read, the bank is not loaded.
class CorvelSystemTqFileNode final : public CorvelSystemFileNode {
 public:
  CorvelSystemTqFileNode(CorvelNode* parent, const std::filesystem::path& path, CorvelTag tag);
  int GetKind() const override { return kNodeSystemTqFile; }
  void AfterPopulate() override {}
  // Reads the table of contents again; the folders rebuild from it.
  void Refresh() override { ReadToc(); }
  bool Populate() override;
  // A file that is no bank, or cannot be read, leaves the list empty.
  void ReadToc();
  const CCorvelTocEntryList& Toc() const { return toc_; }

 private:
  CCorvelTocEntryList toc_;
};

class CorvelSystemBankFolderNode : public CorvelNode {
 public:
  bool Populate() override;
  virtual void CreateObjectNode(const CCorvelTocEntry& entry) = 0;
  CorvelSystemTqFileNode* BankFile() const;

 protected:
  CorvelSystemBankFolderNode(CorvelNode* parent, CorvelTag tag);
};

class CorvelSystemBankObjectNode : public CorvelNode, public CorvelBankObjectInterface {
 public:
  CorvelNode* GetBankNode() const override;
  std::u16string GetCategory() const override { return {}; }
  uint16_t GetObjectNumber() const override { return static_cast<uint16_t>(entry_.index); }
  uint32_t GetObjectSize() const override { return entry_.size; }
  int32_t ObjectNumber() const override { return static_cast<uint16_t>(entry_.index); }
  void Refresh() override {}
  const CCorvelTocEntry& Entry() const { return entry_; }

 protected:
  CorvelSystemBankObjectNode(CorvelNode* parent, const CCorvelTocEntry& entry);

 private:
  CCorvelTocEntry entry_;
};

template <int Kind>
class CorvelSystemBankObjectKindNode final : public CorvelSystemBankObjectNode {
 public:
  CorvelSystemBankObjectKindNode(CorvelNode* parent, const CCorvelTocEntry& entry)
      : CorvelSystemBankObjectNode(parent, entry) {
    Attach();
  }
  int GetKind() const override { return Kind; }
};
using CorvelSystemBankPresetNode = CorvelSystemBankObjectKindNode<kNodeSystemBankPreset>;
using CorvelSystemBankSampleNode = CorvelSystemBankObjectKindNode<kNodeSystemBankSample>;
using CorvelSystemBankMultisetupNode = CorvelSystemBankObjectKindNode<kNodeSystemBankMultisetup>;

template <int Kind, CorvelTag Tag, class Child>
class CorvelSystemBankKindFolderNode final : public CorvelSystemBankFolderNode {
 public:
  explicit CorvelSystemBankKindFolderNode(CorvelNode* parent) : CorvelSystemBankFolderNode(parent, Tag) { Attach(); }
  int GetKind() const override { return Kind; }
  void CreateObjectNode(const CCorvelTocEntry& entry) override { new Child(this, entry); }
};
using CorvelSystemBankPresetsNode =
    CorvelSystemBankKindFolderNode<kNodeSystemBankPresets, kCorvelKindPreset, CorvelSystemBankPresetNode>;
using CorvelSystemBankSamplesNode =
    CorvelSystemBankKindFolderNode<kNodeSystemBankSamples, kCorvelKindSample, CorvelSystemBankSampleNode>;
using CorvelSystemBankMultisetupsNode = CorvelSystemBankKindFolderNode<kNodeSystemBankMultisetups,
                                                                       kCorvelKindMultiSetup,
                                                                       CorvelSystemBankMultisetupNode>;
