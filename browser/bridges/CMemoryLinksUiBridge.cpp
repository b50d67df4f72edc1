/*
 * Runs the commands on one preset's links and decides when they are enabled. The links view fills
 * the selection, and the handlers turn it into commands, gathered into one nested command where
 * several links are involved, and hand that to the hub. The hub and the preset node are looked up
 * once, in the constructor, and either may stay null. The enable rules weigh voices and links
 * together against one limit on a preset's parts.
 */
#include "browser/bridges/CMemoryLinksUiBridge.h"

#include <memory>
#include <set>
#include <string>

#include "app/BusyCursor.h"
#include "browser/CorvelMemoryNodes.h"
#include "browser/bridges/CMemoryVoiceZonesUiBridge.h"
#include "browser/bridges/CorvelBridgeFrame.h"
#include "browser/bridges/CorvelBridgeMessages.h"
#include "commands/K7LinkCommands.h"
#include "commands/K7SubsumeLinksCommand.h"
#include "commands/K7ZoneCommands.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelClipboard.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelOscillator.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"

namespace {
// Supplies the name for the lookup in the constructor and serves as the view class itself when
// that lookup finds nothing. Its static lifetime keeps the pointer given to SetViewClass valid.
const CorvelViewClass kLinksView{"CCorvelLinksView", nullptr};
constexpr int kBusyDelayMs = 500;
}  // namespace

CMemoryLinksUiBridge::CMemoryLinksUiBridge(CorvelNode* node, CCorvelUiBridge* owner, CCorvelUiBridgeMap* map)
    : CCorvelUiBridge(node, owner, map) {
  // The links view lives in a library above the bridges: named, not linked.
  const CorvelViewClass* view = CorvelViewClassNamed(kLinksView.name);
  SetViewClass(view ? view : &kLinksView);
  contextMenuId = 256;
  objectMenuId = 255;
  SetNameFromString(419);
  if (CorvelInstrumentNode* instrument = FindInstrumentNode()) hub_ = instrument->Hub();
  // The parent of the links node has to be the preset node. With any other parent the cast gives
  // null, and the counts and Preset() fall back to 0.
  presetNode_ = node ? dynamic_cast<CorvelMemoryPresetNode*>(node->Parent()) : nullptr;
  BuildCommandTable();
}

CMemoryLinksUiBridge::~CMemoryLinksUiBridge() = default;

std::u16string CMemoryLinksUiBridge::GetDescription() const {
  if (!presetNode_) return CCorvelUiBridge::GetDescription();
  const int links = LinkCount();
  const std::string count = std::to_string(links);
  // Exactly one link takes string 284; every other count, zero included, takes 283.
  return CorvelFormatString(links == 1 ? 284 : 283,
                            {CorvelOwnerDescription(this), std::u16string(count.begin(), count.end())});
}

int CMemoryLinksUiBridge::VoiceCount() const { return presetNode_ ? presetNode_->GetVoiceCount() : 0; }
int CMemoryLinksUiBridge::LinkCount() const { return presetNode_ ? presetNode_->GetLinkCount() : 0; }
// Zero is also the number of a real preset, so test presetNode_ where the difference matters.
uint16_t CMemoryLinksUiBridge::Preset() const { return presetNode_ ? presetNode_->Number() : 0; }

bool CMemoryLinksUiBridge::Submit(Command* command) { return CorvelSubmitToHub(hub_, command); }

// --- enable rules ------------------------------------------------------------------------

bool CMemoryLinksUiBridge::CanNewLink() const {
  // The strict comparison leaves room for the one link to be added, which may bring the preset
  // exactly to the limit.
  return presetNode_ && VoiceCount() + LinkCount() < kPresetPartLimit;
}

bool CMemoryLinksUiBridge::CanDuplicateLinks() const {
  return !links_.empty() && static_cast<int>(links_.size()) + VoiceCount() + LinkCount() < kPresetPartLimit;
}

bool CMemoryLinksUiBridge::CanPaste() const {
  if (!gCorvelClipboard || CorvelFilledEntries(gCorvelClipboard->links) == 0) return false;
  if (!presetNode_ || !presetNode_->GetPreset()) return false;
  // Equality passes here because the sum already includes the links to be pasted.
  return VoiceCount() + gCorvelClipboard->links->GetCount() + LinkCount() <= kPresetPartLimit;
}

bool CMemoryLinksUiBridge::CanSubsumeLinks() const {
  CCorvelPreset* preset = presetNode_ ? presetNode_->GetPreset() : nullptr;
  const CCorvelVoiceList* links = preset ? preset->GetLinks() : nullptr;
  if (!links || links->GetCount() == 0) return false;
  CCorvelDataManager* data = hub_ ? hub_->DataManager() : nullptr;
  CCorvelData* bank = data ? data->GetBank() : nullptr;
  const CCorvelPresetList* presets = bank ? bank->presets : nullptr;
  // The count starts from the preset's own voices and leaves out its links, since subsuming turns
  // those into voices.
  int total = VoiceCount();
  for (int32_t i = 0; i < links->GetCount(); ++i) {
    const CCorvelVoice* link = links->GetVoice(i);
    const CCorvelOscillator* osc = link ? link->GetOscillator() : nullptr;
    // A link that cannot be resolved adds nothing to the sum and does not refuse the command.
    if (!osc || !presets) continue;
    const int target = osc->linkTarget;
    // A link to no preset, or back to this one, brings no voices.
    if (target == Preset() || target < 0 || target >= presets->GetCount()) continue;
    const CCorvelPreset* linked = presets->GetPreset(target);
    if (!linked || !linked->GetVoices()) continue;
    // The sum is tested as it grows, so the loop ends at the first excess. With room for 3 more
    // voices, linked presets of 2 and 1 voices pass, while 2 and 2 fail. Two links to the same
    // preset count its voices twice.
    if ((total += linked->GetVoices()->GetCount()) > kPresetPartLimit) return false;
  }
  return true;
}

