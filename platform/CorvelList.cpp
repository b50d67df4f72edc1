/*
 * Keeps object pointers in one handle block of count_ entries, kEntry bytes each, so any change
 * must keep the block's byte size and count_ in step. Append and the placing methods store through
 * ReplaceAt, which overwrites a slot or grows the array via Resize, while InsertAt and RemoveAt
 * shift entries inside the block. The list owns what its slots point to, so code that hands an
 * object elsewhere nulls the slot or shrinks the array without deleting. Free-slot searches take
 * null as vacant, which is why padding must be zeroed.
 */
#include "platform/CorvelList.h"

#include <cstring>

#include "platform/CorvelPlatform.h"

namespace {
constexpr uint32_t kEntry = sizeof(CCorvelObject*);
}

CCorvelList::CCorvelList() : block_(gCorvelPlatform->NewHandle(0)) {}

CCorvelList::~CCorvelList() {
  DeleteAll();
  // The block must outlive DeleteAll, which still reads and clears its entries.
  delete block_;
}

void CCorvelList::WriteItems(CCorvelStream*) {}

int32_t CCorvelList::FindFreeIndex() { return FindFreeIndexFrom(0); }

// Sets the number of entries; new entries are empty.
bool CCorvelList::Resize(int32_t count) {
  if (count < 0 || count > kMaxIndex || !block_->SetSize(static_cast<uint32_t>(count) * kEntry)) return false;
  // With count_ 2, storing at index 5 resizes to 6, so entries 2 to 5 are zeroed before slot 5 is
  // filled.
  if (count > count_) std::memset(Entries() + count_, 0, static_cast<size_t>(count - count_) * kEntry);
  count_ = count;
  return true;
}

CCorvelObject* CCorvelList::GetAt(int32_t index) const {
  return index >= 0 && index < count_ ? Entries()[index] : nullptr;
}

int32_t CCorvelList::IndexOf(const CCorvelObject* item) const {
  if (!item) return -1;
  for (int32_t i = 0; i < count_; ++i)
    if (Entries()[i] == item) return i;
  return -1;
}

bool CCorvelList::ReplaceAt(CCorvelObject* item, int32_t index) {
  if (index < 0 || index >= kMaxIndex) return false;
  if (index < count_) {
    // Replacing in place keeps every other entry where it is even if memory runs out.
    CCorvelObject* old = Entries()[index];
    Entries()[index] = item;
    // The new pointer is in place before the old object is destroyed; storing the same pointer
    // again must not delete it.
    if (old != item) delete old;
    return true;
  }
  if (!Resize(index + 1)) return false;
  Entries()[index] = item;
  return true;
}

bool CCorvelList::Append(CCorvelObject* item) { return ReplaceAt(item, count_); }

bool CCorvelList::Prepend(CCorvelObject* item) {
  if (count_ >= kMaxIndex) return false;
  const bool ok = count_ == 0 ? block_->Append(&item, kEntry) : block_->Insert(0, &item, kEntry);
  if (ok) ++count_;
  return ok;
}

bool CCorvelList::InsertAt(CCorvelObject* item, int32_t index) {
  if (index < 0 || index >= kMaxIndex) return false;
  // At or past the end there is nothing to shift, and ReplaceAt pads or appends without deleting.
  if (index >= count_) return ReplaceAt(item, index);
  if (count_ >= kMaxIndex || !block_->Insert(static_cast<uint32_t>(index) * kEntry, &item, kEntry)) return false;
  ++count_;
  return true;
}

int32_t CCorvelList::PlaceAtFirstFree(CCorvelObject* item) {
  const int32_t index = FindFreeIndexFrom(0);
  return ReplaceAt(item, index) ? index : -1;
}

int32_t CCorvelList::PlaceAtFirstFreeFromOne(CCorvelObject* item) {
  const int32_t index = FindFreeIndexFrom(1);
  return ReplaceAt(item, index) ? index : -1;
}

CCorvelObject* CCorvelList::DetachAt(int32_t index) {
  CCorvelObject* item = GetAt(index);
  if (item) Entries()[index] = nullptr;
  return item;
}

CCorvelObject* CCorvelList::RemoveAt(int32_t index) {
  if (index < 0 || index >= count_) return nullptr;
  CCorvelObject* item = Entries()[index];
  block_->Remove(static_cast<uint32_t>(index) * kEntry, kEntry);
  --count_;
  return item;
}

bool CCorvelList::Detach(const CCorvelObject* item) { return DetachAt(IndexOf(item)) != nullptr; }

void CCorvelList::DeleteAll() {
  // Each entry is cleared before its object goes, so a destructor that looks
  // at the list never meets a deleted object.
  for (int32_t i = 0; i < count_; ++i) {
    CCorvelObject* item = Entries()[i];
    Entries()[i] = nullptr;
    delete item;
  }
  block_->SetSize(0);
  count_ = 0;
}

bool CCorvelList::AppendEntriesOf(const CCorvelList& other) {
  if (other.count_ == 0) return true;
  // Appending a list to itself would give the growing block its own memory as source.
  if (&other == this || count_ + other.count_ > kMaxIndex) return false;
  if (!block_->Append(other.Entries(), static_cast<uint32_t>(other.count_) * kEntry)) return false;
  count_ += other.count_;
  return true;
}

bool CCorvelList::MoveAllTo(CCorvelList& other) {
  if (&other == this) return false;
  if (!other.AppendEntriesOf(*this)) return false;
  // Dropping the size without deleting leaves `other` as the owner.
  block_->SetSize(0);
  count_ = 0;
  return true;
}

void CCorvelList::MoveIntoFreeSlotsOf(CCorvelList& other) {
  if (&other == this) return;
  int32_t kept = 0;
  for (int32_t i = 0; i < count_; ++i) {
    CCorvelObject* item = Entries()[i];
    Entries()[i] = nullptr;
    // kept never passes i, so a refused item lands in a slot already read: if `other` takes A but
    // not B from [A, null, B], B moves to slot 0 and kept is 1.
    if (item && !other.ReplaceAt(item, other.FindFreeIndex())) Entries()[kept++] = item;
  }
  Resize(kept);
}

void CCorvelList::RetainItemsIn(const CCorvelList& other) {
  for (int32_t i = 0; i < count_; ++i)
    if (Entries()[i] && other.IndexOf(Entries()[i]) < 0) Entries()[i] = nullptr;
}

int32_t CCorvelList::FindFreeIndexFrom(int32_t start) const {
  if (start < 0) start = 0;
  if (start >= count_) return start;
  for (int32_t i = start; i < count_; ++i)
    if (!Entries()[i]) return i;
  return count_;
}

int32_t CCorvelList::FindFreeRun(int32_t n) const {
  int32_t b = 1;
  for (;;) {
    b = FindFreeIndexFrom(b);
    int32_t c = b + 1;
    while (c < count_ && !Entries()[c]) ++c;
    // A run that reaches the end is long enough for any n. With 6 entries, slots 0, 1 and 4 taken
    // and n 3, the gap at 2 is too short and the result is 5.
    if (c >= count_ || c - b >= n) return b;
    b = c;
  }
}

int32_t CCorvelList::CountPresent() const {
  int32_t n = 0;
  for (int32_t i = 0; i < count_; ++i)
    if (GetAt(i)) ++n;
  return n;
}
