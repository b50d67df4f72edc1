/*
 * Keeps one selection of voices and sample zones for a preset and turns it into edit commands sent
 * to the hub; a second, smaller bridge names itself after that same selection. Views and MIDI keys
 * change the selection, the Can... rules judge it against the preset's counts, and the On...
 * handlers build command steps from it. Nothing here changes the preset directly: the voices and
 * zones a command adds or removes come back through OnVoiceInserted, OnVoiceRemoved and their zone
 * counterparts, which renumber the selection. Selected zones belong to exactly one selected voice,
 * so a change to the voice selection drops them. Paste asks for a target and a low key first, then
 * shifts the key ranges of what it pastes by the difference.
 */
#include "browser/bridges/CMemoryVoiceZonesUiBridge.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "app/BusyCursor.h"
#include "app/CRestrictedEdit.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "commands/K7ExpandCombineCommands.h"
#include "commands/K7ParameterCommands.h"
#include "commands/K7VoiceCommands.h"
#include "commands/K7ZoneCommands.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelClipboard.h"
#include "model/CorvelPreset.h"
#include "model/CorvelSampleZone.h"
#include "model/CorvelVoice.h"
#include "resources/CorvelResources.h"

namespace {
const CorvelViewClass kVoiceZonesView{"CCorvelVoiceZonesView", nullptr};
const CorvelViewClass kVoiceProcessingView{"CCorvelVoiceProcessingView", nullptr};

constexpr int kVoiceLowKey = 45, kVoiceHighKey = 47, kVoiceGroupParam = 37;
constexpr int kZoneLowKey = CCorvelSampleZone::kIdKeyLow, kZoneHighKey = CCorvelSampleZone::kIdKeyLow + 2;
constexpr int kZoneOriginalKey = CCorvelSampleZone::kIdOriginalKey;
constexpr int kBusyDelayMs = 500;

// Copying char by char into char16_t is enough here, since digits and a minus sign are plain
// ASCII.
std::u16string Number(int v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// A parameter of an object held on the clipboard, as an int.
int VoiceParam(CCorvelVoice& voice, int id) {
  CorvelValue v;
  voice.Param(id, v, 0, nullptr, nullptr);
  return v.AsInt();
}
int ZoneParam(CCorvelSampleZone& zone, int id) {
  CorvelValue v;
  zone.Param(id, v, 0, nullptr, nullptr);
  return v.AsInt();
}

ParamRecord Record(int param, int value) {
  ParamRecord r;
  r.param = param;
  r.value = CorvelValue::Int(value);
  return r;
}

// The key range moved by d: the high key first when moving it up would put
// the low key above it for a moment.
std::vector<ParamRecord> ShiftedRange(int lowId, int highId, int low, int high, int d, bool clamp) {
  // Without clamp the caller must choose d so that both keys stay in 0..127. With it each end
  // stops on its own: 120..127 moved by 12 becomes 127..127.
  int newLow = low + d, newHigh = high + d;
  if (clamp) {
    newLow = std::clamp(newLow, 0, 127);
    newHigh = std::clamp(newHigh, 0, 127);
  }
  // The two records are applied in order, so the range must stay valid between them. 48..52 moved
  // by 12 needs 64 written before 60, because a low key of 60 would pass the old high key of 52.
  // Moved by 2, or downwards, the low key can go first: 50 is still below 52.
  if (high < low + d) return {Record(highId, newHigh), Record(lowId, newLow)};
  return {Record(lowId, newLow), Record(highId, newHigh)};
}
}  // namespace

std::u16string CorvelKeyName(int key) {
  std::u16string text;
  FormatNoteName(key, &text);
  return text;
}

// Gives an empty text for a null bridge and for a bridge without an owner.
std::u16string CorvelOwnerDescription(const CCorvelUiBridge* bridge) {
  // The preset's bridge names the preset the way the tree shows it.
  const CCorvelUiBridge* owner = bridge ? bridge->Owner() : nullptr;
  return owner ? owner->GetDisplayName() : std::u16string();
}

// --- construction ------------------------------------------------------------------------

CMemoryVoiceZonesUiBridge::CMemoryVoiceZonesUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                     CCorvelUiBridgeMap* map)
    : CCorvelUiBridge(node, owner, map) {
  // The voice zones view lives in a library above the bridges: named, not linked.
  const CorvelViewClass* view = CorvelViewClassNamed("CCorvelVoiceZonesView");
  SetViewClass(view ? view : &kVoiceZonesView);
  objectMenuId = 253;
  SetNameFromString(350);
  // hub_ stays null when there is no instrument node above; OnPaste tests for that itself, while
  // the other commands pass hub_ on as it is.
  if (CorvelInstrumentNode* instrument = FindInstrumentNode()) hub_ = instrument->Hub();
  // Null when the parent is not a memory preset node. The count helpers then answer 0, which the
  // rules and loops below build on.
  presetNode_ = node ? dynamic_cast<CorvelMemoryPresetNode*>(node->Parent()) : nullptr;
  BuildCommandTable();
  // A preset of one voice with one zone opens with that voice selected.
  if (LinkCount() == 0 && VoiceCount() == 1 && ZoneCount(0) == 1) OnVoiceInserted(0);
}

