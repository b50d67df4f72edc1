#pragma once
#include <cstdint>

#include "platform/CorvelHandle.h"
#include "platform/CorvelObject.h"

class CCorvelStream;

// An ordered array of owned object pointers. Empty (null) entries are normal:
// an object's position is its number in the bank file and in every object
// address, so deleting one object never renumbers the others. Deleting the
// list deletes every item it holds.
//
// Derived lists define how to make a default item and how to deep-copy one;
// both are pure here because only the item's own list knows its type.
class CCorvelList : public CCorvelObject {
 public:
  // Indices at or beyond this are refused: a bad number read from a file must
  // not turn into padding gigabytes of empty entries.
  static constexpr int32_t kMaxIndex = 1 << 22;

  CCorvelList();
  ~CCorvelList() override;

  CCorvelList(const CCorvelList&) = delete;
  CCorvelList& operator=(const CCorvelList&) = delete;

  virtual CCorvelObject* CreateItem() = 0;
  virtual CCorvelObject* CloneItem(CCorvelObject* item) = 0;
  // Writes the items; the base writes nothing.
  virtual void WriteItems(CCorvelStream* stream);
  // The first empty entry, or the count when there is none.
  virtual int32_t FindFreeIndex();

  int32_t GetCount() const { return count_; }
  // Entries that hold an object (the count less the empty slots).
  int32_t CountPresent() const;
  // Null for an empty entry and for an index out of range.
  CCorvelObject* GetAt(int32_t index) const;
  template <typename T>
  T* GetAtAs(int32_t index) const {
    return static_cast<T*>(GetAt(index));
  }
  // -1 for null and when absent.
  int32_t IndexOf(const CCorvelObject* item) const;

  // Stores `item` at `index`: an existing entry there is replaced and its
  // object deleted; index == count appends; beyond the count the list is
  // padded with empty entries first. True when the list now owns the item;
  // false (negative or too large index, no memory) leaves it to the caller.
  bool ReplaceAt(CCorvelObject* item, int32_t index);
  bool Append(CCorvelObject* item);
  // Inserts at index 0; a null item inserts an empty entry.
  bool Prepend(CCorvelObject* item);
  // Inserts before the entry at index, moving it and those after it up one;
  // index == count appends and beyond the count pads with empty entries.
  bool InsertAt(CCorvelObject* item, int32_t index);
  // Stores at the first empty entry counting from 0 (or 1), else at the end.
  // The index used, -1 when the list could not take the item.
  int32_t PlaceAtFirstFree(CCorvelObject* item);
  int32_t PlaceAtFirstFreeFromOne(CCorvelObject* item);

  // Takes an object out without deleting it: DetachAt leaves an empty entry
  // (numbers of the others stay), RemoveAt closes the slot.
  CCorvelObject* DetachAt(int32_t index);
  CCorvelObject* RemoveAt(int32_t index);
  // Empties the entry that holds `item`; false when it is not in the list.
  bool Detach(const CCorvelObject* item);

  // Deletes every item; the list is then empty and still usable.
  void DeleteAll();
  // Appends the other list's entries, nulls included; the objects are then in
  // both lists and only one of them may delete them.
  bool AppendEntriesOf(const CCorvelList& other);
  // Appends every entry, nulls included, to `other`; this list ends empty.
  bool MoveAllTo(CCorvelList& other);
  // Places every object into `other`'s first free entries; empty entries are
  // dropped. This list ends empty (but keeps what `other` could not take).
  void MoveIntoFreeSlotsOf(CCorvelList& other);
  // Empties (without deleting) every entry whose object is not also in `other`.
  void RetainItemsIn(const CCorvelList& other);

  // The first empty entry at or after start; start when start >= count; the
  // count when there is none.
  int32_t FindFreeIndexFrom(int32_t start) const;
  // The lowest index b >= 1 such that entries b .. b+n-1 are empty or beyond
  // the end; never 0.
  int32_t FindFreeRun(int32_t n) const;

 protected:
  CCorvelObject** Entries() const { return static_cast<CCorvelObject**>(block_->GetData()); }

 private:
  bool Resize(int32_t count);

  int32_t count_ = 0;
  CCorvelHandle* block_ = nullptr;
};
