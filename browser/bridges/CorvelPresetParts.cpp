/*
 * Keeps sets of object numbers in step with inserts and removals, prints them as ranges, and works
 * out where pasted voices, zones or links land. For a paste, CorvelRunPartPaste asks the installed
 * runner or else builds the default answer from the selection, the target's object count and the
 * clipboard list. CorvelPairTargets then matches such targets with filled clipboard entries.
 * Numbers count from 0 and are shown from 1.
 */
#include "browser/bridges/CorvelPresetParts.h"

#include <algorithm>
#include <string>

#include "commands/framework/Command.h"
#include "host/hub/CorvelNexus.h"
#include "model/CorvelClipboard.h"
#include "model/CorvelData.h"
#include "model/CorvelDataManager.h"
#include "model/CorvelPreset.h"
#include "model/CorvelVoice.h"
#include "platform/CorvelList.h"

CorvelNumberSet CorvelShiftForInsert(const CorvelNumberSet& numbers, uint16_t n) {
  CorvelNumberSet out;
  // {1, 3} with an insert at 2 becomes {1, 2, 4}. The value 0xFFFF stays put, as adding one would
  // wrap it to 0.
  for (uint16_t v : numbers) out.insert(v >= n && v < 0xFFFF ? static_cast<uint16_t>(v + 1) : v);
  out.insert(n);
  return out;
}

CorvelNumberSet CorvelShiftForRemove(const CorvelNumberSet& numbers, uint16_t n) {
  CorvelNumberSet out;
  // {1, 2, 4} with 2 removed becomes {1, 3}.
  for (uint16_t v : numbers)
    if (v != n) out.insert(v > n ? static_cast<uint16_t>(v - 1) : v);
  return out;
}

void CorvelAppendNumberRanges(std::u16string* text, const CorvelNumberSet& numbers) {
  if (!text || numbers.empty()) return;
  auto number = [](int v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
  };
  int groups = 0;
  for (auto it = numbers.begin(); it != numbers.end();) {
    const int first = *it;
    // Held as int so that last + 1 cannot wrap at 0xFFFF.
    int last = first;
    auto next = std::next(it);
    while (next != numbers.end() && *next == last + 1) {
      last = *next;
      ++next;
    }
    text->append(number(first + 1));
    // {0, 2, 4, 6, 7} gives "1, 3, 5, 7...".
    if (++groups == 4) {
      text->append(u"...");
      return;
    }
    if (last != first) {
      text->push_back(u'-');
      text->append(number(last + 1));
    }
    if (next != numbers.end()) text->append(u", ");
    it = next;
  }
}

int CorvelFilledEntries(const CCorvelList* list) {
  int n = 0;
  for (int32_t i = 0; list && i < list->GetCount(); ++i) n += list->GetAt(i) != nullptr;
  return n;
}

CorvelNumberSet CorvelPasteTargets(const CCorvelList* clipboard, int first) {
  CorvelNumberSet targets;
  int firstEntry = -1;
  for (int32_t i = 0; clipboard && i < clipboard->GetCount(); ++i) {
    if (!clipboard->GetAt(i)) continue;
    if (firstEntry < 0) firstEntry = i;
    // Gaps between filled entries are kept: entries 1 and 3 with first 5 go to 5 and 7. The limit
    // leaves out 0xFFFF, which stands for no voice in a request; targets cut to the same limit
    // merge in the set.
    targets.insert(static_cast<uint16_t>(std::clamp(first + (i - firstEntry), 0, 0xFFFE)));
  }
  return targets;
}

std::vector<std::pair<uint16_t, int32_t>> CorvelPairTargets(const CorvelNumberSet& targets, const CCorvelList* list) {
  std::vector<std::pair<uint16_t, int32_t>> pairs;
  int32_t entry = 0;
  for (uint16_t target : targets) {
    while (list && entry < list->GetCount() && !list->GetAt(entry)) ++entry;
    // Surplus targets get no pair once the filled entries run out.
    if (!list || entry >= list->GetCount()) break;
    pairs.emplace_back(target, entry++);
  }
  return pairs;
}

bool CorvelSubmitToHub(CorvelNexus* hub, Command* command) {
  if (!hub) {
    delete command;
    return false;
  }
  return hub->Submit(command, true);
}

namespace {
CorvelPartPasteRunner& Runner() {
  // One runner for the whole process, built at first use.
  static CorvelPartPasteRunner runner;
  return runner;
}

// The clipboard list of a kind.
const CCorvelList* ClipboardList(CorvelTag kind) {
  if (!gCorvelClipboard) return nullptr;
  if (kind == kTagVoice) return gCorvelClipboard->voices;
  if (kind == kTagZone) return gCorvelClipboard->zones;
  if (kind == kTagLink) return gCorvelClipboard->links;
  return nullptr;
}

// The number of objects the paste goes among: the preset's voices or links,
// or the zones of the voice.
int TargetCount(const CorvelPartPasteRequest& r) {
  // A missing bank, preset, list or voice counts as 0, so the paste starts at slot 0.
  CCorvelData* bank = r.data ? r.data->GetBank() : nullptr;
  CCorvelPreset* preset = bank && bank->presets ? bank->presets->GetPreset(r.preset) : nullptr;
  if (!preset) return 0;
  if (r.kind == kTagLink) return preset->GetLinks() ? preset->GetLinks()->GetCount() : 0;
  CCorvelVoiceList* voices = preset->GetVoices();
  if (r.kind == kTagVoice) return voices ? voices->GetCount() : 0;
  const CCorvelVoice* voice = voices && r.voice != 0xFFFF ? voices->GetVoice(r.voice) : nullptr;
  return voice ? voice->GetZoneCount() : 0;
}
}  // namespace

void CorvelSetPartPasteRunner(CorvelPartPasteRunner runner) { Runner() = std::move(runner); }

bool CorvelRunPartPaste(QWidget* parent, const CorvelPartPasteRequest& request, CorvelPartPasteAnswer* answer) {
  if (!answer) return false;
  if (Runner()) return Runner()(parent, request, answer);
  const int count = TargetCount(request);
  // The start never lies past the end: a selection beginning at 7 among 3 objects starts at 3.
  const int first = request.selection.empty() ? count : std::min<int>(*request.selection.begin(), count);
  answer->targets = CorvelPasteTargets(ClipboardList(request.kind), first);
  answer->lowKey = request.lowKey;
  answer->newGroup = request.kind == kTagVoice;
  // An empty clipboard gives no targets and reads like Cancel.
  return !answer->targets.empty();
}
