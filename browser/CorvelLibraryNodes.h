#pragma once
// The Library: the library index shown as three folders (banks, presets,
// samples). Its objects know only what their index row told them; loading or
// auditioning one goes through the bank file on disk.
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "browser/CorvelNode.h"

class VCorvelLibIndex;
struct CorvelLibEntry;

// The folder tag a row's type files it under ("BANK", "PRST" or "SMPL"); a
// type of no list is returned unchanged.
CorvelTag CorvelLibraryFolderTagOfType(int32_t rowType);
// The row's four-character type as a node tag.
CorvelTag CorvelTagOfLibType(int32_t rowType);

// What the Library needs of the program around it: the index, the status
// pane and the busy cursor. Set once by the program; tests set their own.
struct CorvelLibraryServices {
  VCorvelLibIndex* index = nullptr;
  std::function<void(const std::u16string&)> showStatus;  // the first pane, repainted at once
  std::function<void(bool)> busy;                         // true: the wait cursor now; false: it ends
  // Makes the node of one bank file under the banks folder (attached, with
  // the flags 0x810 added); null: the Library's own bank-file node.
  std::function<CorvelNode*(CorvelNode* folder, const std::filesystem::path& path, CorvelTag tag)> makeBankNode;
  // Whether a bank is a ROM sample-pool bank; null: the hub's check.
  std::function<bool(const std::filesystem::path&)> isRomPoolBank;
};
CorvelLibraryServices& LibraryServices();

// The status counter shared by every population (a new text every 24th entry).
int& LibraryProgressCounter();

class CorvelLibraryNode final : public CorvelNode {
 public:
  CorvelLibraryNode(CorvelNode* parent, uint32_t flags = kNodeReadOnly | kNodeExpandable | kNodeLibraryRoot);
  int GetKind() const override { return kNodeLibrary; }
  bool Populate() override;
};

class CorvelLibraryFolderNode : public CorvelNode {
 public:
  // Sorts by name, letters in any case.
  void AfterPopulate() override;
  // Adds the node of one row when its bank file exists.
  virtual void AddEntry(const CorvelLibEntry& row) = 0;

 protected:
  CorvelLibraryFolderNode(CorvelNode* parent, CorvelTag tag, uint32_t flags) : CorvelNode(parent, tag, flags) {}
  // The children that pass, walked from the last; the others are deleted.
  template <class Keep>
  void DropChildren(Keep keep);
};

class CorvelLibraryBanksFolderNode final : public CorvelLibraryFolderNode {
 public:
  explicit CorvelLibraryBanksFolderNode(CorvelNode* parent);
  int GetKind() const override { return kNodeLibraryBanksFolder; }
  void AddEntry(const CorvelLibEntry& row) override;
  void Refresh() override;
};

class CorvelLibraryPresetsFolderNode final : public CorvelLibraryFolderNode {
 public:
  explicit CorvelLibraryPresetsFolderNode(CorvelNode* parent);
  int GetKind() const override { return kNodeLibraryPresetsFolder; }
  void AddEntry(const CorvelLibEntry& row) override;
  void Refresh() override;
};

class CorvelLibrarySamplesFolderNode final : public CorvelLibraryFolderNode {
 public:
  explicit CorvelLibrarySamplesFolderNode(CorvelNode* parent);
  int GetKind() const override { return kNodeLibrarySamplesFolder; }
  void AddEntry(const CorvelLibEntry& row) override;
  void Refresh() override;
  size_t RomCacheSize() const { return romCache_.size(); }

 private:
  std::map<std::u16string, bool> romCache_;  // by the exact path text
};

// The Library's own node of a bank file on disk, until the file-system
// nodes give theirs (LibraryServices().makeBankNode).
class CorvelLibraryBankFileNode final : public CorvelNode {
 public:
  CorvelLibraryBankFileNode(CorvelNode* parent, std::filesystem::path path, CorvelTag tag);
  int GetKind() const override { return kNodeSystemTqFile; }
  std::u16string GetPath() const override { return path_.u16string(); }

 private:
  std::filesystem::path path_;
};

class CorvelLibraryObjectNode : public CorvelNode, public CorvelBankObjectInterface {
 public:
  // The bank node is found by the bank's path on every call, so a bank node
  // that a Refresh deleted is never handed out.
  CorvelNode* GetBankNode() const override;
  std::u16string GetCategory() const override { return category_; }
  uint16_t GetObjectNumber() const override { return static_cast<uint16_t>(number_); }
  const std::u16string& BankPath() const { return bankPath_; }

 protected:
  CorvelLibraryObjectNode(CorvelNode* parent, CorvelTag tag, std::u16string bankPath, std::u16string name,
                          std::u16string category, int32_t number);

 private:
  std::u16string bankPath_;
  std::u16string category_;
  int32_t number_;
};

class CorvelLibraryPresetNode final : public CorvelLibraryObjectNode {
 public:
  CorvelLibraryPresetNode(CorvelNode* parent, const CorvelLibEntry& row);
  int GetKind() const override { return kNodeLibraryPreset; }
  uint32_t GetObjectSize() const override { return 0; }
};

class CorvelLibrarySampleNode final : public CorvelLibraryObjectNode {
 public:
  CorvelLibrarySampleNode(CorvelNode* parent, const CorvelLibEntry& row, bool romPool);
  int GetKind() const override { return kNodeLibrarySample; }
  uint32_t GetObjectSize() const override { return size_; }

 private:
  uint32_t size_;
};