CMemoryVoiceZonesUiBridge::~CMemoryVoiceZonesUiBridge() = default;

std::u16string CMemoryVoiceZonesUiBridge::FormatObjectId(int number) {
  // 7 becomes P007 and 1234 becomes P1234, as the width is a minimum. The longest int, with its
  // sign, takes 12 characters and the end mark, so 16 is enough.
  char text[16];
  std::snprintf(text, sizeof text, "P%03d", number);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string CMemoryVoiceZonesUiBridge::GetDescription() const {
  // Without a preset there is no voice count to show, so the base class text is used.
  if (!presetNode_) return CCorvelUiBridge::GetDescription();
  const int voices = VoiceCount();
  return CorvelFormatString(voices == 1 ? 286 : 282, {CorvelOwnerDescription(this), Number(voices)});
}

// These helpers answer 0 without a preset node. Loops that run up to VoiceCount() may therefore
// use presetNode_ unchecked in their bodies: with a null node they make no pass.
int CMemoryVoiceZonesUiBridge::VoiceCount() const { return presetNode_ ? presetNode_->GetVoiceCount() : 0; }
int CMemoryVoiceZonesUiBridge::LinkCount() const { return presetNode_ ? presetNode_->GetLinkCount() : 0; }
int CMemoryVoiceZonesUiBridge::ZoneCount(uint16_t voice) const {
  return presetNode_ ? presetNode_->GetZoneCount(voice) : 0;
}
uint16_t CMemoryVoiceZonesUiBridge::Preset() const { return presetNode_ ? presetNode_->Number() : 0; }
CCorvelPreset* CMemoryVoiceZonesUiBridge::GetPreset() const { return presetNode_ ? presetNode_->GetPreset() : nullptr; }

// The command methods pass in a newly made command and do not touch it afterwards. The result
// tells whether the hub took it; OnCombineVoices is the one that acts on it.
bool CMemoryVoiceZonesUiBridge::Submit(Command* command) { return CorvelSubmitToHub(hub_, command); }

// --- selection ---------------------------------------------------------------------------

void CMemoryVoiceZonesUiBridge::SetSelectedVoices(const CorvelNumberSet& voices) {
  voices_ = voices;
  // Zone numbers mean something only within a single voice, so they cannot outlive a change of the
  // voice selection. The group goes back to -2 because the voices are no longer chosen by group.
  zones_.clear();
  group_ = -2;
}

void CMemoryVoiceZonesUiBridge::AddSelectedVoices(const CorvelNumberSet& voices) {
  voices_.insert(voices.begin(), voices.end());
  zones_.clear();
  group_ = -2;
}

void CMemoryVoiceZonesUiBridge::SetSelectedZones(uint16_t voice, const CorvelNumberSet& zones) {
  // Keeps the rule the rest relies on: while zones_ is not empty, voices_ holds exactly one voice,
  // and *voices_.begin() is the voice the zones belong to. An empty zone set is allowed and leaves
  // just the voice selected.
  voices_ = {voice};
  zones_ = zones;
  group_ = -2;
}

void CMemoryVoiceZonesUiBridge::AddSelectedZones(uint16_t voice, const CorvelNumberSet& zones) {
  // Zones can only be added within the voice already selected. For another voice, or with several
  // voices selected, the old selection is replaced instead of mixing zones of different voices.
  if (voices_.size() == 1 && *voices_.begin() == voice) {
    zones_.insert(zones.begin(), zones.end());
    group_ = -2;
  } else {
    SetSelectedZones(voice, zones);
  }
}

void CMemoryVoiceZonesUiBridge::ClearSelection() {
  voices_.clear();
  zones_.clear();
  group_ = -2;
}

void CMemoryVoiceZonesUiBridge::GetSelectedItem(uint16_t* voice, uint16_t* zone, int n) const {
  uint16_t v = kNone, z = kNone;
  if (!voices_.empty() && n >= 0) {
    // With voice 2 and zones 0 and 3 selected, n = 1 gives voice 2, zone 3, and n = 2 gives voice
    // 2 with kNone. A caller stepping through zones must therefore stop on the zone, and one
    // stepping through voices on the voice.
    if (!zones_.empty()) {
      v = *voices_.begin();
      if (n < static_cast<int>(zones_.size())) z = *std::next(zones_.begin(), n);
    } else if (n < static_cast<int>(voices_.size())) {
      v = *std::next(voices_.begin(), n);
    }
  }
  if (voice) *voice = v;
  if (zone) *zone = z;
}

void CMemoryVoiceZonesUiBridge::SelectVoicesByKeyRange(int lowKey, int highKey, int n) {
  const auto low = static_cast<uint8_t>(lowKey), high = static_cast<uint8_t>(highKey);
  std::vector<uint16_t> candidates;
  const int count = VoiceCount();
  for (int i = 0; i < count && presetNode_; ++i) {
    // Starting at 255 keeps a voice whose range is not filled in out of the candidates, since 255
    // lies above any MIDI key asked for.
    uint16_t l = 255, h = 255;
    presetNode_->GetVoiceKeyRange(static_cast<uint16_t>(i), &l, &h);
    // Two ranges meet when each starts no later than the other ends: a voice on 40..60 meets
    // 55..70, because 60 >= 55 and 40 <= 70.
    if (h >= low && l <= high) candidates.push_back(static_cast<uint16_t>(i));
  }
  if (candidates.empty()) return;
  if (n == -1) {
    SetSelectedVoices(CorvelNumberSet(candidates.begin(), candidates.end()));
    return;
  }
  // Counting past the end wraps round: with voices 2, 5 and 7 as candidates, n = 4 picks index 1,
  // voice 5. The list is not empty here, so the remainder is defined.
  const size_t pick = n < -1 ? 0 : static_cast<size_t>(n) % candidates.size();
  SetSelectedVoices({candidates[pick]});
}

void CMemoryVoiceZonesUiBridge::SelectAllVoices(int32_t group) {
  // Sets the fields directly, because SetSelectedVoices would put group_ back to -2 and the chosen
  // group would be lost.
  voices_.clear();
  zones_.clear();
  group_ = group;
  const int count = VoiceCount();
  for (int i = 0; i < count; ++i)
    if (group == -1 || presetNode_->GetVoiceGroup(static_cast<uint16_t>(i)) == group)
      voices_.insert(static_cast<uint16_t>(i));
}

void CMemoryVoiceZonesUiBridge::CollectUsedGroups(std::set<int>* groups) const {
  if (!groups) return;
  groups->clear();
  const int count = VoiceCount();
  for (int i = 0; i < count; ++i) groups->insert(presetNode_->GetVoiceGroup(static_cast<uint16_t>(i)));
}

int CMemoryVoiceZonesUiBridge::FindFreeGroup() const {
  std::set<int> used;
  CollectUsedGroups(&used);
  int g = 1;
  // Walks the sorted groups from 1 for as long as they follow on without a gap. With 0, 1, 2 and 4
  // in use, g goes from 1 to 3, meets 4 and stops, so 3 is returned; group 0 is skipped by
  // starting at 1.
  for (auto it = used.lower_bound(1); it != used.end() && *it == g; ++it) ++g;
  return g >= 100 ? -1 : g;
}

void CMemoryVoiceZonesUiBridge::OnVoiceInserted(uint16_t voice) {
  if (voice == kNone) return;
  // Going through SetSelectedVoices means that a reported voice also clears the zone selection and
  // the group, even when the numbers of the selected voices do not change.
  SetSelectedVoices(CorvelShiftForInsert(voices_, voice));
}

void CMemoryVoiceZonesUiBridge::OnVoiceRemoved(uint16_t voice) {
  SetSelectedVoices(CorvelShiftForRemove(voices_, voice));
}

// Selected zone numbers name zones of the one selected voice: a change in
// another voice starts from no zones rather than shifting numbers that name
// zones of a different voice.
void CMemoryVoiceZonesUiBridge::OnZoneInserted(uint16_t voice, uint16_t zone) {
  // The voice that got the zone becomes the only selected voice, whatever was selected before.
  SetSelectedZones(voice, CorvelShiftForInsert(ZonesOf(voice), zone));
}

void CMemoryVoiceZonesUiBridge::OnZoneRemoved(uint16_t voice, uint16_t zone) {
  SetSelectedZones(voice, CorvelShiftForRemove(ZonesOf(voice), zone));
}

CorvelNumberSet CMemoryVoiceZonesUiBridge::ZonesOf(uint16_t voice) const {
  return voices_.size() == 1 && *voices_.begin() == voice ? zones_ : CorvelNumberSet();
}

bool CVoiceKeySelection::OnMidi(CMemoryVoiceZonesUiBridge* bridge, uint8_t status, uint8_t key, uint8_t velocity) {
  // Only the high half of the status is compared, so note-ons of all 16 channels count, 0x93 as
  // well as 0x90. Other messages leave the remembered key alone.
  if (!bridge || (status & 0xF0) != 0x90 || velocity == 0) return false;
  key &= 0x7F;
  // Example: key 60 selects all voices on 60, and 60 again picks the first of them, then the
  // second, as strikes_ passes 0 and 1. Key 64 then selects all voices meeting 60..64 and sets
  // key_ to 255, so the next key counts as a first one again. The second key may lie below the
  // first, hence the min and max.
  if (key_ == 255) {
    bridge->SelectVoicesByKeyRange(key, key, -1);
    key_ = key;
    strikes_ = 0;
  } else if (key == key_) {
    bridge->SelectVoicesByKeyRange(key, key, strikes_++);
  } else {
    bridge->SelectVoicesByKeyRange(std::min(key, key_), std::max(key, key_), -1);
    key_ = 255;
  }
  return true;
}

// --- texts -------------------------------------------------------------------------------

void CMemoryVoiceZonesUiBridge::FormatVoiceSelection(std::u16string* text, int* lowest, int* highest) const {
  // Start values outside the key range, so that the first voice read replaces both. With nothing
  // selected they must be set to 0 by hand, or 999 would reach the caller.
  int low = 999, high = 0;
  std::u16string out;
  if (voices_.empty()) {
    low = high = 0;
  } else {
    for (uint16_t v : voices_) {
      uint16_t l = 255, h = 255;
      if (presetNode_) presetNode_->GetVoiceKeyRange(v, &l, &h);
      low = std::min<int>(low, l);
      high = std::max<int>(high, h);
    }
    // One voice is shown by its number, counted from 1 for the user while the selection counts
    // from 0. Several are shown by how many there are, not by their numbers.
    const std::u16string first = voices_.size() == 1 ? Number(*voices_.begin() + 1) : Number(int(voices_.size()));
    out = CorvelFormatString(voices_.size() == 1 ? 447 : 449, {first, CorvelKeyName(low), CorvelKeyName(high)});
  }
  if (text) *text = out;
  if (lowest) *lowest = low;
  if (highest) *highest = high;
}

void CMemoryVoiceZonesUiBridge::FormatVoiceZoneSelection(std::u16string* text, int* lowest, int* highest,
                                                         int* zoneLowest, int* zoneHighest) const {
  // The zone limits stay -1 unless zones are selected, which is how a caller can tell the two
  // cases apart. They are handed back unclamped for that reason, while the voice limits are
  // brought into 0..127.
  int low = 999, high = 0, zoneLow = -1, zoneHigh = -1;
  std::u16string out;
  if (voices_.empty()) {
    low = high = 0;
  } else if (zones_.empty()) {
    if (voices_.size() == 1) {
      out = u"Voice " + Number(*voices_.begin() + 1);
    } else {
      out = u"Voices ";
      CorvelAppendNumberRanges(&out, voices_);
    }
    for (uint16_t v : voices_) {
      uint16_t l = 255, h = 255;
      if (presetNode_) presetNode_->GetVoiceKeyRange(v, &l, &h);
      // A limit still at 255 was not filled in and must not widen the range over the other voices.
      if (l != 255) low = std::min<int>(low, l);
      if (h != 255) high = std::max<int>(high, h);
    }
  } else {
    const uint16_t voice = *voices_.begin();
    uint16_t l = 255, h = 255;
    if (presetNode_) presetNode_->GetVoiceKeyRange(voice, &l, &h);
    low = l;
    high = h;
    out = u"Voice " + Number(voice + 1);
    if (zones_.size() == 1) {
      out += u": Zone " + Number(*zones_.begin() + 1);
    } else {
      out += u": Zones ";
      CorvelAppendNumberRanges(&out, zones_);
    }
    zoneLow = 999;
    zoneHigh = 0;
    for (uint16_t z : zones_) {
      uint16_t zl = 255, zh = 255;
      if (presetNode_) presetNode_->GetZoneKeyRange(voice, z, &zl, &zh);
      zoneLow = std::min<int>(zoneLow, zl);
      zoneHigh = std::max<int>(zoneHigh, zh);
    }
  }
  if (text) *text = out;
  if (lowest) *lowest = std::clamp(low, 0, 127);
  if (highest) *highest = std::clamp(high, 0, 127);
  if (zoneLowest) *zoneLowest = zoneLow;
  if (zoneHighest) *zoneHighest = zoneHigh;
}

// --- enable rules ------------------------------------------------------------------------

bool CMemoryVoiceZonesUiBridge::CanNewVoice() const {
  // The test of presetNode_ is needed here: without a preset both counts are 0 and would pass the
  // limit.
  return presetNode_ && VoiceCount() + LinkCount() < kPresetPartLimit;
}

bool CMemoryVoiceZonesUiBridge::CanDeleteVoices() const {
  // Strictly less, so that a preset keeps at least one voice: with 3 voices, 2 can be deleted but
  // not all 3.
  return !voices_.empty() && static_cast<int>(voices_.size()) < VoiceCount();
}

bool CMemoryVoiceZonesUiBridge::CanDuplicateVoices() const {
  return zones_.empty() && !voices_.empty() &&
         static_cast<int>(voices_.size()) + VoiceCount() + LinkCount() < kPresetPartLimit;
}

bool CMemoryVoiceZonesUiBridge::CanCombineVoices() const {
  if (voices_.size() < 2) return false;
  int zones = 0;
  // Adds up as it goes and stops at the first voice that breaks the limit: voices of 200 and 60
  // zones make 260, over 255, and cannot be combined.
  for (uint16_t v : voices_)
    if ((zones += ZoneCount(v)) > kVoiceZoneLimit) return false;
  return true;
}

bool CMemoryVoiceZonesUiBridge::CanExpandVoice() const {
  if (voices_.size() != 1) return false;
  const int zones = ZoneCount(*voices_.begin());
  // Expanding counts as one voice per zone in place of the original, so a voice of 4 zones adds 3
  // parts. With a single zone there is nothing to split.
  return zones >= 2 && zones + VoiceCount() + LinkCount() - 1 < kPresetPartLimit;
}

bool CMemoryVoiceZonesUiBridge::CanNewSampleZone() const {
  return voices_.size() == 1 && *voices_.begin() < VoiceCount() && ZoneCount(*voices_.begin()) < kVoiceZoneLimit;
}

bool CMemoryVoiceZonesUiBridge::CanDeleteSampleZones() const {
  // A voice keeps at least one zone, the same way a preset keeps one voice.
  return !zones_.empty() && !voices_.empty() && static_cast<int>(zones_.size()) < ZoneCount(*voices_.begin());
}

bool CMemoryVoiceZonesUiBridge::CanDuplicateSampleZones() const {
  if (voices_.empty()) return false;
  const int n = static_cast<int>(zones_.empty() ? voices_.size() : zones_.size());
  return n > 0 && n + ZoneCount(*voices_.begin()) <= kVoiceZoneLimit;
}

bool CMemoryVoiceZonesUiBridge::CanPaste() const {
  if (!GetPreset() || !gCorvelClipboard) return false;
  const int zones = CorvelFilledEntries(gCorvelClipboard->zones);
  const int voices = CorvelFilledEntries(gCorvelClipboard->voices);
  // Zones on the clipboard go before voices, and OnPaste chooses in the same order. They need
  // exactly one selected voice to land in; voices need only room in the preset.
  if (zones > 0) {
    const int entries = gCorvelClipboard->zones->GetCount();
    return voices_.size() == 1 && ZoneCount(*voices_.begin()) + entries <= kVoiceZoneLimit;
  }
  if (voices > 0) return VoiceCount() + gCorvelClipboard->voices->GetCount() + LinkCount() <= kPresetPartLimit;
  return false;
}

// --- commands ----------------------------------------------------------------------------

void CMemoryVoiceZonesUiBridge::BuildCommandTable() {
  using B = CMemoryVoiceZonesUiBridge;
  // Ties each command id to its handler and to the rule that enables it. The handlers check at
  // most that something is selected, not the limits, so a caller that bypasses this table must ask
  // the Can... method first.
  const CorvelRuledCommand<B> rows[] = {
      {kCmdNewVoice, &B::OnNewVoice, &B::CanNewVoice},
      {kCmdDeleteVoices, &B::OnDeleteVoices, &B::CanDeleteVoices},
      {kCmdDuplicateVoices, &B::OnDuplicateVoices, &B::CanDuplicateVoices},
      {kCmdCombineVoices, &B::OnCombineVoices, &B::CanCombineVoices},
      {kCmdExpandVoice, &B::OnExpandVoice, &B::CanExpandVoice},
      {kCmdNewSampleZone, &B::OnNewSampleZone, &B::CanNewSampleZone},
      {kCmdDeleteSampleZones, &B::OnDeleteSampleZones, &B::CanDeleteSampleZones},
      {kCmdDuplicateSampleZones, &B::OnDuplicateSampleZones, &B::CanDuplicateSampleZones},
      {kCmdEditCut, &B::OnCut, &B::CanDelete},
      {kCmdEditCopy, &B::OnCopy, &B::CanCopy},
      {kCmdEditPaste, &B::OnPaste, &B::CanPaste},
      {kCmdEditDelete, &B::OnDelete, &B::CanDelete},
      {kCmdEditDuplicate, &B::OnDuplicate, &B::CanDuplicate},
  };
  CorvelAddRuledCommands(Commands(), this, rows);
}

void CMemoryVoiceZonesUiBridge::OnNewVoice() {
  // Cleared first, so that the new voice, when it is reported through OnVoiceInserted, is not
  // joined to the voices selected before.
  ClearSelection();
  Submit(new K7AddVoiceCommand(hub_, Preset()));
}

void CMemoryVoiceZonesUiBridge::OnDeleteVoices() {
  if (voices_.empty()) return;
  BusyCursor busy(kBusyDelayMs);
  CommandList steps;
  // From the highest number down, because each deletion renumbers the voices behind it. With 1 and
  // 3 selected, deleting 1 first would turn voice 3 into voice 2, and the second step would hit
  // the wrong voice.
  for (auto it = voices_.rbegin(); it != voices_.rend(); ++it)
    steps.push_back(std::make_unique<K7DeleteVoiceCommand>(hub_, Preset(), *it));
  Submit(new NestedCommand(kLabelDeleteVoices, steps));
}

void CMemoryVoiceZonesUiBridge::OnDuplicateVoices() {
  if (voices_.empty()) return;
  BusyCursor busy(kBusyDelayMs);
  CommandList steps;
  for (uint16_t v : voices_) steps.push_back(std::make_unique<K7DuplicateVoiceCommand>(hub_, Preset(), v));
  // The steps already hold their voice numbers, so the selection can go before the command is
  // submitted and the reported copies start from an empty one.
  ClearSelection();
  Submit(new NestedCommand(kLabelDuplicateVoices, steps));
}

void CMemoryVoiceZonesUiBridge::OnCombineVoices() {
  if (voices_.size() < 2) return;
  BusyCursor busy(kBusyDelayMs);
  // If the hub refuses the command, the selection stays and the user can try again with the same
  // voices.
  if (Submit(new K7CombineVoicesCommand(hub_, Preset(), voices_))) ClearSelection();
}

void CMemoryVoiceZonesUiBridge::OnExpandVoice() {
  if (voices_.size() != 1) return;
  BusyCursor busy(kBusyDelayMs);
  // Read before ClearSelection, which empties the set this number comes from.
  const uint16_t voice = *voices_.begin();
  ClearSelection();
  Submit(new K7ExpandVoiceCommand(hub_, Preset(), voice));
}

void CMemoryVoiceZonesUiBridge::OnNewSampleZone() {
  if (voices_.size() != 1) return;
  const uint16_t voice = *voices_.begin();
  ClearSelection();
  Submit(new K7AddSampleZoneCommand(hub_, Preset(), voice));
}

void CMemoryVoiceZonesUiBridge::OnDeleteSampleZones() {
  if (zones_.empty() || voices_.empty()) return;
  const uint16_t voice = *voices_.begin();
  CommandList steps;
  // Highest zone first, for the same reason as with voices: the numbers still waiting must not
  // move.
  for (auto it = zones_.rbegin(); it != zones_.rend(); ++it)
    steps.push_back(std::make_unique<K7DeleteSampleZoneCommand>(hub_, Preset(), voice, *it));
  Submit(new NestedCommand(kLabelDeleteZones, steps));
}

void CMemoryVoiceZonesUiBridge::OnDuplicateSampleZones() {
  if (voices_.empty()) return;
  CommandList steps;
  if (!zones_.empty()) {
    const uint16_t voice = *voices_.begin();
    // In descending order, a copy inserted behind its original leaves the lower numbers still to
    // come unchanged.
    for (auto it = zones_.rbegin(); it != zones_.rend(); ++it)
      steps.push_back(std::make_unique<K7DuplicateSampleZoneCommand>(hub_, Preset(), voice, *it));
  } else {
    // With only voices selected, the first zone of each one is duplicated.
    for (auto it = voices_.rbegin(); it != voices_.rend(); ++it)
      steps.push_back(std::make_unique<K7DuplicateSampleZoneCommand>(hub_, Preset(), *it, 0));
  }
  Submit(new NestedCommand(kLabelDuplicateSampleZones, steps));
  ClearSelection();
}

void CMemoryVoiceZonesUiBridge::OnCopy() {
  CCorvelPreset* preset = GetPreset();
  if (!gCorvelClipboard || !preset || !preset->GetVoices() || voices_.empty()) return;
  // Cleared only after the checks, so a copy that cannot start leaves the earlier clipboard
  // contents in place. It then holds either zones or voices from this method, never both, as the
  // zone branch returns early.
  gCorvelClipboard->Clear();
  CCorvelVoiceList* voices = preset->GetVoices();
  if (!zones_.empty()) {
    const CCorvelVoice* voice = voices->GetVoice(*voices_.begin());
    for (uint16_t z : zones_)
      if (const CCorvelSampleZone* zone = voice ? voice->GetZone(z) : nullptr) gCorvelClipboard->CopyZone(zone);
    return;
  }
  for (uint16_t v : voices_)
    if (const CCorvelVoice* voice = voices->GetVoice(v)) gCorvelClipboard->CopyVoice(voice);
}

void CMemoryVoiceZonesUiBridge::OnCut() {
  // The copy must come first: it reads the voices or zones that the deletion is about to remove.
  OnCopy();
  OnDelete();
}

void CMemoryVoiceZonesUiBridge::OnDelete() {
  if (!zones_.empty())
    OnDeleteSampleZones();
  else
    OnDeleteVoices();
}

void CMemoryVoiceZonesUiBridge::OnDuplicate() {
  if (!zones_.empty())
    OnDuplicateSampleZones();
  else
    OnDuplicateVoices();
}

void CMemoryVoiceZonesUiBridge::OnPaste() {
  if (!gCorvelClipboard || !hub_) return;
  const bool zones = CorvelFilledEntries(gCorvelClipboard->zones) > 0;
  if (!zones && CorvelFilledEntries(gCorvelClipboard->voices) == 0) return;
  if (zones && voices_.empty()) return;
  CorvelPartPasteRequest request;
  request.data = hub_->DataManager();
  request.kind = zones ? kTagZone : kTagVoice;
  request.selection = zones ? zones_ : voices_;
  request.preset = Preset();
  // kNone tells the dialog that voices are pasted into the preset itself, not zones into a voice.
  // The check above guarantees a selected voice in the zone case.
  request.voice = zones ? *voices_.begin() : kNone;
  // The lowest low key of all entries is the reference for the shift. Entries on 48 and 55 pasted
  // at 60 all move by 12 and land on 60 and 67, keeping their distance.
  int lowest = 999;
  if (zones) {
    for (int32_t i = 0; i < gCorvelClipboard->zones->GetCount(); ++i)
      if (CCorvelSampleZone* z = gCorvelClipboard->zones->GetZone(i))
        lowest = std::min(lowest, ZoneParam(*z, kZoneLowKey));
  } else {
    for (int32_t i = 0; i < gCorvelClipboard->voices->GetCount(); ++i)
      if (CCorvelVoice* v = gCorvelClipboard->voices->GetVoice(i))
        lowest = std::min(lowest, VoiceParam(*v, kVoiceLowKey));
  }
  request.lowKey = lowest;
  CorvelBridgeFrame* frame = GetMainFrame();
  CorvelPartPasteAnswer answer;
  // Cancelling returns before the selection is cleared, so nothing has changed.
  if (!CorvelRunPartPaste(frame ? frame->Window() : nullptr, request, &answer)) return;
  if (frame) frame->RepaintNow();
  const uint16_t voice = request.voice;
  ClearSelection();
  if (zones)
    PasteZones(answer, lowest, voice);
  else
    PasteVoices(answer, lowest);
}

void CMemoryVoiceZonesUiBridge::PasteVoices(const CorvelPartPasteAnswer& answer, int lowest) {
  // Looked up once before the loop, so that all the voices of one paste share the same group.
  const int group = answer.newGroup ? FindFreeGroup() : -1;
  const int d = answer.lowKey - lowest;
  const uint16_t preset = Preset();
  CommandList steps;
  const CCorvelVoiceList* clip = gCorvelClipboard->voices;
  for (const auto& [target, entry] : CorvelPairTargets(answer.targets, clip)) {
    CCorvelVoice* voice = clip->GetVoice(entry);
    // The paste step must come before the others of this entry, since they address the new voice
    // by its target number.
    steps.push_back(std::make_unique<K7PasteVoiceCommand>(hub_, *voice, preset, target));
    const ParamRecord groupRecord = Record(kVoiceGroupParam, group);
    steps.push_back(std::make_unique<K7SetVoiceParametersCommand>(hub_, preset, target, 1, nullptr, &groupRecord));
    // Without a shift the pasted keys are already right, and only the group had to be set.
    if (d == 0) continue;
    const std::vector<ParamRecord> range = ShiftedRange(kVoiceLowKey, kVoiceHighKey, VoiceParam(*voice, kVoiceLowKey),
                                                        VoiceParam(*voice, kVoiceHighKey), d, false);
    steps.push_back(
        std::make_unique<K7SetVoiceParametersCommand>(hub_, preset, target, 2, nullptr, range.data()));
    const int zoneCount = voice->GetZoneCount();
    for (int m = 0; m < zoneCount; ++m) {
      CCorvelSampleZone* zone = voice->GetZone(m);
      if (!zone) continue;
      std::vector<ParamRecord> records;
      // In a voice with a single zone the zone's own range is left alone and only its original key
      // moves. With several, each range moves along and is clamped, as a zone may reach beyond the
      // limits of its voice.
      if (zoneCount != 1)
        records = ShiftedRange(kZoneLowKey, kZoneHighKey, ZoneParam(*zone, kZoneLowKey),
                               ZoneParam(*zone, kZoneHighKey), d, true);
      records.push_back(Record(kZoneOriginalKey, ZoneParam(*zone, kZoneOriginalKey) + d));
      steps.push_back(std::make_unique<K7SetSampleZoneParametersCommand>(
          hub_, preset, target, static_cast<uint16_t>(m), static_cast<int32_t>(records.size()), records.data()));
    }
  }
  Submit(new NestedCommand(kLabelPaste, steps));
}

void CMemoryVoiceZonesUiBridge::PasteZones(const CorvelPartPasteAnswer& answer, int lowest, uint16_t voice) {
  const int d = answer.lowKey - lowest;
  const uint16_t preset = Preset();
  CommandList steps;
  const CCorvelSampleZoneList* clip = gCorvelClipboard->zones;
  for (const auto& [target, entry] : CorvelPairTargets(answer.targets, clip)) {
    CCorvelSampleZone* zone = clip->GetZone(entry);
    steps.push_back(std::make_unique<K7PasteSampleZoneCommand>(hub_, *zone, preset, voice, target));
    // At the same low key the pasted zone needs no further steps.
    if (d == 0) continue;
    const std::vector<ParamRecord> range = ShiftedRange(kZoneLowKey, kZoneHighKey, ZoneParam(*zone, kZoneLowKey),
                                                        ZoneParam(*zone, kZoneHighKey), d, false);
    steps.push_back(std::make_unique<K7SetSampleZoneParametersCommand>(hub_, preset, voice, target, 2, range.data()));
    // The original key moves by the same d as the range, so the sample keeps its pitch relative to
    // the keys that play it: original key 50 on 48..52 becomes 62 on 60..64.
    const ParamRecord key = Record(kZoneOriginalKey, ZoneParam(*zone, kZoneOriginalKey) + d);
    steps.push_back(std::make_unique<K7SetSampleZoneParametersCommand>(hub_, preset, voice, target, 1, &key));
  }
  Submit(new NestedCommand(kLabelPaste, steps));
}

// --- voice processing --------------------------------------------------------------------

CMemoryVoiceProcessingUiBridge::CMemoryVoiceProcessingUiBridge(CorvelNode* node, CCorvelUiBridge* owner,
                                                               CCorvelUiBridgeMap* map)
    : CCorvelUiBridge(node, owner, map) {
  // The view lives in a library above the bridges: named, not linked.
  const CorvelViewClass* view = CorvelViewClassNamed(kVoiceProcessingView.name);
  SetViewClass(view ? view : &kVoiceProcessingView);
  objectMenuId = 195;
  SetNameFromString(422);
  // Looked up once and kept. If it is null, GetDescription falls back to the base class text.
  voiceZones_ = FindVoiceZonesBridge(this);
  // Duplicate has nothing to copy here, and must not reach the preset's bridge.
  Commands().Add({kCmdEditDuplicate, [] {}, [] { return false; }, nullptr, nullptr});
}

CMemoryVoiceProcessingUiBridge::~CMemoryVoiceProcessingUiBridge() = default;

CMemoryVoiceZonesUiBridge* CMemoryVoiceProcessingUiBridge::FindVoiceZonesBridge(const CCorvelUiBridge* of) {
  // Both nodes are children of the preset node, so the search goes up one level and takes the
  // first voices-and-zones child. The result is null without a parent, without such a child, or
  // when the bridge found is of another type.
  const CorvelNode* preset = of && of->Node() ? of->Node()->Parent() : nullptr;
  if (!preset) return nullptr;
  for (const CorvelNode* child : preset->Children())
    if (child->GetKind() == kNodePresetVoiceZones)
      return dynamic_cast<CMemoryVoiceZonesUiBridge*>(of->FindBridge(child));
  return nullptr;
}

std::u16string CMemoryVoiceProcessingUiBridge::GetDescription() const {
  if (!voiceZones_) return CCorvelUiBridge::GetDescription();
  std::u16string selection;
  // Built from the current selection on each call, so the text follows the zones bridge without a
  // copy of its state here. The key limits are not needed, and null is accepted for them.
  voiceZones_->FormatVoiceSelection(&selection, nullptr, nullptr);
  return CorvelFormatString(279, {CorvelOwnerDescription(this), selection});
}
