#pragma once
#include <cstdint>

#include "platform/CorvelList.h"
#include "platform/CorvelObject.h"
#include "platform/CorvelTypes.h"

class CCorvelStream;

// Kinds that group the chunk tags of both formats in selections.
constexpr CorvelTag kCorvelKindPreset = CorvelMakeTag("PRST");
constexpr CorvelTag kCorvelKindSample = CorvelMakeTag("SMPL");
constexpr CorvelTag kCorvelKindMultiSetup = CorvelMakeTag("MMAP");

bool IsPresetTag(CorvelTag tag);
bool IsSampleTag(CorvelTag tag);
// Whether `tag` equals `tagOrKind` or belongs to it as a kind.
bool CorvelTagIsOfKind(CorvelTag tag, CorvelTag tagOrKind);

// A table-of-contents entry as the file stores it. The own format's entry
// (78 bytes) names the object in 32 UTF-16 units, little-endian; the older
// format's (32 bytes) in 18 bytes of UTF-8.
struct CorvelToc2Record {
  static constexpr uint32_t kBytes = 78;
  CorvelTag tag = 0;
  uint32_t size = 0;
  uint32_t offset = 0;
  int16_t index = 0;
  char16_t name[32] = {};
  bool Read(CCorvelStream* stream);
  void Write(CCorvelStream* stream) const;
};

struct CorvelToc1Record {
  static constexpr uint32_t kBytes = 32;
  CorvelTag tag = 0;
  uint32_t size = 0;
  uint32_t offset = 0;
  int16_t index = 0;
  uint8_t name[18] = {};
  bool Read(CCorvelStream* stream);
  void Write(CCorvelStream* stream) const;
};

class CCorvelTocEntry : public CCorvelObject {
 public:
  static constexpr int32_t kNameChars = 32;

  CCorvelTocEntry() = default;
  CCorvelTocEntry(CorvelTag entryTag, int16_t entryIndex) : tag(entryTag), index(entryIndex) {}
  // One own-format entry read from the stream.
  explicit CCorvelTocEntry(CCorvelStream* stream);
  CCorvelTocEntry(const CCorvelTocEntry&) = default;
  CCorvelTocEntry& operator=(const CCorvelTocEntry&) = default;

  // Clears the name and copies at most 32 characters (32 keep no terminator).
  void SetName(const char16_t* text, int32_t length);

  CorvelTag tag = 0;
  uint32_t size = 0;
  uint32_t offset = 0;
  int16_t index = 0;
  char16_t name[kNameChars] = {};
  int16_t targetIndex = -1;
};

class CCorvelTocEntryList : public CCorvelList {
 public:
  CCorvelTocEntryList() = default;
  CCorvelTocEntryList(const CCorvelTocEntryList& other);

  CCorvelObject* CreateItem() override { return new CCorvelTocEntry; }
  CCorvelObject* CloneItem(CCorvelObject* item) override;
  CCorvelTocEntry* CreateItem(CCorvelStream* stream);

  CCorvelTocEntry* GetEntry(int32_t i) const { return GetAtAs<CCorvelTocEntry>(i); }
  CCorvelTocEntry* AddFromToc1(const CorvelToc1Record& record);
  CCorvelTocEntry* AddCopy(const CorvelToc2Record& record);
  CCorvelTocEntry* FindOfKind(CorvelTag tagOrKind, int32_t index) const;
  // The first entry with the index that stands for a chunk of that tag.
  CCorvelTocEntry* FindMatching(CorvelTag chunkTag, int32_t index) const;
  int32_t CountOfKind(CorvelTag tagOrKind) const;
  CCorvelTocEntry* GetNthOfKind(int32_t n, CorvelTag tagOrKind) const;
  CCorvelTocEntry* GetLast() const { return GetEntry(GetCount() - 1); }

  uint8_t bankFlag = 0;

 private:
  CCorvelTocEntry* AppendEntry(CCorvelTocEntry* entry);
};
