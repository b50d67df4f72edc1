#pragma once
#include <cstdint>

class CCorvelList;
class CCorvelMultiSetupList;
class CCorvelObject;
class CCorvelPresetList;
class CCorvelTocEntryList;

// The object lists of one bank, as merging and exporting move objects between
// two banks. The bank container hands out its own lists; samples may be any
// list of CCorvelSample objects.
struct CorvelBankLists {
  CCorvelPresetList* presets = nullptr;
  CCorvelList* samples = nullptr;
  CCorvelMultiSetupList* multiSetups = nullptr;
};

// Puts an object at `target` (the first free number when negative, counting
// from 1 with fromOne). An object already at the target stays where it is; an
// other object there is deleted only with deleteReplaced, else just taken out
// (it still belongs to someone else). The number used, or -1.
int32_t CorvelPlaceObject(CCorvelList& list, CCorvelObject* object, int32_t target, bool fromOne, bool deleteReplaced);

// Moves the source's samples into the destination. A source sample equal to
// one the destination holds is not moved (with `owning` it is deleted); the
// others go where the selection says (without one: the first free number from
// 1). With `owning` the zones of the source's presets follow their samples'
// new numbers and replaced objects are deleted; without it the lists only
// share objects and nothing is deleted or renumbered. Samples the selection
// does not place stay in the source list. A sample that `targets` (entries
// of a load) gives a number of its own goes to that number, even when the
// destination holds an equal one; the other samples go as above.
void CorvelMergeSamples(const CorvelBankLists& destination, const CorvelBankLists& source, bool owning,
                        const CCorvelTocEntryList* selection, const CCorvelTocEntryList* targets = nullptr);

// Moves the source's presets into the destination (first free numbers or as
// the selection says) and points the source's link voices and multisetup parts
// at their presets' new numbers, each reference at most once.
void CorvelMergePresets(const CorvelBankLists& destination, const CorvelBankLists& source, bool owning,
                        const CCorvelTocEntryList* selection);

// The whole of a bank taken into another: samples (which then want pool files
// of the destination), presets, and the multisetups into free numbers. The
// source ends with empty lists. Samples the load's entries give a number of
// their own (a target of 0 or more) go there.
void CorvelMergeBank(const CorvelBankLists& destination, const CorvelBankLists& source,
                     const CCorvelTocEntryList* targets = nullptr);

// The placing part of an export: every selection entry's target becomes its
// index, and the selected objects of `bank` are shared into `exported` at
// their own numbers (multisetups named by KVS1, KVS0 or their kind included). Nothing of the bank is changed,
// deleted or renumbered; the caller empties `exported` without deleting.
void CorvelPlaceExportedObjects(const CorvelBankLists& exported, const CorvelBankLists& bank,
                                CCorvelTocEntryList& selection);
