/*
 * Builds the browser tree for a legacy CD: a folder node makes a node for each bank file in its
 * volume folder, a bank node reads the bank's table of contents, and the bank's two object folders
 * pick their entries from that table by tag. Reading the disc starts at CorvelReachLegacyVolume,
 * which climbs the parents to find the device. A use of the volume is taken with Acquire and given
 * back through the idle timer, so each Acquire that succeeds needs one release. A bank has to fill
 * its table before its object folders are populated, since they read it through CorvelCdBankAbove.
 */
#include "browser/CorvelK7CdNodes.h"

#include <algorithm>
#include <cstdio>

#include "librarian/CvDIODevice.h"
#include "librarian/CvFSK6Volume.h"
#include "librarian/CvLegacyTimers.h"
#include "model/CorvelDataManager.h"

namespace {
constexpr uint32_t kCdFolderFlags = kNodeLegacyCd | kNodeFolderItem | kNodeExpandable | kNodeReadOnly;
constexpr uint32_t kCdBankFlags = kNodeLegacyCd | kNodeFileItem | kNodeExpandable | kNodeReadOnly;
constexpr uint32_t kCdObjectFolderFlags = kNodeLegacyCd | kNodeHoldsObjects | kNodeAutoPopulate | kNodeReadOnly;
constexpr uint32_t kCdObjectFlags = kNodeLegacyCd | kNodeBankObject | kNodeReadOnly;
constexpr CorvelTag kTagCdSample = CorvelMakeTag("K6S1");
constexpr CorvelTag kTagCdPreset = CorvelMakeTag("K7P1");

// Short types are padded with blanks and text after the fourth character is ignored, so "K7B0x"
// gives K7B0. Only the low byte of each character is kept.
CorvelTag TagOfType(const std::u16string& type) {
  char code[5] = {' ', ' ', ' ', ' ', 0};
  for (size_t i = 0; i < 4 && i < type.size(); ++i) code[i] = static_cast<char>(type[i] & 0xFF);
  return CorvelMakeTag(code);
}

std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

// The volume's use ends through the idle timer, so a run of operations keeps it open.
void ReleaseVolumeLater(CCvFSVolume& volume) { volume.ReleaseLater(LegacyIdleDelayMs()); }
}  // namespace

std::shared_ptr<VCvDIODevice> CorvelLegacyDeviceForDrive(const std::u16string& location) {
  // An empty name must not pair with a unit whose own location is empty.
  if (location.empty()) return nullptr;
  for (const std::shared_ptr<VCvDIODevice>& device : LegacyDevices())
    if (device && device->GetLocation() == location) return device;
  return nullptr;
}

std::vector<std::shared_ptr<VCvDIODevice>> CorvelUnmountedLegacyUnits(const std::vector<std::u16string>& mountSources) {
  std::vector<std::shared_ptr<VCvDIODevice>> out;
  for (const std::shared_ptr<VCvDIODevice>& device : LegacyDevices()) {
    if (!device || device->GetKind() != kCvDIOCdRom) continue;
    if (std::find(mountSources.begin(), mountSources.end(), device->GetLocation()) == mountSources.end())
      out.push_back(device);
  }
  return out;
}

std::shared_ptr<CCvFSVolume> CorvelReachLegacyVolume(const CorvelNode* node) {
  std::shared_ptr<VCvDIODevice> device;
  // A source that has no device does not end the climb; one further up may still give it.
  for (const CorvelNode* n = node; n && !device; n = n->Parent())
    if (auto* source = dynamic_cast<const CorvelLegacyDeviceSource*>(n)) device = source->LegacyDevice();
  // The device is held only while its volumes are mounted and looked up. The caller gets the
  // volume without a use of it and must Acquire it before reading.
  if (!device || device->Acquire() != 0) return nullptr;
  MountLegacyVolumes(device);
  const CvFSVolumeList volumes = FindLegacyVolumes(device.get());
  device->Release();
  return volumes.size() == 1 ? volumes.front() : nullptr;
}

bool CorvelIsLegacyBankType(const std::u16string& type) {
  static constexpr CorvelTag kBanks[] = {CorvelMakeTag("A0B0"), CorvelMakeTag("R0B0"), CorvelMakeTag("K5B0"),
                                         CorvelMakeTag("A3B0"), CorvelMakeTag("K6B0"), CorvelMakeTag("K7B0"),
                                         CorvelMakeTag("K8B0"), CorvelMakeTag("KWB0"), CorvelMakeTag("KiB0"),
                                         CorvelMakeTag("K7Br")};
  if (type.size() < 4) return false;
  return std::find(std::begin(kBanks), std::end(kBanks), TagOfType(type)) != std::end(kBanks);
}