// --- commands ----------------------------------------------------------------------------

void CMemoryLinksUiBridge::BuildCommandTable() {
  using B = CMemoryLinksUiBridge;
  // The rows tie a command to its handler and its enable rule. The new-voice command adds a link
  // on this node, and the general edit commands share their handlers with the link commands.
  const CorvelRuledCommand<B> rows[] = {
      {kCmdNewVoice, &B::OnNewLink, &B::CanNewLink},
      {kCmdDuplicateLinks, &B::OnDuplicateLinks, &B::CanDuplicateLinks},
      {kCmdDeleteLinks, &B::OnDeleteLinks, &B::CanDeleteLinks},
      {kCmdEditCut, &B::OnCut, &B::CanDeleteLinks},
      {kCmdEditCopy, &B::OnCopy, &B::CanDeleteLinks},
      {kCmdEditPaste, &B::OnPaste, &B::CanPaste},
      {kCmdSubsumeLinks, &B::OnSubsumeLinks, &B::CanSubsumeLinks},
      {kCmdEditDelete, &B::OnDeleteLinks, &B::CanDeleteLinks},
      {kCmdEditDuplicate, &B::OnDuplicateLinks, &B::CanDuplicateLinks},
  };
  CorvelAddRuledCommands(Commands(), this, rows);
}

void CMemoryLinksUiBridge::OnNewLink() {
  // Emptied before the command runs, so that the report of the inserted link finds no old
  // selection to shift.
  links_.clear();
  Submit(new K7AddLinkCommand(hub_, Preset(), kUnlinkedPreset));
}

void CMemoryLinksUiBridge::OnDuplicateLinks() {
  // The copy keeps the numbers for the loop, as the selection itself is cleared before the command
  // runs.
  const CorvelNumberSet links = links_;
  links_.clear();
  CommandList steps;
  for (auto it = links.rbegin(); it != links.rend(); ++it)
    steps.push_back(std::make_unique<K7DuplicateLinkCommand>(hub_, Preset(), *it));
  if (!steps.empty()) Submit(new NestedCommand(kLabelDuplicateLinks, steps));
}

void CMemoryLinksUiBridge::OnDeleteLinks() {
  CommandList steps;
  // Going from the back takes higher numbers first, so a removal does not move the links still to
  // be removed. With 2 and 5 selected, removing 5 leaves 2 in place; removing 2 first would turn 5
  // into 4. All steps are built before Submit, so OnLinkRemoved can change links_ meanwhile
  // without upsetting this loop.
  for (auto it = links_.rbegin(); it != links_.rend(); ++it)
    steps.push_back(std::make_unique<K7DeleteLinkCommand>(hub_, Preset(), *it));
  if (!steps.empty()) Submit(new NestedCommand(kLabelDeleteLinks, steps));
}

void CMemoryLinksUiBridge::OnCopy() {
  if (!gCorvelClipboard || links_.empty() || !hub_) return;
  BusyCursor busy(kBusyDelayMs);
  gCorvelClipboard->Clear();
  gCorvelClipboard->CopyObjects(hub_->DataManager(), CCorvelClipboard::kLinks,
                                std::set<int32_t>(links_.begin(), links_.end()), Preset(), 0xFFFF);
}

void CMemoryLinksUiBridge::OnCut() {
  // The copy must come first, because it reads the links from the bank that the deletion takes
  // them out of.
  OnCopy();
  OnDeleteLinks();
}

void CMemoryLinksUiBridge::OnPaste() {
  if (!gCorvelClipboard || !hub_ || CorvelFilledEntries(gCorvelClipboard->links) == 0) return;
  CorvelPartPasteRequest request;
  request.data = hub_->DataManager();
  request.kind = kTagLink;
  request.selection = links_;
  request.preset = Preset();
  CorvelBridgeFrame* frame = GetMainFrame();
  CorvelPartPasteAnswer answer;
  // Cancelling the dialog returns before the selection or the bank is touched.
  if (!CorvelRunPartPaste(frame ? frame->Window() : nullptr, request, &answer)) return;
  if (frame) frame->RepaintNow();
  BusyCursor busy(kBusyDelayMs);
  links_.clear();
  const CCorvelVoiceList* clip = gCorvelClipboard->links;
  CommandList steps;
  // The pairing matches the targets chosen in the dialog with clipboard entries, and each pair
  // becomes one paste step. The entry is dereferenced directly, so it has to be the number of a
  // filled one.
  for (const auto& [target, entry] : CorvelPairTargets(answer.targets, clip))
    steps.push_back(std::make_unique<K7PasteLinkCommand>(hub_, *clip->GetVoice(entry), Preset(), target));
  if (!steps.empty()) Submit(new NestedCommand(kLabelPaste, steps));
}

void CMemoryLinksUiBridge::OnSubsumeLinks() {
  BusyCursor busy(kBusyDelayMs);
  // Works on the whole preset and ignores the selection, just as CanSubsumeLinks walks all of its
  // links.
  Submit(new K7SubsumeLinksCommand(hub_, Preset()));
}
