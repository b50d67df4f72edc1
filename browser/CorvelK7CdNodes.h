#pragma once
// The banks on the older samplers' CD-ROMs: one node per folder of the legacy
// volume, its banks, each bank's presets and samples. Every read goes through
// the legacy-media layer: the drive's raw device and its one mounted volume.
#include <memory>
#include <string>
#include <vector>

#include "browser/CorvelNode.h"
#include "model/CorvelTocEntry.h"
#include "platform/CorvelCvFSFile.h"

class VCvDIODevice;
class CCvFSVolume;

// The node above the legacy folders that knows their raw device (the drive
// node of a CD-ROM unit).
class CorvelLegacyDeviceSource {
 public:
  virtual ~CorvelLegacyDeviceSource() = default;
  virtual std::shared_ptr<VCvDIODevice> LegacyDevice() const = 0;
};

// Drives and raw units are paired by the unit's location, compared exactly:
// a drive stands for the unit whose block node (say "/dev/sr0") is its
// mount source. A legacy disc cannot be mounted, so its unit has no drive
// of its own in the mount table; the drive list shows each CD-ROM unit no
// mount source names as a drive, named by its location.
// Null when no unit has that location.
std::shared_ptr<VCvDIODevice> CorvelLegacyDeviceForDrive(const std::u16string& location);
// The CD-ROM units, in the device list's order, whose location none of the
// mount sources names.
std::vector<std::shared_ptr<VCvDIODevice>> CorvelUnmountedLegacyUnits(const std::vector<std::u16string>& mountSources);

// The one volume of the device above the node, re-mounted; null when there
// is no device, no volume or more than one.
std::shared_ptr<CCvFSVolume> CorvelReachLegacyVolume(const CorvelNode* node);

// Whether the first four characters of a legacy file type name a bank.
bool CorvelIsLegacyBankType(const std::u16string& type);

// A bank file on a legacy volume that holds a use of its volume and device
// while it is open, so the idle close never cuts off a preview or a load
// that keeps the file open; the uses go with Close.
class CorvelCdBankFile final : public CCorvelCvFSFile {
 public:
  CorvelCdBankFile(std::shared_ptr<CCvFSVolume> volume, std::vector<std::u16string> folders, std::u16string name);
  ~CorvelCdBankFile() override;
  bool Open(int32_t mode) override;
  void Close() override;

 private:
  std::shared_ptr<CCvFSVolume> volume_;
  bool held_ = false;
};

class CorvelK7CdFolderNode final : public CorvelNode {
 public:
  CorvelK7CdFolderNode(CorvelNode* parent, const std::u16string& name);
  int GetKind() const override { return kNodeK7CdFolder; }
  bool Populate() override;
};

class CorvelK7CdBankNode final : public CorvelNode {
 public:
  CorvelK7CdBankNode(CorvelNode* parent, const std::u16string& name, uint32_t length, CorvelTag tag);
  int GetKind() const override { return kNodeK7CdBank; }
  bool Populate() override;
  // A new file for the bank on its volume, not yet opened (the caller owns
  // it); null when the volume cannot be reached.
  CorvelCdBankFile* OpenBankFile() const;
  std::shared_ptr<VCvDIODevice> Device() const;
  const std::u16string& FolderName() const { return Parent()->Name(); }
  uint32_t FileLength() const { return length_; }
  const CCorvelTocEntryList& Toc() const { return toc_; }

 private:
  uint32_t length_;
  CCorvelTocEntryList toc_;
};

class CorvelK7CdBankFolderNode : public CorvelNode {
 public:
  bool Populate() override;
  virtual void AddEntry(const CCorvelTocEntry& entry) = 0;

 protected:
  CorvelK7CdBankFolderNode(CorvelNode* parent, CorvelTag tag);
};

class CorvelK7CdBankSamplesNode final : public CorvelK7CdBankFolderNode {
 public:
  explicit CorvelK7CdBankSamplesNode(CorvelNode* parent);
  int GetKind() const override { return kNodeK7CdBankSamples; }
  void AddEntry(const CCorvelTocEntry& entry) override;
};

class CorvelK7CdBankPresetsNode final : public CorvelK7CdBankFolderNode {
 public:
  explicit CorvelK7CdBankPresetsNode(CorvelNode* parent);
  int GetKind() const override { return kNodeK7CdBankPresets; }
  void AddEntry(const CCorvelTocEntry& entry) override;
};

class CorvelK7CdBankObjectNode : public CorvelNode, public CorvelBankObjectInterface {
 public:
  CorvelNode* GetBankNode() const override;
  std::u16string GetCategory() const override { return {}; }
  uint16_t GetObjectNumber() const override { return static_cast<uint16_t>(entry_.index); }
  uint32_t GetObjectSize() const override { return entry_.size; }
  int32_t ObjectNumber() const override { return entry_.index; }
  const CCorvelTocEntry& Entry() const { return entry_; }
  // The list-row texts: the ID column and, for presets, "bank:program".
  virtual std::u16string IdText() const = 0;

 protected:
  CorvelK7CdBankObjectNode(CorvelNode* parent, const CCorvelTocEntry& entry);

 private:
  CCorvelTocEntry entry_;
};

class CorvelK7CdBankSampleNode final : public CorvelK7CdBankObjectNode {
 public:
  CorvelK7CdBankSampleNode(CorvelNode* parent, const CCorvelTocEntry& entry);
  int GetKind() const override { return kNodeK7CdBankSample; }
  std::u16string IdText() const override;
};

class CorvelK7CdBankPresetNode final : public CorvelK7CdBankObjectNode {
 public:
  CorvelK7CdBankPresetNode(CorvelNode* parent, const CCorvelTocEntry& entry);
  int GetKind() const override { return kNodeK7CdBankPreset; }
  std::u16string IdText() const override;
  std::u16string BankProgramText() const;
};

// The nearest bank node above (or at) the node.
CorvelK7CdBankNode* CorvelCdBankAbove(const CorvelNode* node);