CorvelK7CdBankNode* CorvelCdBankAbove(const CorvelNode* node) {
  for (const CorvelNode* n = node; n; n = n->Parent())
    if (n->GetKind() == kNodeK7CdBank) return static_cast<CorvelK7CdBankNode*>(const_cast<CorvelNode*>(n));
  return nullptr;
}

// --- the bank file -------------------------------------------------------------------

CorvelCdBankFile::CorvelCdBankFile(std::shared_ptr<CCvFSVolume> volume, std::vector<std::u16string> folders,
                                   std::u16string name)
    : CCorvelCvFSFile(std::shared_ptr<VCvFSVolume>(volume), std::move(folders), std::move(name)),
      volume_(std::move(volume)) {}

// Close has to run here: the base destructor can no longer reach this override, and the uses would
// stay held.
CorvelCdBankFile::~CorvelCdBankFile() { Close(); }

// Takes the device, then the volume, then opens the file; a step that fails gives back what the
// earlier steps took. An open file is refused, which keeps it at one use of each.
bool CorvelCdBankFile::Open(int32_t mode) {
  if (IsOpen() || !volume_ || !volume_->GetDevice()) return false;
  VCvDIODevice* device = volume_->GetDevice();
  if (device->Acquire() != 0) return false;
  if (volume_->Acquire() != 0) {
    device->Release();
    return false;
  }
  if (!CCorvelCvFSFile::Open(mode)) {
    ReleaseVolumeLater(*volume_);
    device->Release();
    return false;
  }
  held_ = true;
  return true;
}

void CorvelCdBankFile::Close() {
  CCorvelCvFSFile::Close();
  // The flag ties the release to one successful Open: a Close after a failed Open, or the
  // destructor's Close after an earlier one, stops here.
  if (!held_) return;
  held_ = false;
  ReleaseVolumeLater(*volume_);
  // The device's idle timer starts now, from the last use.
  if (auto* device = dynamic_cast<CCvDIODevice*>(volume_->GetDevice()))
    device->ReleaseLater(LegacyIdleDelayMs());
  else
    volume_->GetDevice()->Release();
}

// --- folders and banks ---------------------------------------------------------------

CorvelK7CdFolderNode::CorvelK7CdFolderNode(CorvelNode* parent, const std::u16string& name)
    : CorvelNode(parent, kTagNone, kCdFolderFlags) {
  SetName(name);
  Attach();
}

bool CorvelK7CdFolderNode::Populate() {
  const std::shared_ptr<CCvFSVolume> volume = CorvelReachLegacyVolume(this);
  if (!volume || volume->Acquire() != 0) return false;
  const CvFSPath path{Name()};
  std::vector<std::u16string> files;
  // The volume is in use from here on, so a failed listing or a file that cannot be queried must
  // not return early; both still reach ReleaseVolumeLater.
  const bool listed = volume->ListFiles(path, &files) == 0;
  if (listed) {
    for (const std::u16string& file : files) {
      std::u16string type;
      uint32_t length = 0;
      if (volume->GetFileType(path, file, &type) != 0 || !CorvelIsLegacyBankType(type)) continue;
      if (volume->FileLength(path, file, &length) != 0) continue;
      // The constructor attaches the node to this folder, so the pointer is not kept.
      new CorvelK7CdBankNode(this, file, length, TagOfType(type));
    }
  }
  ReleaseVolumeLater(*volume);
  return listed;
}

CorvelK7CdBankNode::CorvelK7CdBankNode(CorvelNode* parent, const std::u16string& name, uint32_t length,
                                       CorvelTag tag)
    : CorvelNode(parent, tag, kCdBankFlags), length_(length) {
  AssignName(name);  // as the volume lists it, blanks and all
  Attach();
}

std::shared_ptr<VCvDIODevice> CorvelK7CdBankNode::Device() const {
  for (const CorvelNode* n = this; n; n = n->Parent())
    if (auto* source = dynamic_cast<const CorvelLegacyDeviceSource*>(n)) return source->LegacyDevice();
  return nullptr;
}

CorvelCdBankFile* CorvelK7CdBankNode::OpenBankFile() const {
  std::shared_ptr<CCvFSVolume> volume = CorvelReachLegacyVolume(this);
  // FolderName reads the parent's name, so a node without a parent cannot locate its file.
  if (!volume || !Parent()) return nullptr;
  return new CorvelCdBankFile(std::move(volume), {FolderName()}, Name());
}

bool CorvelK7CdBankNode::Populate() {
  // Cleared first, so that populating again does not add to old entries and a bank whose volume is
  // out of reach has an empty table.
  toc_.DeleteAll();
  if (std::unique_ptr<CorvelCdBankFile> file{OpenBankFile()}) {
    // A bank that cannot be read still shows its two folders, empty.
    if (CCorvelDataManager::ReadBankToc(file.get(), &toc_) != 0) toc_.DeleteAll();
  }
  new CorvelK7CdBankPresetsNode(this);
  new CorvelK7CdBankSamplesNode(this);
  return true;
}

// --- the object folders and objects --------------------------------------------------

CorvelK7CdBankFolderNode::CorvelK7CdBankFolderNode(CorvelNode* parent, CorvelTag tag)
    : CorvelNode(parent, tag, kCdObjectFolderFlags) {}

// The folder's own tag is the filter: the samples folder takes K6S1 entries, the presets folder
// K7P1, and an entry with another tag shows in neither. AddEntry chooses the node class.
bool CorvelK7CdBankFolderNode::Populate() {
  const CorvelK7CdBankNode* bank = CorvelCdBankAbove(this);
  if (!bank) return false;
  for (int32_t i = 0; i < bank->Toc().GetCount(); ++i) {
    const CCorvelTocEntry* entry = bank->Toc().GetEntry(i);
    if (entry && entry->tag == TypeTag()) AddEntry(*entry);
  }
  return true;
}

CorvelK7CdBankSamplesNode::CorvelK7CdBankSamplesNode(CorvelNode* parent)
    : CorvelK7CdBankFolderNode(parent, kTagCdSample) {
  // Attach is left to the final class, because virtual calls made during a base constructor would
  // not reach this class's overrides.
  Attach();
}

void CorvelK7CdBankSamplesNode::AddEntry(const CCorvelTocEntry& entry) { new CorvelK7CdBankSampleNode(this, entry); }

CorvelK7CdBankPresetsNode::CorvelK7CdBankPresetsNode(CorvelNode* parent)
    : CorvelK7CdBankFolderNode(parent, kTagCdPreset) {
  Attach();
}

void CorvelK7CdBankPresetsNode::AddEntry(const CCorvelTocEntry& entry) { new CorvelK7CdBankPresetNode(this, entry); }

CorvelK7CdBankObjectNode::CorvelK7CdBankObjectNode(CorvelNode* parent, const CCorvelTocEntry& entry)
    : CorvelNode(parent, entry.tag, kCdObjectFlags), entry_(entry) {
  // A name that uses all kNameChars characters has no terminator, so the search is bounded by the
  // array's end.
  const char16_t* end = std::find(entry.name, entry.name + CCorvelTocEntry::kNameChars, u'\0');
  SetName(std::u16string(entry.name, end));
}

CorvelNode* CorvelK7CdBankObjectNode::GetBankNode() const { return CorvelCdBankAbove(this); }

CorvelK7CdBankSampleNode::CorvelK7CdBankSampleNode(CorvelNode* parent, const CCorvelTocEntry& entry)
    : CorvelK7CdBankObjectNode(parent, entry) {
  Attach();
}

std::u16string CorvelK7CdBankSampleNode::IdText() const {
  char text[16];
  // Pads to three digits but does not cut: index 7 gives "S007", 1234 gives "S1234".
  std::snprintf(text, sizeof text, "S%03d", static_cast<int>(Entry().index));
  return Ascii(text);
}

CorvelK7CdBankPresetNode::CorvelK7CdBankPresetNode(CorvelNode* parent, const CCorvelTocEntry& entry)
    : CorvelK7CdBankObjectNode(parent, entry) {
  Attach();
}

std::u16string CorvelK7CdBankPresetNode::IdText() const {
  char text[16];
  std::snprintf(text, sizeof text, "P%03d", static_cast<int>(Entry().index));
  return Ascii(text);
}

std::u16string CorvelK7CdBankPresetNode::BankProgramText() const {
  const int number = Entry().index;  // signed 16 bits; the division truncates toward zero
  char text[24];
  // Index 300 gives "002:044" (2 * 128 + 44). A negative index keeps its sign in both parts: -130
  // gives "-01:-02".
  std::snprintf(text, sizeof text, "%03d:%03d", number / 128, number % 128);
  return Ascii(text);
}
